/*
 * Records firmware uploads without storing them: the bytes go through a hash and a counter, and
 * one event per unit goes out through `emit_`. Chunked units span several requests, so their state
 * sits in `unit_`, guarded by `mutex_` and shared by every connection. A streamed unit lives
 * wholly in the locals of `streamUnit`, which reads the socket, logs the result and then ends or
 * answers the connection as the fault demands. The stream and side paths call `emit_` without the
 * mutex, so the callback has to cope with calls from several connection threads at once.
 */
#include "tools/devsim/Upgrade.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace devsim {

namespace {

// Waits for fd to be readable; false on the stop pipe, a time-out (ms >= 0) or an error.
bool waitReadable(int fd, int stopFd, int ms)
{
    // The stop pipe is checked first, so a stop wins even when data is waiting. A hang-up or error
    // on fd also counts as readable; the recv that follows then reports it.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        const int rc = ::poll(fds, 2, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0 && !fds[0].revents;
    }
}

bool sendAllBlocking(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

Upgrades::Upgrades(Emit emit) : emit_(std::move(emit)) {}

bool Upgrades::isSideRequest(const Request& request)
{
    return request.path == "/Getvideo.cgi" && findParam(request, "Fake").value_or("") == "1";
}

// The caller holds `mutex_`, and `emit_` runs under it, so the callback must not call back into
// `chunkedPiece`. Taking the digest spends the hash, which is why the unit is dropped right after;
// with no unit open nothing is logged.
void Upgrades::emitChunkedLocked(uint64_t connection)
{
    if (!unit_)
        return;
    ChunkedUnit& u = *unit_;
    emit_(connection, "#unit",
          {{"method", "chunked"},
           {"type", u.type},
           {"filesize", std::to_string(u.fileSize)},
           {"received", std::to_string(u.received)},
           {"sha256", u.sha.hexDigest()},
           {"reboot", u.reboot ? "1" : "0"},
           {"finished", u.finished ? "1" : "0"},
           {"pieces", std::to_string(u.pieces)}});
    unit_.reset();
}

void Upgrades::chunkedPiece(uint64_t connection, const Request& request)
{
    std::lock_guard lock(mutex_);
    const std::string upgrade = findParam(request, "Upgrade").value_or("");
    if (upgrade == "Cancel") {
        emitChunkedLocked(connection);
        return;
    }
    if (upgrade == "Start") {
        emitChunkedLocked(connection);
        unit_ = std::make_unique<ChunkedUnit>();
        // A missing or unreadable FileSize becomes -1, which turns off the one-piece test below,
        // so such a unit stays open until Finished, Cancel or the next Start.
        unit_->fileSize = parseInteger(findParam(request, "FileSize").value_or("")).value_or(-1);
        unit_->type = findParam(request, "Type").value_or("");
    } else if (!unit_) {
        unit_ = std::make_unique<ChunkedUnit>(); // a piece without a Start: logged as it comes
        unit_->fileSize = -1;
    }
    ChunkedUnit& u = *unit_;
    u.sha.update(request.body);
    u.received += request.body.size();
    ++u.pieces;
    if (upgrade == "Finished") {
        u.finished = true;
        // A Type sent with Finished replaces the one from Start; without it the earlier one stays.
        if (const auto type = findParam(request, "Type"))
            u.type = *type;
        u.reboot = findParam(request, "Reboot").value_or("") == "1";
        emitChunkedLocked(connection);
    } else if (upgrade == "Start" && u.fileSize >= 0 && u.received >= uint64_t(u.fileSize)) {
        emitChunkedLocked(connection); // a unit of one piece has no Finished
    }
}

void Upgrades::streamUnit(int fd, int stopFd, uint64_t connection, const Request& request,
                          const std::optional<Fault>& fault)
{
    const long long fileSize = parseInteger(findParam(request, "FILESIZE").value_or("")).value_or(0);
    const uint64_t want = uint64_t(std::max(0LL, fileSize));
    const std::string kind = fault ? fault->kind : std::string();
    // With FILESIZE 1000 and no `after`, the fault point is byte 500.
    const uint64_t faultAt =
        fault ? uint64_t(std::max(0LL, fault->intArg("after", static_cast<long long>(want) / 2))) : want;
    const bool drop = kind == "upload-drop";

    Sha256 sha;
    uint64_t received = 0;
    bool stalled = false;
    auto take = [&](std::string_view bytes) {
        // Cutting to what is still wanted keeps `received` at or below `want`, so the subtraction
        // cannot wrap. A drop also cuts at the fault point: with 300 of 500 bytes taken, a read of
        // 400 adds only 200.
        bytes = bytes.substr(0, size_t(std::min<uint64_t>(bytes.size(), want - received)));
        if (drop && received + bytes.size() > faultAt)
            bytes = bytes.substr(0, size_t(faultAt - received));
        sha.update(bytes);
        received += bytes.size();
    };
    // Body bytes that arrived with the header come first, or the digest would miss the start of
    // the unit.
    take(request.extra);
    char buffer[16384];
    bool open = true;
    while (received < want) {
        if (drop && received >= faultAt)
            break;
        if (kind == "upload-stall" && !stalled && received >= faultAt) {
            stalled = true;
            const int ms = int(fault->intArg("ms", 0));
            // Nothing read meanwhile; a client that closes ends the stall at once.
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
            const int rc = ::poll(fds, 2, ms > 0 ? ms : -1);
            if (rc != 0 && (fds[0].revents || fds[1].revents)) {
                open = false;
                break;
            }
        }
        if (!waitReadable(fd, stopFd, 30000)) {
            open = false;
            break;
        }
        size_t room = sizeof buffer;
        // Reads stop exactly at the fault point, so the rest stays in the socket during the stall:
        // with `after` 20000 and nothing taken yet, full reads of 16384 and 3616 bytes come before
        // it.
        if (kind == "upload-stall" && !stalled)
            room = size_t(std::min<uint64_t>(room, faultAt - received + (faultAt == received ? 1 : 0)));
        const ssize_t n = ::recv(fd, buffer, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            open = false;
            break;
        }
        take(std::string_view(buffer, size_t(n)));
    }
    // Logged before any answer and also for units cut short, so a client that has its reply can
    // count on the event having been emitted.
    emit_(connection, "#unit",
          {{"method", "stream"},
           {"type", findParam(request, "Type").value_or("")},
           {"filesize", std::to_string(fileSize)},
           {"received", std::to_string(received)},
           {"sha256", sha.hexDigest()},
           {"reboot", findParam(request, "REBOOT").value_or("") == "1" ? "1" : "0"},
           {"complete", received == want ? "1" : "0"},
           {"fault", kind}});
    if (!open)
        return;
    // How the unit ends: "upload-drop" resets the connection once `after` bytes (at
    // most the whole unit) were taken, whatever else lies unread; "upload-close"
    // closes it cleanly without a word once every byte was read (the server shuts it
    // down); "stall-reply" says nothing for `ms` (0: until the client closes) before
    // it answers; a "status" fault answers with that status, every other unit 200.
    if (drop) {
        resetConnection(fd);
        return;
    }
    if (kind == "upload-close")
        return;
    if (kind == "stall-reply") {
        const int ms = int(fault->intArg("ms", 0));
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
        const int rc = ::poll(fds, 2, ms > 0 ? ms : -1);
        if (rc != 0)
            return; // the client closed, the simulator stops, or the wait failed
    }
    sendAllBlocking(fd, replyHead(kind == "status" ? int(fault->intArg("code", 500)) : 200, 0));
}

// Incoming bytes are read and thrown away, because the client's close shows only as a recv of 0
// after them. There is no time-out, and the closing event follows whichever side ends the wait.
void Upgrades::holdSide(int fd, int stopFd, uint64_t connection)
{
    emit_(connection, "#side-open", {});
    char buffer[1024];
    for (;;) {
        if (!waitReadable(fd, stopFd, -1))
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
    emit_(connection, "#side-close", {});
}

} // namespace devsim
