// The camera target list as the running program uses it: the GUI thread rebuilds it
// (a channel button's slave refresh, the configuration sheet's compaction), the
// decode thread makes the stream's channel current, and the receive thread hands
// every header's R.E.T.R. byte over and asks for a recorder master. Every reader
// sees whole entries and a list of at most 30.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/PtzTargetList.h"
#include "core/SettingINI.h"

namespace {

TEST(PtzTargetListThreads, GuiDecodeAndReceiveAtOnce)
{
    core::CSettingINI settings;
    core::PtzTargetList list(&settings);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};

    // Entry 0 is the recorder (id 0, class 19); every other entry has class = id.
    auto wholeEntry = [](const core::PtzTarget& e) {
        if (!(e.flags & core::kTargetUsed))
            return e.id == 0 && e.deviceClass == 0;
        return e.id == 0 ? e.deviceClass == core::kClassKrv316Dvr : e.deviceClass == e.id;
    };

    std::thread gui([&] {
        for (int round = 0; round < 3000; ++round) {
            list.Clear();
            list.Add(0, 0, core::kClassKrv316Dvr, core::kTargetMaster);
            for (uint8_t id = 1; id <= 16; ++id)
                list.Add(2400, id, id, id % 3 == 0 ? core::kTargetSlave : core::kTargetMaster);
            if (round % 5 == 0)
                list.Compact();
        }
        stop = true;
    });
    std::thread decode([&] {
        for (int n = 0; !stop; n = (n + 1) % 17) {
            list.MakeCurrent(core::kTargetMaster, n);
            const core::PtzTargetList::State s = list.state();
            if (s.count > core::PtzTargetList::kCapacity || s.current >= core::PtzTargetList::kCapacity)
                ++torn;
            if (!wholeEntry(list.entry(s.current)))
                ++torn;
            (void)list.GetCurrentOrdinal();
            (void)list.GetMasterClassAt(n);
        }
    });
    std::thread receive([&] {
        for (uint8_t retr = 0; !stop; retr ^= 1) {
            list.SetRetrState(retr);
            (void)list.HasKrvDvrMaster();
            for (int i = 0; i < core::PtzTargetList::kCapacity; ++i)
                if (!wholeEntry(list.entry(i)))
                    ++torn;
        }
    });
    gui.join();
    decode.join();
    receive.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LE(list.state().count, core::PtzTargetList::kCapacity);
}

} // namespace
