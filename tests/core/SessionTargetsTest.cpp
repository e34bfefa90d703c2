/*
 * Checks the list of PTZ targets: adding up to its capacity, selecting by kind and ordinal,
 * compacting, and the R.E.T.R. state. MakeCurrent turns a kind and an ordinal into an entry index,
 * which the getters then work from. The last test gives the list a CSettingINI and watches the
 * settings, the viewer hooks and the tooltip callback change.
 */
#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/PtzTargetList.h"
#include "core/SettingINI.h"

using namespace core;
using namespace sessiontest;

TEST(SessionTargets, AddStopsAtThirtyAndMakeCurrentFindsTheNthOfAKind)
{
    PtzTargetList list;
    for (int i = 0; i < PtzTargetList::kCapacity; ++i)
        EXPECT_EQ(list.Add(2400, static_cast<uint8_t>(i), 1, i % 2 ? kTargetSlave : kTargetMaster), 0);
    EXPECT_EQ(list.Add(2400, 99, 1, kTargetMaster), -1);
    EXPECT_EQ(list.state().count, 30);

    PtzTargetList small;
    small.Add(0, 1, 19, kTargetMaster);
    small.Add(2400, 2, 11, kTargetSlave);
    small.Add(2400, 3, 18, kTargetSlave);
    // The ordinal counts from 0 within the kind: slave 1 is the second slave, which is entry 2
    // with id 3.
    ASSERT_EQ(small.MakeCurrent(kTargetSlave, 1), 0);
    EXPECT_EQ(small.GetCurrentId(), 3);
    EXPECT_EQ(small.GetSlaveId(), 3);
    EXPECT_FALSE(small.IsCurrentMaster());
    EXPECT_EQ(small.MakeCurrent(kTargetSlave, 3), -1);
    EXPECT_EQ(small.GetCurrentId(), 3); // unchanged
    ASSERT_EQ(small.MakeCurrent(kTargetMaster, 0), 0);
    EXPECT_EQ(small.state().previous, 2);
    EXPECT_TRUE(small.IsCurrentMaster());
    EXPECT_EQ(small.GetMasterClass(), 19);
    EXPECT_EQ(small.GetSlaveClassAt(1), 18);
    EXPECT_EQ(small.GetSlaveClassAt(5), 0);
    EXPECT_TRUE(small.HasKrvDvrMaster());
    // Slave 0 is entry 1. The class comes before the id here, the reverse of Add.
    small.SetSlaveAt(0, 7, 8);
    EXPECT_EQ(small.entry(1).deviceClass, 7);
    EXPECT_EQ(small.entry(1).id, 8);
    small.Clear();
    EXPECT_FALSE(small.HasKrvDvrMaster());
    EXPECT_EQ(small.state().count, 0);
}

TEST(SessionTargets, OrdinalAndCompactKeepTheCurrentMaster)
{
    PtzTargetList list;
    // Masters at 0, 2 and 5; a PTZ slave at 3.
    const uint16_t flags[] = {kTargetMaster, kTargetSlave, kTargetMaster, kTargetSlave, kTargetSlave, kTargetMaster};
    for (int i = 0; i < 6; ++i)
        list.Add(2400, static_cast<uint8_t>(10 + i), 1, flags[i]);
    list.MakeCurrent(kTargetMaster, 2);
    EXPECT_EQ(list.state().current, 5);
    EXPECT_EQ(list.GetCurrentOrdinal(), 2);
    list.MakeCurrent(kTargetSlave, 1);
    EXPECT_EQ(list.state().current, 3);
    EXPECT_EQ(list.GetCurrentOrdinal(), 1);

    list.MakeCurrent(kTargetMaster, 2);
    // The masters at 0, 2 and 5 move up to 0, 1 and 2, so the current index goes from 5 to 2 while
    // the current id stays 15. The first entry past the new count has its flags cleared.
    list.Compact();
    const auto state = list.state();
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(state.current, 2);
    EXPECT_EQ(list.GetCurrentId(), 15);
    EXPECT_EQ(list.entry(3).flags, 0);
}

TEST(SessionTargets, RetrStateDrivesTheAlarmSwitchesAndTheButton)
{
    // The settings live in the fixture's kernel, so the fixture is declared before the list that
    // points to them and is destroyed after it.
    KernelFixture fixture;
    CSettingINI& settings = fixture.kernel().m_Settings;
    PtzTargetList list(&settings);
    std::vector<std::string> tips;
    list.setToolTipSetter(
        [&](int control, const std::string& text) { tips.push_back(std::to_string(control) + ":" + text); });
    settings.m_bRetrAlarmRecord.store(1);
    settings.m_bAlarmAutoSwitchVideo.store(0);

    EXPECT_EQ(list.SetRetrState(1), 1);
    EXPECT_EQ(settings.m_bAlarmTriggerRecord.load(), 0); // follows the state held before the call
    EXPECT_EQ(settings.m_bAlarmAutoSwitchVideo.load(), 1);
    EXPECT_EQ(list.SetRetrState(1), 1);
    EXPECT_EQ(settings.m_bAlarmTriggerRecord.load(), 1);
    list.SetRetrState(0);
    settings.m_bRetrAlarmRecord.store(0);
    list.SetRetrState(0);
    EXPECT_EQ(settings.m_bAlarmTriggerRecord.load(), 0);

    // Four calls leave two records: setting a state that already holds touches neither the image
    // nor the tooltip. The parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(fixture.hooks.calls(), (std::vector<std::string>{"image:8331=1", "image:8331=0"}));
    EXPECT_EQ(tips, (std::vector<std::string>{"8331:R.E.T.R.(Enable)", "8331:R.E.T.R.(Disable)"}));
}
