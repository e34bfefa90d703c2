// Every test program links this: a case that runs the program's quit (which marks
// the program's end for platform::Thread) leaves the next case of the same process
// with threads that are joined again when they overrun their stop wait.

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace {

class ProgramEndReset final : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { platform::Thread::resetProgramEndForTests(); }
};

const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ProgramEndReset);
    return true;
}();

} // namespace
