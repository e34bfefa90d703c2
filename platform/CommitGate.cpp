/*
 * Settles by atomic exchange whether a rename or a close comes first: enterRename succeeds only
 * from Open, and close reports the stage it found.
 */
#include "platform/CommitGate.h"

namespace platform {

namespace {
thread_local CommitGate* threadGate = nullptr;
}

bool CommitGate::enterRename()
{
    Stage open = Stage::Open;
    return stage_.compare_exchange_strong(open, Stage::Renaming);
}

void CommitGate::renameDone(bool done)
{
    // Closed meanwhile: close() told Renaming, the file whole either way.
    Stage renaming = Stage::Renaming;
    // A failed rename reopens the gate for another try.
    stage_.compare_exchange_strong(renaming, done ? Stage::Renamed : Stage::Open);
}

CommitGate::Stage CommitGate::close()
{
    const Stage found = stage_.exchange(Stage::Closed);
    // A repeated close gives the first one's answer.
    if (found == Stage::Closed)
        return found_.load();
    found_.store(found);
    return found;
}

// Scopes nest per thread, each restoring the gate before it.
CommitGateScope::CommitGateScope(CommitGate& gate) : previous_(threadGate) { threadGate = &gate; }

CommitGateScope::~CommitGateScope() { threadGate = previous_; }

CommitGate* currentCommitGate() { return threadGate; }

} // namespace platform
