#include "config/model/BackupSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "config/model/PlayerMessages.h"
#include "core/BlockingSocket.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/StringTable.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "platform/Bytes.h"
#include "platform/RegularFile.h"
#include "platform/WindowFinder.h"

namespace config {

using platform::LocalHandle;

// ---- The request

std::string networkBackupQuery(const std::string& cookie, const BackupTime& t, int diskNumber, int channel0, int sizeMb)
{
    const std::string cookieItem = core::CookieQueryItem(cookie.substr(0, 63));
    char text[512];
    std::snprintf(text, sizeof text, "%s&Year=%d&Month=%d&Day=%d&Hour=%d&Minute=%d&Second=%d&Num=%d&CH=%d&Size=%d",
                  cookieItem.c_str(), t.year, t.month, t.day, t.hour, t.minute, t.second, diskNumber, channel0, sizeMb);
    return text;
}

std::string networkBackupRequest(const std::string& query, const std::string& host)
{
    std::string r = "GET /NetworkBk.cgi?" + query + " HTTP/1.1\r\n";
    r += "Accept: */* \r\n";
    r += "Accept-Language: zh-tw\r\n";
    r += "Accept-Encoding: gzip, deflate\r\n";
    r += "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n";
    r += "Host: " + host + "\r\n";
    r += "Connection: Keep-Alive\r\n\r\n";
    return r.size() <= 512 ? r : std::string();
}

int backupPercentage(uint64_t total, int sizeMb)
{
    if (sizeMb <= 0)
        return 100;
    const uint64_t pct = ((total * 100) >> 20) / uint64_t(sizeMb);
    return int(std::min<uint64_t>(pct, 100));
}

// ---- Status texts

std::string backupStatusText(int code)
{
    switch (code) {
    case kBackupConnectFailed: return std::string(core::LoadResourceString(core::IDS_SEND_COMMAND_FAILED));
    case kBackupFileError: return std::string(core::LoadResourceString(core::IDS_DOWNLOAD_PATH_INVALID));
    case kBackupReceiveFailed: return std::string(core::LoadResourceString(core::IDS_DOWNLOAD_FAILED));
    case kBackupNoData: return std::string(core::LoadResourceString(core::IDS_NO_RECORD_DATA));
    case kBackupBusy: return std::string(core::LoadResourceString(core::IDS_RETRY_LATER));
    case kBackupSuccess: return "Success";
    default: return {};
    }
}

// ---- Failures

namespace {
// The end of a failure's text: what became of the file.
std::string whatTheFileKeeps(uint64_t kept, bool removed)
{
    if (removed)
        return "; it received no data and was removed.";
    if (kept > 0)
        return "; it keeps the " + std::to_string(kept) + (kept == 1 ? " byte" : " bytes") + " received.";
    return ".";
}
} // namespace

bool BackupFileFailure::folderMissing() const { return error == ENOENT || error == ENOTDIR; }

std::string BackupFileFailure::text() const
{
    if (folderMissing())
        return std::string(core::LoadResourceString(core::IDS_DOWNLOAD_PATH_INVALID));
    // The reused temporary name refuses a link (ELOOP) and what is no regular file.
    const std::string reason = creating && error == ELOOP ? "a link stands at that name"
        : creating && error == EINVAL                     ? "not a regular file"
                                                          : std::strerror(error);
    return "The backup file \"" + file + "\" could not be " + (creating ? "created" : "written") + " (" + reason + ")"
        + whatTheFileKeeps(kept, removed);
}

std::string BackupCutShort::text() const
{
    const std::string of = std::to_string(expected) + " bytes";
    const std::string when =
        received > 0 ? "after " + std::to_string(received) + " of " + of : "before any of the " + of;
    std::string reason;
    if (error == 0)
        reason = "the device closed the connection " + when;
    else if (error == ETIMEDOUT)
        reason = "the device sent nothing for " + std::to_string(BackupSession::kReceiveSeconds) + " seconds " + when;
    else
        reason = "the connection failed " + when + ": " + std::strerror(error);
    return "The backup file \"" + file + "\" was cut short (" + reason + ")" + whatTheFileKeeps(received, removed);
}

// ---- BackupSession

// What the download and the listener use, held by their threads: a thread left
// running at the program's end keeps it alive.
struct BackupSession::State {
    State(PlayerCoupling& c, BackupJob j, BackupObserver& o) : coupling(c), job(std::move(j)), observer(&o) {}

    void run();
    void listen();
    platform::LocalHandle window() const { return endPoint ? endPoint->handle() : 0; }
    bool postToPlayer(uint32_t message, uint64_t wParam, int64_t lParam, int waitMs = platform::kLocalSendWaitMs);
    void playerFailure(int64_t code);
    void notices(uint64_t total, uint64_t& lastNotice, bool final);
    // The observer's calls, while it is attached.
    void status(int code, int percent);
    void progress(int command, int value);
    // Tells the operator (text in place of the code's own), trace.log (when traced)
    // and a player that the download failed with status code.
    void failed(int code, const std::string& text, bool traced);
    void fileFailed(const BackupFileFailure& failure);

    // The player's coupling outlives every download (sharedPlayerCoupling).
    PlayerCoupling& coupling;
    const BackupJob job;
    std::unique_ptr<platform::LocalEndPoint> endPoint;
    platform::Event start{platform::EventReset::Manual};
    platform::Event stop{platform::EventReset::Manual};
    platform::Event done{platform::EventReset::Manual};
    std::unique_ptr<core::CBlockingSocket> socket = std::make_unique<core::CBlockingSocket>();
    std::atomic<bool> finished{false};
    std::atomic<uint64_t> bytes{0};
    // The close no longer waits for the download: it traced what is left, and the
    // thread tells no one anything more.
    std::atomic<bool> leftRunning{false};
    // Guards observer: a call to it ends before the close detaches it.
    std::mutex observerMutex;
    BackupObserver* observer;
};

BackupSession::BackupSession(PlayerCoupling& coupling, BackupJob job, BackupObserver& observer)
    : state_(std::make_shared<State>(coupling, std::move(job), observer))
{}

BackupSession::~BackupSession() { close(); }

platform::LocalHandle BackupSession::window() const { return state_->window(); }

bool BackupSession::finished() const { return state_->finished.load(); }

uint64_t BackupSession::bytesWritten() const { return state_->bytes.load(); }

void BackupSession::open()
{
    if (worker_.isStarted())
        return;
    State& s = *state_;
    s.coupling.attached = 0;
    s.coupling.detached = 0;
    s.coupling.notifySize = 0;
    s.endPoint = std::make_unique<platform::LocalEndPoint>("BackupProgress");
    if (!worker_.start("NetworkBackup", [state = state_] { state->run(); })) {
        // No thread for the download: it ends as one that could not connect.
        s.status(kBackupConnectFailed, 0);
        s.finished = true;
        s.done.set();
        return;
    }
    const LocalHandle player = s.coupling.window.load();
    if (player != 0 && s.endPoint->isOpen()
        && listener_.start("BackupListener", [state = state_] { state->listen(); })) {
        if (!platform::PostLocalMessage(player, WM_PLAYER_HELLO, 0, int64_t(s.endPoint->handle()),
                                        s.endPoint->handle()))
            s.start.set();
    } else {
        s.start.set();
    }
}

void BackupSession::State::listen()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(core::timing::scaledTimeOut(kAttachWaitMs));
    for (;;) {
        int wait = -1;
        if (!start.isSet()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = int(std::max<int64_t>(0, left.count()));
        }
        const auto frame = endPoint->receive(wait);
        if (stop.isSet())
            return;
        if (!frame) {
            if (!start.isSet()) {
                start.set(); // the player did not answer: download without it
                continue;
            }
            return;
        }
        if (frame->type != platform::LocalFrame::Type::Message)
            continue;
        if (frame->message == WM_PLAYER_ATTACH && LocalHandle(frame->lParam) == coupling.window.load()
            && frame->from == coupling.window.load()) {
            coupling.notifySize =
                frame->wParam ? uint32_t(std::min<uint64_t>(frame->wParam, 0x3FFFFF) * 1024) : 102400u;
            coupling.attached = 1;
            start.set();
        } else if (frame->message == WM_PLAYER_DETACH && frame->from == coupling.window.load()) {
            coupling.detached = 1;
            start.set();
        }
    }
}

void BackupSession::close()
{
    State& s = *state_;
    s.stop.set();
    s.socket->Shutdown();
    if (s.endPoint)
        s.endPoint->wake();
    // One wait for both: the listener wakes at once, the download once its write
    // returns, and it has the rest. At the program's end it ends by the deadline less
    // the settings save's share (the backup's window closes before the main window).
    const uint32_t stopWaitMs = platform::Thread::programEndWaitMs(kStopWaitMs, platform::kProgramEndSaveReserveMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stopWaitMs);
    listener_.stop(nullptr, stopWaitMs);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const bool workerInTime = worker_.stop(nullptr, uint32_t(std::max<int64_t>(0, left.count())));
    // A thread left running touches the observer no more, nor tells anyone else.
    const bool leftRunning = !workerInTime && platform::Thread::programEnding();
    {
        std::lock_guard lock(s.observerMutex);
        s.observer = nullptr;
        if (leftRunning)
            s.leftRunning = true;
    }
    if (leftRunning)
        core::TraceLogWrite("Backup file " + s.job.fileName + " not finished: the program was closing");
}

bool BackupSession::waitFinished(uint32_t ms) { return state_->done.wait(ms); }

bool BackupSession::State::postToPlayer(uint32_t message, uint64_t wParam, int64_t lParam, int waitMs)
{
    // Data and finish notices only reach a player that attached and did not detach.
    return !leftRunning && coupling.attached && !coupling.detached && coupling.window
        && platform::PostLocalMessage(coupling.window, message, wParam, lParam, window(), waitMs);
}

void BackupSession::State::playerFailure(int64_t code)
{
    if (!leftRunning && coupling.window)
        platform::PostLocalMessage(coupling.window, WM_PLAYER_DETACH, 0, code, window());
}

void BackupSession::State::notices(uint64_t upTo, uint64_t& lastNotice, bool final)
{
    if (!coupling.attached || coupling.detached)
        return;
    if ((final && upTo > lastNotice) || upTo > lastNotice + coupling.notifySize) {
        // While the player's queue is full the download does not wait for it: the
        // bytes go with the next notice. The last notice waits (bounded) for room.
        if (postToPlayer(WM_PLAYER_DATA, 0, int64_t(upTo - lastNotice), final ? platform::kLocalSendWaitMs : 0))
            lastNotice = upTo;
    }
}

void BackupSession::State::status(int code, int percent)
{
    std::lock_guard lock(observerMutex);
    if (observer)
        observer->backupStatus(code, percent);
}

void BackupSession::State::progress(int command, int value)
{
    std::lock_guard lock(observerMutex);
    if (observer)
        observer->sheetProgress(command, value);
}

namespace {

// Writes every piece, in order, with as few calls as the system allows, into the
// file open as fd under name; written counts the bytes that reached the file. False
// when a write fails, with its errno in error.
bool writePieces(int fd, const std::string& name, std::vector<iovec>& pieces, uint64_t& written, int& error)
{
    size_t first = 0;
    while (first < pieces.size()) {
        const int count = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t w = ::writev(fd, pieces.data() + first, count);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A file that takes no byte and names no reason has no room.
            error = w < 0 ? errno : ENOSPC;
            return false;
        }
        written += uint64_t(w);
        platform::reportWritten(name);
        // Skip what was written; a piece written in part keeps its rest.
        size_t left = size_t(w);
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

// Removes the file at name when it is the one open as fd and still holds no byte:
// nothing of the backup is in it, and the next try takes its name again.
bool removeIfEmpty(int fd, const std::string& name)
{
    struct stat held = {};
    struct stat named = {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_size != 0)
        return false;
    if (::lstat(name.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
        return false;
    return ::unlink(name.c_str()) == 0;
}

} // namespace

void BackupSession::State::failed(int code, const std::string& text, bool traced)
{
    if (traced && !leftRunning)
        core::TraceLogWrite(text);
    {
        std::lock_guard lock(observerMutex);
        if (observer) {
            observer->backupFailed(text);
            observer->backupStatus(code, 0);
        }
    }
    playerFailure(code == kBackupFileError ? kPlayerFileFailure : kPlayerNetworkFailure);
}

void BackupSession::State::fileFailed(const BackupFileFailure& failure)
{
    failed(kBackupFileError, failure.text(), !failure.folderMissing());
}

void BackupSession::State::run()
{
    struct Done {
        State* s;
        ~Done()
        {
            s->finished = true;
            s->done.set();
        }
    } ended{this};

    // The file the download writes: the one "Start" made, else the one opened below.
    // Whatever ends the download, a file that got no byte of it is removed (when it is
    // still the one at its name and still empty): the next try takes its name again.
    media::FileHandle opened;
    int fd = job.file ? job.file->get() : -1;
    const auto removeUnused = [&] { return fd >= 0 && removeIfEmpty(fd, job.fileName); };

    if (platform::waitAny({&start, &stop}, platform::kInfinite) != 0) {
        removeUnused();
        return;
    }

    const std::string request = networkBackupRequest(
        networkBackupQuery(job.cookie, job.when, job.diskNumber, job.channel - 1, job.sizeMb), job.hostHeader);
    try {
        sockaddr_in address{};
        if (request.empty() || !core::MakeSockAddr(address, job.host.c_str(), job.port))
            throw core::CBlockingSocketException("address");
        socket->Create();
        socket->Connect(address);
        socket->Write(request.data(), int(request.size()), core::kRequestSeconds);
    } catch (const std::exception&) {
        socket->Cleanup();
        removeUnused();
        status(kBackupConnectFailed, 0);
        playerFailure(kPlayerNetworkFailure);
        return;
    }

    if (fd < 0) {
        fd = ::open(job.fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            const BackupFileFailure failure{job.fileName, errno};
            socket->Cleanup();
            fileFailed(failure);
            return;
        }
        opened.reset(fd);
    }
    // The lock the player reads under; none without a player.
    std::optional<platform::NamedFileLock> fileLock;
    if (const std::string name = coupling.lockName(); !name.empty() && coupling.window)
        fileLock.emplace(name);

    progress(1, 0);
    progress(2, 100);
    BackupBlockReader reader;
    std::vector<BackupBlockReader::Event> events;
    // As much as the socket holds per receive, and all of its payload in one write
    // under one lock: the player waits on that lock for every append, so few large
    // appends keep both sides moving.
    std::vector<uint8_t> buffer(kBackupReceiveBytes);
    std::vector<iovec> pieces;
    uint64_t total = 0, lastNotice = 0;
    int lastPercent = -1;
    int writeError = 0;
    int receiveError = 0;
    enum class End { Stopped, Network, File, Complete, NoData, Busy } end = End::Stopped;

    for (;;) {
        if (stop.isSet()) {
            end = End::Stopped;
            break;
        }
        const int n = socket->Receive(buffer.data(), int(buffer.size()), int(kReceiveSeconds));
        receiveError = errno;
        if (stop.isSet()) {
            end = End::Stopped;
            break;
        }
        if (n <= 0) {
            end = End::Network;
            break;
        }
        events.clear();
        reader.feed(std::span<const uint8_t>(buffer.data(), size_t(n)), events);

        const uint64_t before = total;
        pieces.clear();
        for (const auto& e : events)
            if (e.kind == BackupBlockReader::Event::Kind::DataPiece && !e.piece.empty())
                pieces.push_back({const_cast<uint8_t*>(e.piece.data()), e.piece.size()});
        if (!pieces.empty()) {
            const bool locked = fileLock && fileLock->lock();
            uint64_t written = 0;
            const bool ok = writePieces(fd, job.fileName, pieces, written, writeError);
            if (locked)
                fileLock->unlock();
            total += written;
            bytes = total;
            if (!ok) {
                end = End::File;
                break;
            }
        }

        // Notices and progress after each block, as its bytes are all in the file by
        // now; they count whole blocks.
        std::optional<End> result;
        uint64_t upTo = before;
        for (const auto& e : events) {
            if (e.kind == BackupBlockReader::Event::Kind::DataPiece) {
                upTo += e.piece.size();
            } else if (e.kind == BackupBlockReader::Event::Kind::DataBlockDone) {
                notices(upTo, lastNotice, false);
                const int pct = backupPercentage(upTo, job.sizeMb);
                if (pct != lastPercent) {
                    lastPercent = pct;
                    status(kBackupProgress, pct);
                    progress(3, pct);
                }
            } else if (e.kind == BackupBlockReader::Event::Kind::End) {
                result = total == 0 ? End::NoData : End::Complete;
                break;
            } else if (e.kind == BackupBlockReader::Event::Kind::Busy) {
                result = End::Busy;
                break;
            }
        }
        if (result) {
            end = *result;
            break;
        }
    }
    const bool removed = total == 0 && removeUnused();
    opened.reset();
    socket->Cleanup();

    switch (end) {
    case End::Stopped: postToPlayer(WM_PLAYER_FINISHED, 1, 0); break;
    case End::Network: {
        const uint64_t expected = uint64_t(std::max(job.sizeMb, 0)) << 20;
        failed(kBackupReceiveFailed, BackupCutShort{job.fileName, receiveError, total, expected, removed}.text(), true);
        break;
    }
    case End::File: fileFailed(BackupFileFailure{job.fileName, writeError, false, total, removed}); break;
    case End::NoData:
        status(kBackupNoData, 0);
        postToPlayer(WM_PLAYER_FINISHED, 1, 0);
        break;
    case End::Complete:
        status(kBackupSuccess, 0);
        notices(total, lastNotice, true);
        postToPlayer(WM_PLAYER_FINISHED, 0, 0);
        break;
    case End::Busy:
        status(kBackupBusy, 0);
        postToPlayer(WM_PLAYER_FINISHED, 1, 0);
        break;
    }
    progress(4, 0);
}

// ---- Requests

core::RequestResult sendCancelNetworkBackup(const std::string& cookie)
{
    core::CgiRequest request(core::kCgiCancelNB);
    request.AddCookie(cookie);
    return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr,
                                  0, nullptr, 0, nullptr, core::kRequestSeconds, core::kRequestSeconds, 0);
}

} // namespace config
