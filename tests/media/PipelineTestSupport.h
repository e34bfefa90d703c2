#pragma once
// A whole pipeline session for the tests: the application record with its buffers,
// ring semaphores and process threads, the pipeline's thread bodies registered,
// a painter that copies each picture it is handed and signals it done, and a
// main-dialog window that collects the posted messages.

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/AppKernel.h"
#include "core/KernelHandle.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/FakeViewerHooks.h"
#include "media/LivePipeline.h"
#include "platform/Messages.h"
#include "tests/fakes/KernelRecord.h"

namespace testing_media {

// The time-out scale of a test whose subject is a give-up path (a silent device, a
// stalled decoder, a rebuild that answers late): the device's 15 s become 3 s, a
// frame's 20 s 4 s, a free slot's 10 s 2 s, the rebuild's 5 s 1 s. The stream's
// other time-outs shrink with it and still outlast by far what a loaded machine or
// a sanitizer build delays a thread; the fixture's tenths of a second did not.
inline constexpr double kGiveUpTimeOutScale = 0.2;

struct PaintedFrame {
    uint16_t width = 0, height = 0;
    uint32_t videoLoss = 0;
    uint32_t interval = 0; // the frame interval stored with the show slot, ms
    std::vector<uint8_t> pixels;
};

// The viewer: a painter that copies the picture it is handed (as the real one
// copies it before queuing it to the GUI thread) and then signals the frame done;
// every other call is recorded as a text.
class PaintingViewer final : public FakeViewerHooks {
public:
    // Keep only the last picture (long runs) or all of them.
    void keepAll(bool all)
    {
        std::lock_guard lock(framesMutex_);
        keepAll_ = all;
    }

    void paintVideoFrame(core::AppKernel& kernel) override
    {
        core::AppKernel* k = &kernel;
        if (k->dw_VideoRunning.load() == 0)
            return;
        PaintedFrame f;
        f.width = k->w_FrameWidth;
        f.height = k->w_FrameHeight;
        f.videoLoss = k->dw_VideoLoss;
        const uint8_t* p = k->lp_PaintImage.load();
        if (p) {
            f.pixels.assign(p, p + size_t(f.width) * f.height * 3);
            const size_t slot = size_t(p - k->m_ShowRing.data.get()) / core::kImageBytes;
            f.interval = k->dw_FrameInterval[slot % k->dw_FrameInterval.size()];
        }
        {
            std::lock_guard lock(framesMutex_);
            if (!keepAll_)
                frames_.clear();
            frames_.push_back(std::move(f));
            ++paints_;
        }
        painted_.notify_all();
        core::setEvent(k->h_FinishShowImageJobEvent);
    }

    // Called with each change of a main button's image, on the thread that asks for
    // it, after it is recorded: a test reads the state of that moment.
    std::function<void(uint32_t mask, int image)> onMainButtonImage;
    void setMainButtonImage(uint32_t mask, int image) override
    {
        FakeViewerHooks::setMainButtonImage(mask, image);
        if (onMainButtonImage)
            onMainButtonImage(mask, image);
    }

    uint64_t paints() const
    {
        std::lock_guard lock(framesMutex_);
        return paints_;
    }
    std::vector<PaintedFrame> frames() const
    {
        std::lock_guard lock(framesMutex_);
        return frames_;
    }
    // Waits (bounded, a guard against a hang) until at least n pictures were painted.
    bool waitForPaints(uint64_t n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const
    {
        std::unique_lock lock(framesMutex_);
        return painted_.wait_for(lock, limit, [&] { return paints_ >= n; });
    }

private:
    mutable std::mutex framesMutex_;
    mutable std::condition_variable painted_;
    std::vector<PaintedFrame> frames_;
    uint64_t paints_ = 0;
    bool keepAll_ = true;
};

// The main dialog's window: collects WM_POSTALARMAUDIO and the other posted messages.
struct MessageWindow : QObject {
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
    bool event(QEvent* e) override
    {
        if (e->type() != platform::AppMessageEvent::eventType())
            return QObject::event(e);
        auto* m = static_cast<platform::AppMessageEvent*>(e);
        got.emplace_back(m->message(), m->wParam(), m->lParam());
        return true;
    }
    size_t count(uint32_t message, intptr_t lParam) const
    {
        size_t n = 0;
        for (const auto& [m, w, l] : got)
            n += m == message && l == lParam;
        return n;
    }
};

// One process with the pipeline installed; startSession() builds the session
// threads and signals the start event. The program's pauses are scaled down, its
// time-outs are those of production unless a test shrinks them.
class PipelineProcess {
public:
    explicit PipelineProcess(double pauseScale = 0.05) : env_(pauseScale)
    {
        core::resetSessionHooks();
        media::LivePipeline::instance().resetForTest();
        media::LivePipeline::instance().install();
        core::TraceLogOpen(core::kTraceLogLines, env_.programFolder());
        ok_ = core::InitKernelObject() == 1 && core::AllocateSystemBuffer(k()) == 1 && core::InitialSemaphore(k()) == 1
            && core::InitProcessResource(k()) == 1;
        window_ = platform::registerWindow(&messages);
        k().h_MainDialogHandle = window_;
    }
    ~PipelineProcess()
    {
        if (core::KernelObject()) {
            core::ExitLoginResource(k());
            core::ExitProcessResource(k());
            // A session a recovery's rebuild finished meanwhile, as the program's
            // end releases it after the main window's close steps.
            core::ExitLoginResource(k());
            core::FreeSemaphore(k());
            core::FreeSystemBuffer(k());
        }
        platform::unregisterWindow(window_);
        media::LivePipeline::instance().resetForTest();
        core::resetSessionHooks();
    }
    PipelineProcess(const PipelineProcess&) = delete;
    PipelineProcess& operator=(const PipelineProcess&) = delete;

    bool ok() const { return ok_; }
    core::AppKernel& k() { return testfakes::kernelObject(); }
    media::LivePipeline& pipeline() { return media::LivePipeline::instance(); }
    const CoreTestEnvironment& env() const { return env_; }

    bool startSession()
    {
        if (core::InitLoginResource(k()) != 1)
            return false;
        return core::setEvent(k().h_StartToGetJpegImageEvent);
    }
    void endSession() { core::ExitLoginResource(k()); }

    // Holds every later session rebuild at its first step (the alarm recorder's
    // objects, made before anything else of the session) until the re-login thread
    // that asked for it has ended: the rebuild then answers long after the
    // re-login stopped waiting for it and asked for the start. That wait is waited
    // out, so the time-outs are shrunk.
    void holdRebuildsUntilTheReLoginEnds()
    {
        core::timing::setTimeOutScale(kGiveUpTimeOutScale);
        core::AppKernel& kernel = k();
        std::function<bool()>& create = core::sessionHooks().alarmRecorder.createResource;
        create = [&kernel, original = create] {
            kernel.h_ReLoginThread.waitFinished(60000);
            return original ? original() : true;
        };
    }

    std::string traceLog() const { return CoreTestEnvironment::readFile(env_.path(core::kTraceLogFileName)); }

    // Delivers posted messages while waiting for cond (bounded).
    template <class Cond>
    bool pumpUntil(Cond cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        QCoreApplication::processEvents();
        return true;
    }

    MessageWindow messages;
    PaintingViewer viewer;

private:
    int argc_ = 0;
    QCoreApplication app_{argc_, nullptr};
    CoreTestEnvironment env_;
    platform::WindowHandle window_ = 0;
    bool ok_ = false;
};

} // namespace testing_media
