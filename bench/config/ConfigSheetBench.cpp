// The configuration sheet against the device simulator (loopback): the setup
// button to the sheet shown (one "ALL" read) and an APPLY of one section, each
// beside the bare request it makes. A widget behind the sheet repaints at 25 fps
// throughout; "behind_fps" is the rate it actually painted while the case ran.
//
//   QT_QPA_PLATFORM=offscreen bench_config [--benchmark_repetitions=5]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <memory>

#include "config/gui/ConfigSheetController.h"
#include "config/model/FtpModel.h"
#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/SysConfig.h"
#include "fakes/DevSim.h"
#include "guisupport/OffUiCall.h"
#include "tests/fakes/KernelRecord.h"

namespace {

// Paints a frame counter 25 times a second, as the live video would.
class Behind : public QWidget {
public:
    Behind()
    {
        resize(640, 480);
        connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        timer_.start(40);
    }
    int painted = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(painted % 255, 40, 80));
        ++painted;
    }

private:
    QTimer timer_;
};

struct World {
    World() : sim({"--model", "412E", "--fps", "0", "--firmware", "1070"})
    {
        kernel = std::make_unique<core::AppKernel>();
        testfakes::useKernel(kernel.get());
        kernel->m_Settings.m_strServerName.set("127.0.0.1");
        kernel->m_Settings.m_wWebPort.store(sim.port());
        kernel->str_ProductID.set("412E");
        kernel->str_FWVersion.set("1070");
        kernel->dw_VideoRunning.store(1);
        core::SetHostHeaderText("127.0.0.1");
        behind.show();
        controller = new config::ConfigSheetController(*kernel, &behind);
        config::setMessageSink(behind, [](QWidget*, const QString&) {});
    }
    ~World()
    {
        delete controller;
        testfakes::useKernel(nullptr);
    }
    testfakes::DevSim sim;
    std::unique_ptr<core::AppKernel> kernel;
    Behind behind;
    config::ConfigSheetController* controller = nullptr;
};

// Made on first use and ended by main while the application still exists: its
// widgets and the simulator go before the QApplication does.
std::unique_ptr<World> g_world;

World& world()
{
    if (!g_world)
        g_world = std::make_unique<World>();
    return *g_world;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

class BehindRate {
public:
    BehindRate() : start_(world().behind.painted) { timer_.start(); }
    void report(benchmark::State& state)
    {
        settle();
        const double seconds = double(timer_.nsecsElapsed()) / 1e9;
        state.counters["behind_fps"] = seconds > 0 ? (world().behind.painted - start_) / seconds : 0;
    }

private:
    int start_;
    QElapsedTimer timer_;
};

void BM_BareReadAll(benchmark::State& state)
{
    World& w = world();
    BehindRate rate;
    for (auto _ : state) {
        if (core::GetSystemConfig(core::kSysCfgALL, nullptr, 0) != 1)
            state.SkipWithError("read failed");
        settle();
    }
    (void)w;
    rate.report(state);
}

void BM_SetupButtonToSheetShown(benchmark::State& state)
{
    World& w = world();
    BehindRate rate;
    for (auto _ : state) {
        w.controller->openOrClose(); // read "ALL", build and show
        settle();
        if (w.controller->sheet() == nullptr || !w.controller->sheet()->isVisible())
            state.SkipWithError("no sheet");
        state.PauseTiming();
        w.controller->openOrClose(); // close
        state.ResumeTiming();
    }
    rate.report(state);
}

void BM_BareSetFtp(benchmark::State& state)
{
    World& w = world();
    const auto ftp = w.kernel->m_DeviceConfig.read(core::kSysCfgFTP);
    BehindRate rate;
    for (auto _ : state) {
        if (core::SetSystemConfig(core::kSysCfgFTP, ftp.data(), uint32_t(ftp.size()), 0) != 1)
            state.SkipWithError("send failed");
        settle();
    }
    rate.report(state);
}

// The same request through the off-UI-thread call the sheet uses: APPLY of one
// section is compared with this, its goal an absolute margin (at most 2 ms more: the
// request takes a fraction of a millisecond, so a ratio would measure the sheet's own
// closing work rather than the request).
void BM_BareSetFtpOffUi(benchmark::State& state)
{
    World& w = world();
    const auto ftp = w.kernel->m_DeviceConfig.read(core::kSysCfgFTP);
    BehindRate rate;
    for (auto _ : state) {
        const int ok = controls::runOffUiThread(
            [&] { return core::SetSystemConfig(core::kSysCfgFTP, ftp.data(), uint32_t(ftp.size()), 0); });
        if (ok != 1)
            state.SkipWithError("send failed");
        settle();
    }
    rate.report(state);
}

void BM_ApplyOneSection(benchmark::State& state)
{
    World& w = world();
    BehindRate rate;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.controller->openOrClose();
        config::ConfigSheet* sheet = w.controller->sheet();
        sheet->setCurrentPage(sheet->indexOf(config::PageId::Ftp));
        auto& values = static_cast<config::PageModelSlot<config::FtpModel>*>(sheet->model(config::PageId::Ftp))->values;
        sheet->page(config::PageId::Ftp)->showValues();
        values.user = "u" + std::to_string(++n % 1000);
        for (auto* e : sheet->page(config::PageId::Ftp)->findChildren<QLineEdit*>())
            if (e->maxLength() == 15 && e->echoMode() == QLineEdit::Normal)
                e->setText(QString::fromStdString(values.user));
        // The sheet has painted before the clock runs: only APPLY is measured.
        settle();
        state.ResumeTiming();
        sheet->apply();
        settle();
    }
    rate.report(state);
}

BENCHMARK(BM_BareReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetupButtonToSheetShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSetFtp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSetFtpOffUi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyOneSection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world.reset();
    return 0;
}
