/*
 * Serves the simulated device on one loopback port and its control interface on another, with one
 * thread and one request per connection. After listen() has succeeded, run() accepts sockets and
 * startConnection() gives each to a thread, which reads the request, asks the Device for a reply
 * and for a fault to play, and writes the result or streams frames. reap() joins finished threads
 * and closes their sockets. The waits here also poll the stop pipe, so one byte in it ends them
 * together. RequestLog takes one JSON line per request from the threads, under its own mutex.
 */
#include "tools/devsim/Server.h"

#include "tools/devsim/CameraControl.h"
#include "tools/devsim/Frames.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

namespace devsim {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds of what a request may bring: the client's requests are a few hundred
// bytes of header and at most a firmware piece of body.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// Also the frame size limit in runStream() when the stream is not in format A.
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;
// Applies to each wait for more bytes, not to the request as a whole, so a slow client that keeps
// sending is not cut off.
constexpr int kRequestIdleMs = 30000;
// Format A carries the frame length in 16 bits.
constexpr size_t kFormatALimit = 0xFFFF - 128;

// Stop also stands for a failing poll, so callers give up in both cases.
enum class Wait { Ready, Timeout, Stop };

// Waits for fd to become readable (events POLLIN) or writable (POLLOUT), the stop
// pipe, or the time-out (negative: none).
Wait waitFor(int fd, short events, int stopFd, int timeoutMs)
{
    // The stop pipe comes first so that it can be polled alone: with a negative fd only one entry
    // is passed, and the wait becomes a sleep that a stop can end.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, events, 0}};
    const int count = fd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = ::poll(fds, nfds_t(count), timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return Wait::Stop;
        // Looked at before the time-out and the socket, so a stop wins when several things happen
        // at once.
        if (fds[0].revents)
            return Wait::Stop;
        if (rc == 0)
            return Wait::Timeout;
        // Ready also covers a hang-up or an error on fd; the caller's next send or receive reports
        // it.
        return Wait::Ready;
    }
}

// Sleeps, waking early on a stop; false when stopped.
bool pause(int stopFd, int ms) { return ms <= 0 || waitFor(-1, 0, stopFd, ms) == Wait::Timeout; }

// Tries to send first and polls only when the socket buffer is full. That wait has no time-out: a
// client that stops reading holds the thread until it closes or the server stops.
bool sendAll(int fd, std::string_view data, int stopFd)
{
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data.remove_prefix(size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(fd, POLLOUT, stopFd, -1) != Wait::Ready)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

// Waits until the peer closes (or sends something, which is read and dropped),
// the stop pipe fires, or the time-out passes (0: no time-out). True when the
// connection is still open afterwards.
bool holdOpen(int fd, int stopFd, int timeoutMs)
{
    // The deadline is fixed once, so input that is read and dropped does not prolong the hold.
    // Without a time-out it is not used.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs > 0) {
            left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0)
                return true;
        }
        const Wait w = waitFor(fd, POLLIN, stopFd, left);
        if (w == Wait::Stop)
            return false;
        if (w == Wait::Timeout)
            return true;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A receive of 0 bytes means the peer has closed; EAGAIN and EINTR only mean there is
        // nothing to read now, and the wait goes on.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
    }
}

// Closed can come with a partly filled request, which serveDevice() still logs. Stop also covers
// the idle time-out, so a silent client is closed without an answer.
enum class ReadResult { Complete, Closed, Stop, Malformed };

// Reads one request: header up to the empty line, then the body that
// Content-Length announces. Whatever arrived is kept in request.raw.
ReadResult readRequest(int fd, int stopFd, Request& request)
{
    std::string& raw = request.raw;
    size_t headerEnd = std::string::npos;
    size_t separator = 0;
    char buffer[4096];
    while (headerEnd == std::string::npos) {
        if (waitFor(fd, POLLIN, stopFd, kRequestIdleMs) != Wait::Ready)
            return ReadResult::Stop;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return ReadResult::Closed;
        raw.append(buffer, size_t(n));
        // Searches all that has arrived and not just the last piece, since the empty line may be
        // split between two receives. Bare line feeds are accepted as well.
        if (const size_t crlf = raw.find("\r\n\r\n"); crlf != std::string::npos) {
            headerEnd = crlf;
            separator = 4;
        } else if (const size_t lf = raw.find("\n\n"); lf != std::string::npos) {
            headerEnd = lf;
            separator = 2;
        } else if (raw.size() > kMaxHeaderBytes) {
            return ReadResult::Malformed;
        }
    }
    if (!parseRequestHead(std::string_view(raw).substr(0, headerEnd), request))
        return ReadResult::Malformed;
    size_t bodyLength = 0;
    if (const auto length = findHeader(request, "Content-Length")) {
        const auto n = parseInteger(*length);
        // The sign is tested before the cast, as a negative length would turn into a huge unsigned
        // one.
        if (!n || *n < 0 || size_t(*n) > kMaxBodyBytes)
            return ReadResult::Malformed;
        bodyLength = size_t(*n);
    }
    // With the header ending at 120 and CRLF line ends the body starts at 124; a Content-Length of
    // 10 then reads on until raw holds 134 bytes.
    const size_t bodyStart = headerEnd + separator;
    while (raw.size() < bodyStart + bodyLength) {
        if (waitFor(fd, POLLIN, stopFd, kRequestIdleMs) != Wait::Ready)
            return ReadResult::Stop;
        // Never asks for more than the announced rest, so surplus bytes can only have come in with
        // the header.
        const size_t want = std::min(sizeof buffer, bodyStart + bodyLength - raw.size());
        const ssize_t n = ::recv(fd, buffer, want, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            // Keeps the part of the body that arrived and leaves complete unset, by which
            // serveDevice() tells that the client went away.
            request.body = raw.substr(bodyStart);
            return ReadResult::Closed;
        }
        raw.append(buffer, size_t(n));
    }
    // Bytes beyond the announced body are not part of this request.
    request.extra = raw.substr(bodyStart + bodyLength);
    // Cut only after the surplus was copied to extra; the other order would lose it.
    raw.resize(bodyStart + bodyLength);
    request.body = raw.substr(bodyStart, bodyLength);
    request.complete = true;
    return ReadResult::Complete;
}

// Sets the caller's variable to -1, so a second call does nothing and cannot close a number that
// was handed out again.
void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

// ---------------------------------------------------------------------------

RequestLog::~RequestLog()
{
    if (file_)
        std::fclose(file_);
}

bool RequestLog::open(const std::string& path, std::string& error)
{
    // Appends, so lines from earlier runs stay in the file.
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = "cannot open log " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void RequestLog::write(uint64_t connection, uint64_t sequence, const Request& request, const std::string& fault)
{
    // Held from building the line to flushing it, so lines from different connection threads do
    // not mix.
    std::lock_guard lock(mutex_);
    if (!file_)
        return;
    std::string line = "{\"seq\":" + std::to_string(sequence) + ",\"conn\":" + std::to_string(connection);
    line += ",\"method\":" + jsonString(request.method);
    line += ",\"target\":" + jsonString(request.target);
    line += ",\"path\":" + jsonString(request.path);
    line += ",\"version\":" + jsonString(request.version);
    line += ",\"params\":[";
    for (size_t i = 0; i < request.params.size(); ++i)
        line +=
            (i ? ",[" : "[") + jsonString(request.params[i].first) + "," + jsonString(request.params[i].second) + "]";
    line += "],\"headers\":[";
    for (size_t i = 0; i < request.headers.size(); ++i)
        line +=
            (i ? ",[" : "[") + jsonString(request.headers[i].first) + "," + jsonString(request.headers[i].second) + "]";
    line += "],\"body_b64\":\"" + base64Encode(request.body) + "\"";
    // Base64 carries any byte unchanged, so the exact request can be restored from the log.
    line += ",\"raw_b64\":\"" + base64Encode(request.raw) + "\"";
    line += ",\"raw\":" + jsonString(request.raw);
    line += std::string(",\"complete\":") + (request.complete ? "true" : "false");
    // Inserted without quoting, so rs485LogItem() has to return finished JSON; an empty string
    // leaves the field out.
    if (const std::string rs485 = rs485LogItem(request); !rs485.empty())
        line += ",\"rs485\":" + rs485;
    if (!fault.empty())
        line += ",\"fault\":" + jsonString(fault);
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed per line, so a reader can follow the log while the server runs.
    std::fflush(file_);
}

void RequestLog::writeEvent(uint64_t connection, uint64_t sequence, const std::string& path,
                            const NameValueList& fields)
{
    // Dresses the event as a request so that it gets the same line layout; method, headers, body
    // and raw stay empty.
    Request event;
    event.path = path;
    event.target = path;
    event.params = fields;
    event.complete = true;
    write(connection, sequence, event, {});
}

// ---------------------------------------------------------------------------

StopPipe::StopPipe()
{
    // Non-blocking, so trigger() cannot hang on a full pipe. After a failure -1 marks both ends as
    // absent, which closeFd() skips.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        fds_[0] = fds_[1] = -1;
}

StopPipe::~StopPipe()
{
    closeFd(fds_[0]);
    closeFd(fds_[1]);
}

void StopPipe::trigger() const
{
    const char byte = 1;
    // The result can be ignored: if the pipe is full, it is readable already. waitFor() polls but
    // does not read the byte, so later waits see the stop too.
    [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1);
}

bool StopPipe::triggered() const { return waitFor(-1, 0, fds_[0], 0) == Wait::Stop; }

// ---------------------------------------------------------------------------

Server::Server(Device& device, RequestLog& log, const StopPipe& stop)
    : device_(device), log_(log), stop_(stop),
      upgrades_([this](uint64_t connection, const std::string& path, const NameValueList& fields) {
          // Events draw from the same counter as requests, so both fit into one sequence in the
          // log.
          log_.writeEvent(connection, nextSequence_++, path, fields);
      })
{}

Server::~Server()
{
    // The threads use this object, so they are joined before its members go away.
    reap(true);
    closeFd(listenFd_);
    closeFd(controlFd_);
}

namespace {

int listenOn(const std::string& bindAddress, uint16_t port, uint16_t& boundPort, std::string& error)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    if (bindAddress == "127.0.0.1") {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else if (bindAddress == "::1") {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        in6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        error = "the simulator binds only 127.0.0.1 or ::1";
        return -1;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
        // The message is built before the close, which could overwrite errno.
        error = "cannot listen on " + bindAddress + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    // Asks the socket for its real port, since with port 0 the system picks one.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    boundPort = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
                                        : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    return fd;
}

} // namespace

bool Server::listen(const std::string& bindAddress, uint16_t port, uint16_t controlPort, std::string& error)
{
    listenFd_ = listenOn(bindAddress, port, port_, error);
    if (listenFd_ < 0)
        return false;
    // If this fails, the first socket stays open until the destructor closes it.
    controlFd_ = listenOn(bindAddress, controlPort, controlPort_, error);
    return controlFd_ >= 0;
}

void Server::run()
{
    for (;;) {
        pollfd fds[3] = {{stop_.readFd(), POLLIN, 0}, {listenFd_, POLLIN, 0}, {controlFd_, POLLIN, 0}};
        // The 200 ms limit lets the loop reach reap() when no new connection comes in. An
        // interrupted poll leaves revents at 0 and passes through harmlessly.
        const int rc = ::poll(fds, 3, 200);
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        for (int i = 1; i < 3; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                startConnection(fd, i == 2);
        }
        reap(false);
    }
    reap(true);
}

void Server::startConnection(int fd, bool control)
{
    // Sends small writes at once; otherwise the pieces of a split reply or header could be merged
    // on the way.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // Stays valid after the move below: the list holds pointers, and reap() destroys a Connection
    // only after joining its thread.
    Connection* raw = connection.get();
    const uint64_t id = nextConnection_++;
    {
        std::lock_guard lock(connectionsMutex_);
        connections_.push_back(std::move(connection));
    }
    raw->thread = std::thread([this, raw, fd, id, control] {
        if (control)
            serveControl(fd);
        else
            serveDevice(fd, id);
        // The fd stays open until the thread is reaped, so a stop never shuts
        // down a descriptor number that was reused meanwhile.
        ::shutdown(fd, SHUT_RDWR);
        // Set last, because reap() takes it as leave to join the thread and close the descriptor.
        raw->done = true;
    });
}

void Server::reap(bool all)
{
    // Entries are moved here under the lock and joined after it is released, so the mutex is not
    // held while waiting for a thread.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                if (all && !(*it)->done)
                    ::shutdown((*it)->fd, SHUT_RDWR); // ends a blocked send or receive
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& connection : finished) {
        if (connection->thread.joinable())
            connection->thread.join();
        ::close(connection->fd);
    }
}

void Server::serveControl(int fd)
{
    Request request;
    // Anything but a complete request is closed without an answer. Control requests are not
    // written to the request log.
    if (readRequest(fd, stop_.readFd(), request) != ReadResult::Complete)
        return;
    int status = 200;
    const std::string body = device_.control(request, status);
    sendAll(fd, replyHead(status, body.size()) + body, stop_.readFd());
}

void Server::serveDevice(int fd, uint64_t connection)
{
    const int stopFd = stop_.readFd();
    // Asked with an empty path, since no request has been read yet.
    if (device_.takeRequestFault({}, true))
        return; // refused: closed before anything is read

    Request request;
    const ReadResult result = readRequest(fd, stopFd, request);
    // A connection that closes without sending a byte leaves no log line.
    if (result == ReadResult::Stop || (result == ReadResult::Closed && request.raw.empty()))
        return;
    if (result == ReadResult::Malformed) {
        const std::string body = "malformed request\n";
        sendAll(fd, replyHead(400, body.size()) + body, stopFd);
        return;
    }
    device_.noteRequest();
    const std::optional<Fault> fault = request.complete ? device_.takeRequestFault(request.path, false) : std::nullopt;
    // Logged before any reply, so the line is there even when the fault suppresses the answer.
    log_.write(connection, nextSequence_++, request, fault ? fault->kind : std::string());
    if (!request.complete)
        return; // the client went away inside its body

    // Unlike the refusal at the top, this one closes after the request was read and logged.
    if (fault && fault->kind == "refuse")
        return;
    // Firmware uploads: a chunked piece dropped with a reset once it was read, the
    // streaming unit and the held side connection.
    if (fault && fault->kind == "upload-drop" && request.path == "/UpgradeFW.cgi") {
        resetConnection(fd);
        return;
    }
    if (request.path == "/UpgradeFW2.cgi") {
        upgrades_.streamUnit(fd, stopFd, connection, request, fault);
        return;
    }
    if (Upgrades::isSideRequest(request)) {
        upgrades_.holdSide(fd, stopFd, connection);
        return;
    }
    if (fault && fault->kind == "stall-reply") {
        // With ms above 0 the reply follows after that time. With 0 the hold ends only by the
        // client's close or a stop, and no reply is sent.
        if (!holdOpen(fd, stopFd, int(fault->intArg("ms", 0))) || fault->intArg("ms", 0) <= 0)
            return;
    }

    Reply reply = device_.handle(request);
    // handle() has already run, so its effects on the device remain and only the answer is
    // replaced. The stream and backup are cleared so that the status is what gets sent.
    if (fault && fault->kind == "status") {
        reply.status = int(fault->intArg("code", 500));
        reply.body = fault->body();
        reply.stream = false;
        reply.backup.reset();
    }
    if (reply.backup) {
        // The backup stream, like the live stream, starts at the first byte.
        serveBackupStream(fd, stopFd, *reply.backup);
        return;
    }
    // A piece answered with another status, for instance through a status fault, is not passed on
    // as received.
    if (request.path == "/UpgradeFW.cgi" && reply.status == 200)
        upgrades_.chunkedPiece(connection, request);
    if (reply.stream) {
        // The stream has no status line or headers: frames from the first byte on.
        runStream(fd);
        return;
    }

    const std::string kind = fault ? fault->kind : std::string();
    if (kind == "split-reply") {
        const std::string head = replyHead(reply.status, reply.body.size());
        // At least 1, or the loop would not advance. A head of 12 bytes in chunks of 5 goes out as
        // 5, 5 and 2; the body follows in one piece.
        const size_t chunk = size_t(std::max(1LL, fault->intArg("chunk", 5)));
        const int delay = int(fault->intArg("delay", 20));
        for (size_t pos = 0; pos < head.size(); pos += chunk) {
            if (!sendAll(fd, std::string_view(head).substr(pos, chunk), stopFd) || !pause(stopFd, delay))
                return;
        }
        sendAll(fd, reply.body, stopFd);
    } else if (kind == "no-length") {
        sendAll(fd, replyHead(reply.status, 0, false) + reply.body, stopFd);
    } else if (kind == "short-body") {
        // Half the body by default, clamped to its size: of 100 bytes 50 are sent, and a setting
        // of 500 sends all 100.
        const size_t sent =
            size_t(std::clamp<long long>(fault->intArg("send", static_cast<long long>(reply.body.size()) / 2), 0,
                                         static_cast<long long>(reply.body.size())));
        // Announces the whole body, sends part of it, then closes.
        sendAll(fd, replyHead(reply.status, reply.body.size()) + reply.body.substr(0, sent), stopFd);
    } else {
        sendAll(fd, replyHead(reply.status, reply.body.size()) + reply.body, stopFd);
    }
}

void Server::runStream(int fd)
{
    const int stopFd = stop_.readFd();
    // Read once, so the header format stays the same for the whole connection, while frameSetup()
    // is asked again for each frame.
    const StreamSetup setup = device_.streamSetup();
    // Paired with noteStreamClosed() after the loop, so the loop must be left by break and not by
    // return.
    device_.noteStreamOpened();
    PatternEncoder encoder;
    const auto start = Clock::now();
    auto next = start;
    bool warnedTooLarge = false;

    for (uint64_t index = 0;; ++index) {
        const FrameSetup frame = device_.frameSetup(index);
        const std::optional<Fault> fault = device_.takeFrameFault(index);
        const std::string kind = fault ? fault->kind : std::string();
        const size_t limit = setup.formatA ? kFormatALimit : kMaxBodyBytes;

        std::string jpeg;
        if (kind == "frame-not-jpeg") {
            // Bytes that do not begin FF D8: the client has to find the next frame.
            const size_t length = size_t(std::max(16LL, fault->intArg("length", 2000)));
            for (size_t i = 0; i < length; ++i)
                jpeg += char("NOT-A-JPEG-"[i % 11]);
        } else if (kind == "frame-app0") {
            jpeg = encoder.encodeWithApp0(frame.width, frame.height, frame.quality, index, frame.fields.view);
        } else if (frame.files && !frame.files->empty()) {
            // Serves the files in turn: with three files, frame 7 is the one at position 1.
            jpeg = (*frame.files)[index % frame.files->size()];
        } else {
            jpeg = encoder.encode(frame.width, frame.height, frame.quality, index, frame.fields.view,
                                  frame.fields.videoLoss, limit, frame.grey);
        }
        // Keeps the frame rate; false when the stream is to end.
        auto paceNext = [&] {
            if (frame.fps <= 0)
                return !stop_.triggered();
            // Steps from the last due time and not from now, so small delays do not add up. At 25
            // frames a second the step is 40000 microseconds.
            next += std::chrono::microseconds(1000000 / frame.fps);
            const auto now = Clock::now();
            if (next < now - std::chrono::seconds(1))
                next = now; // fell far behind (a stall): do not burst to catch up
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
            // Waits on the client's socket as well, so a close is noticed between frames.
            return ms <= 0 || holdOpen(fd, stopFd, ms);
        };
        // Tested before the oversize fault pads the picture, so a frame made too long on purpose
        // is not skipped. A skipped frame still uses up its index.
        if (jpeg.size() > limit) {
            if (!warnedTooLarge)
                std::cerr << "devsim: skipping frames longer than " << limit << " bytes in format A\n";
            warnedTooLarge = true;
            if (!paceNext() || !pause(stopFd, 10)) // at most 100 skips a second
                break;
            continue;
        }

        HeaderWrite write;
        write.jpegLength = uint32_t(jpeg.size());
        // Counts in steps of 5 ms from the start of the stream: after one second the value is 200.
        write.timeStamp =
            uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 5);
        write.lengthIncludesHeader = setup.lengthIncludesHeader;
        if (kind == "frame-version2")
            write.version = 2;
        if (kind == "frame-oversize") {
            if (setup.formatA) {
                // 16 bits cannot exceed a slot; on the 650C a length below the
                // header length wraps round on the client instead.
                write.lengthField = setup.lengthIncludesHeader ? 0u : 0xFFFFu;
                // Pads or cuts the picture to 65535 bytes, so that the length field matches what
                // is sent.
                if (!setup.lengthIncludesHeader)
                    jpeg.resize(0xFFFF, '\0');
            } else {
                const size_t length = size_t(std::max(102401LL, fault->intArg("length", 150000)));
                jpeg.resize(length, '\0');
                write.jpegLength = uint32_t(length);
            }
        }
        const std::string header =
            setup.formatA ? writeHeaderA(frame.fields, write) : writeHeaderB(frame.fields, write);

        // The header is already built, so its time stamp dates from before the stall. As with
        // stall-reply, a time of 0 ends the stream instead of resuming it.
        if (kind == "frame-stall") {
            const int ms = int(fault->intArg("ms", 0));
            if (!holdOpen(fd, stopFd, ms) || ms <= 0)
                break;
        }
        bool ok = true;
        if (kind == "frame-close") {
            // The header announces the whole picture, but only this part follows before the close.
            // The frame is not counted as sent.
            const size_t keep =
                size_t(std::clamp<long long>(fault->intArg("keep", static_cast<long long>(jpeg.size()) / 2), 0,
                                             static_cast<long long>(jpeg.size())));
            sendAll(fd, header + jpeg.substr(0, keep), stopFd);
            break;
        } else if (kind == "frame-split-header") {
            // Kept between 1 and one less than the header's size, so both parts hold at least one
            // byte.
            const size_t at =
                size_t(std::clamp<long long>(fault->intArg("at", 3), 1, static_cast<long long>(header.size()) - 1));
            ok = sendAll(fd, std::string_view(header).substr(0, at), stopFd)
                && pause(stopFd, int(fault->intArg("delay", 50)))
                && sendAll(fd, std::string_view(header).substr(at), stopFd) && sendAll(fd, jpeg, stopFd);
        } else {
            // Header and picture in one write, as the device does: the client
            // expects a receive to hold the whole header.
            ok = sendAll(fd, header + jpeg, stopFd);
        }
        if (!ok)
            break;
        device_.noteFrameSent();
        if (!paceNext())
            break;
    }
    device_.noteStreamClosed();
}

} // namespace devsim
