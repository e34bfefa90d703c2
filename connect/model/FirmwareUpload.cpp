#include "connect/model/FirmwareUpload.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "core/BlockingSocket.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/HttpReply.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/WindowMessages.h"

namespace connection {

namespace {

constexpr int kSocketSeconds = 10; // write time-out argument
constexpr int kUnitReplySeconds = 15;
constexpr int kUnitReplyBuffer = 512;
// How long a unit's bytes still in the socket may take to reach the device once the
// wait for its answer ended in silence (time-out, in milliseconds), and how often
// the socket is looked at meanwhile.
constexpr uint32_t kUnitDrainMs = 3000;
constexpr uint32_t kUnitDrainPollMs = 20;

// The header lines that follow the request line of the side connection and of
// every streaming unit, as the device request sender writes them.
std::string headerLines(const std::string& hostHeader)
{
    return "Accept: */* \r\n"
           "Accept-Language: zh-tw\r\n"
           "Accept-Encoding: gzip, deflate\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
           "Host: "
        + hostHeader + "\r\nConnection: Keep-Alive\r\n\r\n";
}

} // namespace

// ---- The answer to a streaming unit

core::RequestResult UnitReplyResult(std::string_view reply, core::Unanswered ending)
{
    if (reply.empty())
        return core::RequestResult::NoAnswer(ending);
    // Only a whole status line counts: "HTTP/" up to its line end.
    const size_t end = reply.find("\r\n");
    const std::optional<uint32_t> status = reply.rfind("HTTP/", 0) != 0 || end == std::string_view::npos
        ? std::nullopt
        : core::ParseReplyStatus(reply.substr(0, end));
    if (!status)
        return core::RequestResult::Incomplete("a status line");
    return *status == 200 ? core::RequestResult::Taken() : core::RequestResult::Refused(*status);
}

// ---- Method table

UploadMethod ChooseUploadMethod(std::string_view product, std::string_view version)
{
    if (core::IsModel467Family(product))
        return core::FirmwareOlderThan("1070", version) ? UploadMethod::ChunkedFolder : UploadMethod::StreamFolder;
    if (core::IsModel412(product))
        return core::FirmwareOlderThan("1013", version) ? UploadMethod::ChunkedImage : UploadMethod::StreamImage;
    if (core::IsModel427Family(product) || core::IsModel650(product))
        return UploadMethod::ChunkedImage;
    return UploadMethod::None;
}

bool IsFolderMethod(UploadMethod method)
{
    return method == UploadMethod::ChunkedFolder || method == UploadMethod::StreamFolder;
}

bool IsStreamMethod(UploadMethod method)
{
    return method == UploadMethod::StreamFolder || method == UploadMethod::StreamImage;
}

const char* UploadThreadName(UploadMethod method)
{
    switch (method) {
    case UploadMethod::ChunkedFolder: return "ChunkedFolderUploadThread";
    case UploadMethod::StreamFolder: return "StreamFolderUploadThread";
    case UploadMethod::ChunkedImage: return "ChunkedUploadThread";
    case UploadMethod::StreamImage: return "StreamUploadThread";
    default: return "";
    }
}

core::RequestResult SendUpgradeCancel(UploadMethod method, const std::string& cookie)
{
    const bool stream = IsStreamMethod(method);
    core::CgiRequest request(stream ? core::kCgiCancelUPFW : core::kCgiUpgradeFW);
    request.AddCookie(cookie);
    if (!stream)
        request.AddTextParam("Upgrade", "Cancel");
    return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr,
                                  0, nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0);
}

FirmwareUploadJob MakeImageJob(UploadMethod method, std::shared_ptr<const std::vector<uint8_t>> image,
                               const std::vector<FirmwareImagePart>& parts)
{
    FirmwareUploadJob job;
    job.method = method;
    job.total = image ? image->size() : 0;
    for (const FirmwareImagePart& part : parts) {
        UploadUnit unit;
        unit.partType = part.type;
        unit.data = image->data() + part.offset;
        unit.size = part.length;
        job.units.push_back(unit);
    }
    job.storage.push_back(std::move(image));
    return job;
}

// ---- The thread

struct FirmwareUploader::Control {
    platform::Event stop{platform::EventReset::Manual};
    std::shared_ptr<core::RequestCancel> cancel = std::make_shared<core::RequestCancel>();
    std::mutex mutex;
    std::vector<core::CBlockingSocket*> sockets; // open connections of the thread

    bool stopped() const { return stop.isSet(); }
    void add(core::CBlockingSocket* socket)
    {
        std::lock_guard lock(mutex);
        sockets.push_back(socket);
        if (stop.isSet())
            socket->Shutdown();
    }
    void remove(core::CBlockingSocket* socket)
    {
        std::lock_guard lock(mutex);
        std::erase(sockets, socket);
    }
    void requestStop()
    {
        std::lock_guard lock(mutex);
        stop.set();
        cancel->cancel();
        for (core::CBlockingSocket* socket : sockets)
            socket->Shutdown();
    }
};

namespace {

// A streaming unit the device did not take.
struct UnitRefused {};

// A connection of the thread, registered for stop() while it is open and closed
// on every path.
class UploadSocket {
public:
    explicit UploadSocket(FirmwareUploader::Control& control) : control_(control) { control_.add(&socket_); }
    ~UploadSocket()
    {
        control_.remove(&socket_);
        socket_.Cleanup();
    }
    core::CBlockingSocket* operator->() { return &socket_; }

private:
    FirmwareUploader::Control& control_;
    core::CBlockingSocket socket_;
};

// Connects to the device. Throws CBlockingSocketException on any failure: a socket
// that cannot be made or connected takes the same road as a failed write.
void connectTo(UploadSocket& socket, const FirmwareUploadJob& job)
{
    socket->Create(core::CBlockingSocket::Stream);
    sockaddr_in address;
    core::InitSockAddr(address);
    std::string server = job.server;
    if (server.empty()) {
        char local[16];
        core::CBlockingSocket::GetLocalAddress(local);
        server = local;
    }
    if (!core::MakeSockAddr(address, server.c_str(), job.port))
        throw core::CBlockingSocketException("Connect");
    socket->Connect(address);
}

// The bytes written to the connection that the device has not acknowledged: those
// still in this computer's send queue, sent or not. -1 when the system cannot say.
int unacknowledgedBytes(UploadSocket& socket)
{
    int queued = 0;
    if (::ioctl(socket->GetHandle(), SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

void setCork(UploadSocket& socket, bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(socket->GetHandle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// A request header in the 512-byte buffer; throws when it would not fit or when a
// text would break its request line.
void writeHeader(UploadSocket& socket, const std::string& text)
{
    if (text.size() >= kUploadHeaderBuffer)
        throw core::CBlockingSocketException("Write");
    socket->Write(text.data(), static_cast<int>(text.size()), kSocketSeconds);
}

struct Runner {
    const FirmwareUploadJob& job;
    UploadEvents& events;
    FirmwareUploader::Control& control;
    uint64_t sent = 0;
    int shown = -1; // the last percent reported

    bool folder() const { return IsFolderMethod(job.method); }
    bool isLast(size_t index) const { return index + 1 == job.units.size(); }

    // Reported when the percent changes (not on every piece of a large image).
    void setProgress()
    {
        const int percent = ProgressPercent(sent, job.total);
        if (percent != shown)
            events.progress(percent, true);
        shown = percent;
    }
    void pause(uint32_t ms) { platform::sleepOrStop(control.stop, core::timing::scaledPause(ms)); }

    // The end after a complete upload.
    void finished()
    {
        events.showMessage(core::IDS_UPGRADE_OVERWRITE, control.stop);
        if (control.stopped())
            return;
        events.progress(0, false);
        events.post(core::WM_UPGRADE_ENABLE);
        events.post(core::WM_UPGRADE_END);
        pause(kUploadEndPauseMs);
    }

    // A failure: the dialog ends too, except after a failed side connection and in
    // StreamUploadThread, which leave it open for another try.
    void failed(bool endDialog)
    {
        if (control.stopped())
            return; // stopped by the dialog: silent
        events.showMessage(core::IDS_UPGRADE_ERROR, control.stop);
        if (control.stopped())
            return;
        events.post(core::WM_UPGRADE_ENABLE);
        events.progress(0, false);
        if (endDialog) {
            events.post(core::WM_UPGRADE_END);
            pause(kUploadEndPauseMs);
        }
    }

    // Whether the device has the piece or unit a request carried. Silence is taken for
    // delivery only on the request that carries the reboot key, and only the silence
    // of a device that restarts: the request went out whole, the device took every
    // byte of it (`unread`: bytes it never acknowledged, 0 when none or unknown) and
    // then closed the connection cleanly or said nothing. A device that drops the
    // connection with bytes unread resets it, which fails the upload as any other
    // outcome that is not taken.
    bool delivered(const core::RequestResult& result, bool carriesReboot, const std::string& what, size_t index,
                   uint64_t unread = 0, uint64_t size = 0) const
    {
        if (result.taken())
            return true;
        if (carriesReboot && result.deviceSilent() && unread > 0) {
            core::TraceSink("%s: %s of unit %zu not delivered: the device fell silent with %llu of its %llu bytes "
                            "not taken\n",
                            UploadThreadName(job.method), what.c_str(), index, static_cast<unsigned long long>(unread),
                            static_cast<unsigned long long>(size));
            return false;
        }
        if (carriesReboot && result.deviceSilent()) {
            core::TraceSink("%s: %s of unit %zu not answered; the device may be restarting\n",
                            UploadThreadName(job.method), what.c_str(), index);
            return true;
        }
        core::TraceSink("%s: %s of unit %zu not delivered: %s%s\n", UploadThreadName(job.method), what.c_str(), index,
                        result.describe().c_str(),
                        result.noAnswer() && !result.deviceSilent() ? " (the connection failed)" : "");
        return false;
    }

    // ---- chunked

    // One unit in pieces of at most 900 bytes; false when the upload failed.
    bool chunkedUnit(size_t index)
    {
        const UploadUnit& unit = job.units[index];
        const uint32_t pieces = (unit.size + kChunkedPieceSize - 1) / kChunkedPieceSize;
        uint32_t remaining = unit.size;
        uint32_t offset = 0;
        for (uint32_t piece = 0; remaining > 0; ++piece) {
            if (control.stopped())
                return true;
            const uint32_t length = std::min(remaining, kChunkedPieceSize);
            const bool first = piece == 0;
            const bool lastPiece = piece + 1 == pieces;
            bool carriesReboot = false;
            core::CgiRequest request(core::kCgiUpgradeFW);
            if (first) {
                request.AddTextParam("Upgrade", "Start");
                request.AddIntParam("FileSize", static_cast<int32_t>(unit.size));
                if (folder())
                    request.AddIntParam("Type", static_cast<int32_t>(unit.folderType));
            } else if (lastPiece) {
                request.AddTextParam("Upgrade", "Finished");
                if (folder())
                    request.AddIntParam("Type", static_cast<int32_t>(unit.folderType));
                else
                    request.AddTextParam("Type", ChunkedPartTypeName(unit.partType));
                if (isLast(index)) {
                    request.AddIntParam("Reboot", 1);
                    carriesReboot = true;
                }
            }
            request.AddCookie(job.cookie);
            const core::RequestResult result = core::VardoSendCommand(
                request.GetCommand(), request.GetUrl(), request.GetUrlLength(), unit.data + offset, length, nullptr, 0,
                nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0);
            if (control.stopped())
                return true;
            if (!delivered(result, carriesReboot, "piece " + std::to_string(piece), index))
                return false;
            remaining -= length;
            offset += length;
            sent += length;
            setProgress();
        }
        return true;
    }

    // ---- streaming

    int streamType(const UploadUnit& unit) const
    {
        return folder() ? static_cast<int>(unit.folderType) : StreamPartTypeValue(unit.partType);
    }

    // Waits, at most kUnitDrainMs and no longer than the stop, until the device has
    // acknowledged every byte written to socket; the bytes it still has not, 0 once
    // it took all (or when the system cannot say).
    uint64_t waitUntilTaken(UploadSocket& socket)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline =
            Clock::now() + std::chrono::milliseconds(core::timing::scaledTimeOut(kUnitDrainMs));
        for (;;) {
            const int queued = unacknowledgedBytes(socket);
            if (queued <= 0)
                return 0;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || platform::sleepOrStop(control.stop, uint32_t(std::min<int64_t>(left, kUnitDrainPollMs))))
                return uint64_t(queued);
        }
    }

    // One unit on a connection of its own; throws on a socket failure.
    void streamUnit(size_t index)
    {
        const UploadUnit& unit = job.units[index];
        if (unit.size == 0)
            return;
        UploadSocket socket(control);
        connectTo(socket, job);
        char query[160];
        std::snprintf(query, sizeof query, "FILESIZE=%u&Type=%d", unit.size, streamType(unit));
        std::string header = "GET /UpgradeFW2.cgi?" + core::CookieQueryItem(job.cookie) + "&" + query;
        const bool carriesReboot = isLast(index);
        if (carriesReboot)
            header += "&REBOOT=1";
        header += " HTTP/1.1\r\n" + headerLines(job.hostHeader);
        // The unit's writes stay of at most 1,300 bytes each; corking lets the
        // system put them on the wire in full segments instead of one small
        // segment per write, which would bound a large image far below the link.
        setCork(socket, true);
        writeHeader(socket, header);
        uint32_t offset = 0;
        while (offset < unit.size) {
            if (control.stopped())
                return;
            const uint32_t length = std::min(unit.size - offset, kStreamWriteSize);
            socket->Write(unit.data + offset, static_cast<int>(length), kSocketSeconds);
            offset += length;
            sent += length;
            setProgress();
        }
        setCork(socket, false); // the unit's tail goes out now
        // The device's answer: its status line, read until its line end, a close, a
        // quiet wait, a failed connection or a full buffer.
        char reply[kUnitReplyBuffer];
        size_t received = 0;
        int receiveError = 0; // why the read broke off: 0 after a close
        while (received < sizeof reply) {
            const int n =
                socket->Receive(reply + received, static_cast<int>(sizeof reply - received), kUnitReplySeconds);
            if (n <= 0) {
                receiveError = errno;
                break;
            }
            received += static_cast<size_t>(n);
            if (std::string_view(reply, received).find("\r\n") != std::string_view::npos)
                break;
        }
        const core::RequestResult result =
            UnitReplyResult(std::string_view(reply, received), core::UnansweredAfterReceive(receiveError));
        // A device that stopped reading leaves the unit's last bytes in the sockets'
        // buffers and says nothing either: its silence stands for a restart only once
        // it has taken every byte.
        const uint64_t unread = carriesReboot && result.deviceSilent() ? waitUntilTaken(socket) : 0;
        socket->Close();
        if (control.stopped())
            return;
        if (!delivered(result, carriesReboot, "the stream", index, unread, uint64_t(header.size()) + unit.size))
            throw UnitRefused();
    }

    void run()
    {
        core::RequestCancelScope scope(*control.cancel);
        const bool image = !folder();
        UploadSocket side(control);
        try {
            // The cookie stands raw in the request lines: a line break in it would
            // end them.
            if (core::IsUnsafeRequestText(job.cookie))
                throw core::CBlockingSocketException("Write");
            connectTo(side, job);
            writeHeader(side,
                        "GET /Getvideo.cgi?" + core::CookieQueryItem(job.cookie) + "&Fake=1 HTTP/1.1\r\n"
                            + headerLines(job.hostHeader));
        } catch (const core::CBlockingSocketException& e) {
            core::TraceSink("%s: side connection failed (%s)\n", UploadThreadName(job.method), e.what());
            failed(false);
            return;
        }
        if (job.method == UploadMethod::StreamImage)
            pause(kStreamSidePauseMs);
        if (folder() && !control.stopped())
            events.post(core::WM_UPGRADE_DISABLE);

        for (size_t index = 0; index < job.units.size(); ++index) {
            if (control.stopped())
                return;
            if (image)
                events.post(core::WM_UPGRADE_DISABLE);
            if (IsStreamMethod(job.method)) {
                try {
                    streamUnit(index);
                } catch (const core::CBlockingSocketException& e) {
                    core::TraceSink("%s: unit %zu failed (%s)\n", UploadThreadName(job.method), index, e.what());
                    failed(job.method == UploadMethod::StreamFolder);
                    return;
                } catch (const UnitRefused&) {
                    failed(job.method == UploadMethod::StreamFolder);
                    return;
                }
            } else if (!chunkedUnit(index)) {
                failed(true);
                return;
            }
        }
        if (!control.stopped())
            finished();
    }
};

} // namespace

void FirmwareUploader::Run(const FirmwareUploadJob& job, UploadEvents& events, Control& control)
{
    Runner runner{job, events, control};
    runner.run();
}

FirmwareUploader::~FirmwareUploader() { stop(); }

bool FirmwareUploader::start(FirmwareUploadJob job, std::shared_ptr<UploadEvents> events)
{
    stop();
    control_ = std::make_shared<Control>();
    auto control = control_;
    return thread_.start(UploadThreadName(job.method),
                         [job = std::move(job), events, control] { Run(job, *events, *control); });
}

void FirmwareUploader::stop()
{
    if (control_)
        control_->requestStop();
    if (thread_.isStarted())
        thread_.join();
}

bool FirmwareUploader::isRunning() const { return thread_.isStarted() && !thread_.hasFinished(); }

bool FirmwareUploader::waitFinished(uint32_t timeoutMs) const { return thread_.waitFinished(timeoutMs); }

} // namespace connection
