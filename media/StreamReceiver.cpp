// Jpeg_TCP_Get_Image_Data_Thread: connects, requests the stream and fills the
// socket ring frame by frame until the stream stops or the thread is told to stop.
//
// Any stop except an ordered one (reset event, end of session, thread stop) is
// reported as mailbox code 1 (the kernel thread then tears the session down and
// starts the re-login), with its cause in g_StreamStopCode where the cause has a
// code, and a line in trace.log.

#include "media/StreamReceiver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/BlockingSocket.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/LoginReplies.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "media/LivePipeline.h"
#include "media/StreamSplitter.h"
#include "platform/Clock.h"

namespace media {

std::string BuildVideoRequest(const std::string& cookie, const std::string& hostHeaderText)
{
    std::string request = "GET /Getvideo.cgi?Cookie=" + cookie
        + " HTTP/1.1\r\n"
          "Accept: */* \r\n"
          "Accept-Language: zh-tw/r/nAccept-Encoding: gzip, deflate\r\n"
          "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n";
    request += "Host: " + hostHeaderText + "\r\nConnection: Keep-Alive\r\n\r\n";
    return request;
}

namespace {

class ReceiveRun {
public:
    ReceiveRun(core::AppKernel& k, platform::Event& stop) : k_(k), stop_(stop), pipeline_(LivePipeline::instance()) {}
    void run();

private:
    enum class End { Quiet, Reset, Post };

    bool connectAndRequest();
    void streamLoop();
    void finish(End how, const char* trace = nullptr, uint32_t stopCode = 0, bool clearFlags = true);
    bool orderedStopRequested();
    void startWatcher();
    void stopWatcher();

    core::AppKernel& k_;
    platform::Event& stop_;
    LivePipeline& pipeline_;
    std::shared_ptr<platform::Event> endOfGet_, reset_, feedback_;
    std::shared_ptr<platform::Semaphore> free_, filled_;
    core::CBlockingSocket socket_;
    std::atomic<bool> resetRequested_{false};
    platform::Event done_{platform::EventReset::Manual, false};
    std::thread watcher_;
};

// Every blocking receive must end at once when the session stops: a watcher shuts
// the socket down on the thread's stop event, the end event or the reset event.
void ReceiveRun::startWatcher()
{
    watcher_ = std::thread([this] {
        const int r = platform::waitAny({&done_, &stop_, endOfGet_.get(), reset_.get()}, platform::kInfinite);
        if (r == 0)
            return;
        if (r == 3) {
            resetRequested_ = true;
            reset_->set(); // the wait took the auto-reset event; leave it for the poll
        }
        socket_.Shutdown();
    });
}

void ReceiveRun::stopWatcher()
{
    done_.set();
    if (watcher_.joinable())
        watcher_.join();
}

bool ReceiveRun::orderedStopRequested()
{
    if (resetRequested_ || stop_.isSet())
        return true;
    if (reset_->wait(0)) {
        resetRequested_ = true;
        return true;
    }
    return false;
}

void ReceiveRun::finish(End how, const char* trace, uint32_t stopCode, bool clearFlags)
{
    socket_.Shutdown();
    socket_.Close();
    socket_.Cleanup();
    if (how == End::Quiet)
        return;
    if (clearFlags || how == End::Reset) {
        k_.dw_ReceiveStarted = 0;
        k_.dw_StreamActive = 0;
    }
    if (how == End::Reset) {
        feedback_->set();
        return;
    }
    if (stopCode)
        g_StreamStopCode = stopCode;
    if (trace)
        core::TraceLogWrite(trace);
    // The lost-stream message carries no parameters: the mailbox's words belong to
    // whoever holds its free slot, and the kernel-message thread ignores them.
    core::PostKernelMessage(k_, core::Get_Image_TimeOut_Message, 0, 0, &stop_);
}

bool ReceiveRun::connectAndRequest()
{
    const std::string server = k_.m_Settings.m_strServerName.get();
    const uint16_t port = k_.m_Settings.m_wWebPort.load();
    try {
        socket_.Create(core::CBlockingSocket::Stream);
        sockaddr_in address;
        core::InitSockAddr(address);
        if (server.empty()) {
            core::CBlockingSocket::GetHostByName(address, server.c_str(), port);
        } else if (!core::MakeSockAddr(address, server.c_str(), port)) {
            // Not a dotted address: never connect to what inet_addr would make of it.
            throw core::CBlockingSocketException("Address");
        }
        socket_.Connect(address);
    } catch (const core::CBlockingSocketException&) {
        // Socket creation, address and connect failures are all a failed connect.
        if (orderedStopRequested()) {
            finish(End::Reset);
            return false;
        }
        finish(End::Post, "sClient.Connect failed", kStopConnectFailed);
        return false;
    }

    const PipelineServices& services = pipeline_.services();
    const std::string request =
        BuildVideoRequest(services.sessionCookie ? services.sessionCookie() : core::CurrentCookie(),
                          services.hostHeaderText ? services.hostHeaderText() : core::HostHeaderText());
    try {
        socket_.Write(request.data(), int(request.size()), kRequestWriteSeconds);
    } catch (const core::CBlockingSocketException&) {
        if (orderedStopRequested()) {
            finish(End::Reset);
            return false;
        }
        finish(End::Post, "sClient.Write failed");
        return false;
    }
    return true;
}

void ReceiveRun::streamLoop()
{
    FrameHeaderParser& parser = pipeline_.parser();
    parser.m_dwNewHeaderFormat = k_.b_NewFrameHeader.load() ? 1 : 0;
    KernelHeaderEnvironment environment(k_, pipeline_);
    parser.setEnvironment(&environment);
    struct DetachEnvironment {
        FrameHeaderParser& p;
        ~DetachEnvironment() { p.setEnvironment(nullptr); }
    } detach{parser};

    StreamSplitter splitter(parser);
    const uint32_t ringSlots = k_.m_SocketRing.slotCount ? k_.m_SocketRing.slotCount.load() : 1;

    for (;;) {
        // An ordered reset, noticed between frames.
        if (orderedStopRequested()) {
            finish(stop_.isSet() && !resetRequested_ ? End::Quiet : End::Reset);
            return;
        }
        // Wait up to 10 s for a free slot.
        const int r =
            platform::waitAny({free_.get(), endOfGet_.get(), &stop_}, core::timing::scaledTimeOut(kSlotWaitMs));
        if (r == 2) {
            finish(End::Quiet);
            return;
        }
        if (r == 1) {
            if (orderedStopRequested()) {
                finish(End::Reset);
                return;
            }
            finish(End::Post, "dwResult == (WAIT_OBJECT_0 + 1) Get_Image_TimeOut_Message", kStopEndEvent);
            return;
        }
        if (r == platform::kWaitTimeout) {
            finish(End::Post, "dwResult == WAIT_TIMEOUT Get_Image_TimeOut_Message", kStopNoFreeSlot);
            return;
        }
        // Frames flow.
        k_.dw_StreamActive = 1;
        k_.dw_VideoRunning = 1;

        const uint32_t writeIndex = k_.m_SocketRing.writeIndex % ringSlots;
        uint8_t* slot = k_.m_SocketRing.data.get() + size_t(writeIndex) * core::kSocketSlotBytes;
        splitter.beginFrame(slot, core::kSocketSlotBytes, &pipeline_.slotRecord(writeIndex));
        // Split the stream into the slot: work on held bytes first; receive only when
        // they are used up, until the splitter has a whole frame.
        while (splitter.process() != StreamSplitter::Step::FrameReady) {
            const bool inPicture = splitter.inPicture();
            const int n = socket_.Receive(splitter.receiveBuffer(), int(splitter.receiveCapacity()), kReceiveSeconds);
            if (n <= 0) {
                if (orderedStopRequested() || endOfGet_->isSet()) {
                    finish(stop_.isSet() && !resetRequested_ ? End::Quiet : End::Reset);
                    return;
                }
                finish(End::Post, inPicture ? "RtpRecvLength == SOCKET_ERROR" : "if (RtpRecvLength == SOCKET_ERROR)", 0,
                       false);
                return;
            }
            splitter.received(size_t(n));
        }
        // The data rate counts the frames that reach the slot, header and picture;
        // bytes the splitter drops (a resynchronisation, a frame it cannot use) do not.
        const RTPH_Struct& record = pipeline_.slotRecord(writeIndex);
        k_.dw_ReceivedBytes.fetch_add(record.dwHeaderLength + record.dwFrameLength);
        // Hand the slot to the decode thread.
        pipeline_.slotReceivedNs[writeIndex % pipeline_.slotReceivedNs.size()] =
            std::chrono::steady_clock::now().time_since_epoch().count();
        k_.m_SocketRing.writeIndex = (writeIndex + 1) % ringSlots;
        filled_->release(1);
    }
}

void ReceiveRun::run()
{
    const auto start = k_.h_StartToGetJpegImageEvent.get();
    endOfGet_ = k_.h_EndofGetJpegImageEvent.get();
    reset_ = k_.h_NotifyGetJPEGImageThreadResetEvent.get();
    feedback_ = k_.h_FeedBackForNotifyResetEvent.get();
    free_ = k_.m_SocketRing.freeSlots.get();
    filled_ = k_.m_SocketRing.filledSlots.get();
    if (!start || !endOfGet_ || !reset_ || !feedback_ || !free_ || !filled_ || !k_.m_SocketRing.data)
        return;

    // Waiting for the start: the main dialog's set-up or the re-login thread.
    if (platform::waitAny({start.get(), &stop_, endOfGet_.get()}, platform::kInfinite) != 0)
        return;
    core::TraceLogWrite("Got start event");
    k_.dw_ReceiveStarted = 1;
    // Stale signals of an earlier session do not count.
    reset_->reset();
    if (auto replyTerminate = k_.h_Process_Reply_TerminateEvent.get())
        replyTerminate->reset();
    if (auto startShow = k_.h_StartToShowImageEvent.get())
        startShow->set();
    k_.startRateWindow(platform::tickCount());

    startWatcher();
    if (connectAndRequest())
        streamLoop();
    stopWatcher();
}

} // namespace

void Jpeg_TCP_Get_Image_Data_Thread(core::AppKernel& k, platform::Event& stop)
{
    ReceiveRun run(k, stop);
    run.run();
}

} // namespace media
