// The never-added pages as the sheet's set-up builds them: the R.E.T.R. page
// preset from the program's settings, and the schedule page over the schedule
// recorder's own table, so that a range confirmed on the page is what the
// recorder records by.

#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <thread>

#include "config/gui/ConfigSheet.h"
#include "config/gui/UnshownPages.h"
#include "core/AppKernel.h"
#include "media/Recording.h"

using namespace config;
using namespace config::gui;

namespace {

template <typename Pred>
bool eventually(Pred pred)
{
    for (int i = 0; i < 5000 && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

struct KernelWithRecorders {
    core::AppKernel kernel;
    KernelWithRecorders()
    {
        kernel.m_Recorders =
            core::RecordersPtr(new media::KernelRecorders(kernel),
                               core::RecordersOwner{[](media::KernelRecorders* r) noexcept { delete r; }});
    }
};

TEST(UnshownPagesSetup, WithoutTheKernelNoPage)
{
    SheetSetup setup;
    EXPECT_EQ(makeRetrPage(setup), nullptr);
    EXPECT_EQ(makeScheduleRecordPage(setup), nullptr);
    core::AppKernel bare; // no recorders
    setup.kernel = &bare;
    EXPECT_EQ(makeScheduleRecordPage(setup), nullptr);
}

TEST(UnshownPagesSetup, RetrPagePresetFromTheSetting)
{
    core::AppKernel kernel;
    SheetSetup setup;
    setup.kernel = &kernel;
    for (uint8_t setting : {uint8_t{0}, uint8_t{1}}) {
        kernel.m_Settings.m_bRetrAlarmRecord.store(setting);
        std::unique_ptr<RetrPage> page(makeRetrPage(setup));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->values().remoteRecord, setting);
        EXPECT_EQ(page->button(RetrModel::Button::Enable)->isChecked(), setting == 1);
        EXPECT_EQ(page->button(RetrModel::Button::Disable)->isChecked(), setting == 0);
    }
}

TEST(UnshownPagesSetup, ScheduleConfirmedOnThePageIsWhatTheRecorderRecordsBy)
{
    KernelWithRecorders k;
    media::CSchRecord& recorder = k.kernel.m_Recorders->m_SchRecord;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::Event end(platform::EventReset::Manual, false);
    recorder.CreateResource();
    ASSERT_EQ(recorder.CreateThread(&end, folder.path().toStdString(), 1, [] { return std::time_t(150); }), 1);

    SheetSetup setup;
    setup.kernel = &k.kernel;
    std::unique_ptr<ScheduleRecordPage> page(makeScheduleRecordPage(setup));
    ASSERT_NE(page, nullptr);
    std::optional<ScheduleRecordModel::Range> typed = ScheduleRecordModel::Range{300, 400};
    page->timeEditor = [&](auto) { return typed; };
    page->add(); // not due at 150
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(recorder.link().feeding.load(), 0u);

    // Edited on the page to a range that holds the recorder's clock: it records.
    page->list()->topLevelItem(0)->setSelected(true);
    typed = ScheduleRecordModel::Range{100, 200};
    page->editSelected();
    EXPECT_TRUE(eventually([&] { return recorder.link().feeding.load() == 1; }));
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.table().with([](const media::ScheduleTable::State& s) { return s.entryCount; }), 1u);

    recorder.StopRecord();
    end.set();
    recorder.CloseThread();
    recorder.CloseResource();
}

} // namespace
