#pragma once
// The point of no return of a replacement (platform::ReplacementFile), for a waiter
// that may give up on it: a save that the program's quit waits for no longer than its
// stop wait runs on a thread of its own, which the quit then leaves running. Without
// a gate that thread could still put its file in place after the quit has told that
// the file was left as it was.
//
// A replacement made on a thread that runs under a gate (CommitGateScope) passes the
// gate right before the rename that puts its file in place, and only while the gate
// is open. The waiter that gives up closes the gate and learns where the replacement
// stood: not yet at the rename (nothing of it will ever be put in place: the file is
// as it was), in the rename, or past it (the new file is in place; its folder may not
// have reached the disk yet). Either way the file is whole, the old one or the new.
//
// A change written into a file itself passes the gate in the same way right before
// its first byte is written, and is done once its last one is: a replacement of a
// file with more than one name (platform::ReplacementFile), an append to the alarm
// database. "Renaming" then means that it was being written.

#include <atomic>

namespace platform {

class CommitGate {
public:
    enum class Stage { Open, Renaming, Renamed, Closed };

    // The replacement's side (a gate serves one replacement): true when the file may
    // be put in place now (the gate stands at Renaming until renameDone); false once
    // the gate is closed.
    bool enterRename();
    // The rename is over: the file is in place (done), or the old one stays and the
    // gate is open again.
    void renameDone(bool done);

    // The waiter's side: closes the gate (no rename passes it from now on) and returns
    // the stage the replacement had reached: Open (none was put in place), Renaming or
    // Renamed. Closing a closed gate returns what the first close found.
    Stage close();
    // Whether the waiter has closed the gate: a change refused by it was given up on,
    // and the waiter has told so.
    bool closed() const { return stage_.load() == Stage::Closed; }

private:
    std::atomic<Stage> stage_{Stage::Open};
    std::atomic<Stage> found_{Stage::Open};
};

// Puts the replacements this thread makes while the scope lasts under gate.
class CommitGateScope {
public:
    explicit CommitGateScope(CommitGate& gate);
    ~CommitGateScope();
    CommitGateScope(const CommitGateScope&) = delete;
    CommitGateScope& operator=(const CommitGateScope&) = delete;

private:
    CommitGate* previous_;
};

// The gate of the calling thread's replacements; null when none is set.
CommitGate* currentCommitGate();

} // namespace platform
