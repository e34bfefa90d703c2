#include "config/model/BackupSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

BackupSession::BackupSession(PlayerCoupling& coupling, BackupJob job, BackupObserver& observer)
    : coupling_(coupling), job_(std::move(job)), observer_(observer), socket_(std::make_unique<core::CBlockingSocket>())
{}

BackupSession::~BackupSession() { close(); }

platform::LocalHandle BackupSession::window() const { return endPoint_ ? endPoint_->handle() : 0; }

void BackupSession::open()
{
    if (worker_.joinable())
        return;
    coupling_.attached = 0;
    coupling_.detached = 0;
    coupling_.notifySize = 0;
    endPoint_ = std::make_unique<platform::LocalEndPoint>("BackupProgress");
    worker_ = std::thread([this] { run(); });
    const LocalHandle player = coupling_.window.load();
    if (player != 0 && endPoint_->isOpen()) {
        listener_ = std::thread([this] { listen(); });
        if (!platform::PostLocalMessage(player, WM_PLAYER_HELLO, 0, int64_t(endPoint_->handle()), endPoint_->handle()))
            start_.set();
    } else {
        start_.set();
    }
}

void BackupSession::listen()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(core::timing::scaledTimeOut(kAttachWaitMs));
    for (;;) {
        int wait = -1;
        if (!start_.isSet()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = int(std::max<int64_t>(0, left.count()));
        }
        const auto frame = endPoint_->receive(wait);
        if (stop_.isSet())
            return;
        if (!frame) {
            if (!start_.isSet()) {
                start_.set(); // the player did not answer: download without it
                continue;
            }
            return;
        }
        if (frame->type != platform::LocalFrame::Type::Message)
            continue;
        if (frame->message == WM_PLAYER_ATTACH && LocalHandle(frame->lParam) == coupling_.window.load()
            && frame->from == coupling_.window.load()) {
            coupling_.notifySize =
                frame->wParam ? uint32_t(std::min<uint64_t>(frame->wParam, 0x3FFFFF) * 1024) : 102400u;
            coupling_.attached = 1;
            start_.set();
        } else if (frame->message == WM_PLAYER_DETACH && frame->from == coupling_.window.load()) {
            coupling_.detached = 1;
            start_.set();
        }
    }
}

void BackupSession::close()
{
    stop_.set();
    socket_->Shutdown();
    if (endPoint_)
        endPoint_->wake();
    if (worker_.joinable())
        worker_.join();
    if (listener_.joinable())
        listener_.join();
}

bool BackupSession::waitFinished(uint32_t ms) { return done_.wait(ms); }

bool BackupSession::postToPlayer(uint32_t message, uint64_t wParam, int64_t lParam, int waitMs)
{
    // Data and finish notices only reach a player that attached and did not detach.
    return coupling_.attached && !coupling_.detached && coupling_.window
        && platform::PostLocalMessage(coupling_.window, message, wParam, lParam, window(), waitMs);
}

void BackupSession::playerFailure(int64_t code)
{
    if (coupling_.window)
        platform::PostLocalMessage(coupling_.window, WM_PLAYER_DETACH, 0, code, window());
}

void BackupSession::notices(uint64_t total, uint64_t& lastNotice, bool final)
{
    if (!coupling_.attached || coupling_.detached)
        return;
    if ((final && total > lastNotice) || total > lastNotice + coupling_.notifySize) {
        // While the player's queue is full the download does not wait for it: the
        // bytes go with the next notice. The last notice waits (bounded) for room.
        if (postToPlayer(WM_PLAYER_DATA, 0, int64_t(total - lastNotice), final ? platform::kLocalSendWaitMs : 0))
            lastNotice = total;
    }
}

namespace {

// Writes every piece, in order, with as few calls as the system allows; written
// counts the bytes that reached the file. False when a write fails, with its errno
// in error.
bool writePieces(int fd, std::vector<iovec>& pieces, uint64_t& written, int& error)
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

void BackupSession::failed(int code, const std::string& text, bool traced)
{
    if (traced)
        core::TraceLogWrite(text);
    observer_.backupFailed(text);
    observer_.backupStatus(code, 0);
    playerFailure(code == kBackupFileError ? kPlayerFileFailure : kPlayerNetworkFailure);
}

void BackupSession::fileFailed(const BackupFileFailure& failure)
{
    failed(kBackupFileError, failure.text(), !failure.folderMissing());
}

void BackupSession::run()
{
    struct Done {
        BackupSession* s;
        ~Done()
        {
            s->finished_ = true;
            s->done_.set();
        }
    } done{this};

    // The file the download writes: the one "Start" made, else the one opened below.
    // Whatever ends the download, a file that got no byte of it is removed (when it is
    // still the one at its name and still empty): the next try takes its name again.
    media::FileHandle opened;
    int fd = job_.file ? job_.file->get() : -1;
    const auto removeUnused = [&] { return fd >= 0 && removeIfEmpty(fd, job_.fileName); };

    if (platform::waitAny({&start_, &stop_}, platform::kInfinite) != 0) {
        removeUnused();
        return;
    }

    const std::string request = networkBackupRequest(
        networkBackupQuery(job_.cookie, job_.when, job_.diskNumber, job_.channel - 1, job_.sizeMb), job_.hostHeader);
    try {
        sockaddr_in address{};
        if (request.empty() || !core::MakeSockAddr(address, job_.host.c_str(), job_.port))
            throw core::CBlockingSocketException("address");
        socket_->Create();
        socket_->Connect(address);
        socket_->Write(request.data(), int(request.size()), core::kRequestSeconds);
    } catch (const std::exception&) {
        socket_->Cleanup();
        removeUnused();
        observer_.backupStatus(kBackupConnectFailed, 0);
        playerFailure(kPlayerNetworkFailure);
        return;
    }

    if (fd < 0) {
        fd = ::open(job_.fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            const BackupFileFailure failure{job_.fileName, errno};
            socket_->Cleanup();
            fileFailed(failure);
            return;
        }
        opened.reset(fd);
    }
    // The lock the player reads under; none without a player.
    std::optional<platform::NamedFileLock> fileLock;
    if (const std::string name = coupling_.lockName(); !name.empty() && coupling_.window)
        fileLock.emplace(name);

    observer_.sheetProgress(1, 0);
    observer_.sheetProgress(2, 100);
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
        if (stop_.isSet()) {
            end = End::Stopped;
            break;
        }
        const int n = socket_->Receive(buffer.data(), int(buffer.size()), int(kReceiveSeconds));
        receiveError = errno;
        if (stop_.isSet()) {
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
            const bool ok = writePieces(fd, pieces, written, writeError);
            if (locked)
                fileLock->unlock();
            total += written;
            total_ = total;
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
                const int pct = backupPercentage(upTo, job_.sizeMb);
                if (pct != lastPercent) {
                    lastPercent = pct;
                    observer_.backupStatus(kBackupProgress, pct);
                    observer_.sheetProgress(3, pct);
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
    socket_->Cleanup();

    switch (end) {
    case End::Stopped: postToPlayer(WM_PLAYER_FINISHED, 1, 0); break;
    case End::Network: {
        const uint64_t expected = uint64_t(std::max(job_.sizeMb, 0)) << 20;
        failed(kBackupReceiveFailed, BackupCutShort{job_.fileName, receiveError, total, expected, removed}.text(),
               true);
        break;
    }
    case End::File: fileFailed(BackupFileFailure{job_.fileName, writeError, false, total, removed}); break;
    case End::NoData:
        observer_.backupStatus(kBackupNoData, 0);
        postToPlayer(WM_PLAYER_FINISHED, 1, 0);
        break;
    case End::Complete:
        observer_.backupStatus(kBackupSuccess, 0);
        notices(total, lastNotice, true);
        postToPlayer(WM_PLAYER_FINISHED, 0, 0);
        break;
    case End::Busy:
        observer_.backupStatus(kBackupBusy, 0);
        postToPlayer(WM_PLAYER_FINISHED, 1, 0);
        break;
    }
    observer_.sheetProgress(4, 0);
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
