/*
 * Answers maintenance requests from a handful of counters and page sizes, computing each entry
 * from its index instead of storing it. set() changes these settings, handle() turns a request
 * into a reply body, and backupPlan() copies the backup settings into a list of blocks that
 * serveBackupStream() writes to a socket. The plan is an object of its own, so a running stream
 * does not touch the settings and later changes do not reach it. The log and search cursors belong
 * to the object and not to a connection, so requests share one paging position, which STATE=LAST
 * rewinds.
 */
#include "tools/devsim/Maintenance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace devsim {

namespace {
// Writes the low byte first: 0x4000 at offset 0 becomes 00 40 00 00. The string must already hold
// at + 4 bytes, since indexing does not grow it.
void putU32At(std::string& s, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Search-list kinds served in turn: alarm and motion recordings of channels 1-16,
// timer, manual and system recordings.
uint8_t searchKind(int i)
{
    // The remainder by 5 picks the group and the one by 16 the channel in the low four bits: i = 5
    // gives 0x05 and i = 6 gives 0x16. The sequence repeats after 80 entries.
    switch (i % 5) {
    case 0: return uint8_t(0x00 | (i % 16));
    case 1: return uint8_t(0x10 | (i % 16));
    case 2: return 0x20;
    case 3: return 0x30;
    default: return 0xF0;
    }
}

// Type 8 takes each kind and is also what handle() falls back to. A number without a case matches
// nothing, so its reply is an empty list and not an error.
bool kindMatchesType(uint8_t kind, int type)
{
    switch (type) {
    case 8: return true;
    case 0: return kind <= 0x0F;
    case 1: return kind >= 0x10 && kind <= 0x1F;
    case 3: return kind == 0x30;
    case 15: return kind == 0xF0;
    default: return false;
    }
}

bool sendBytes(int fd, const char* data, size_t size, int stopFd)
{
    while (size > 0) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        // Ten seconds without room in the socket end the transfer. The stop descriptor is looked
        // at even when the socket is writable, so a fast client cannot put off a stop.
        if (::poll(fds, 2, 10000) <= 0 || (fds[1].revents & POLLIN))
            return false;
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE, and
        // MSG_DONTWAIT leaves the waiting to poll, which also watches stopFd.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}
} // namespace

std::string Maintenance::logEntry(int i)
{
    static const uint32_t kEvents[] = {0x1, 0x2, 0x4, 0x100, 0x8, 0x4000, 0x10};
    std::string e(32, '\0');
    putU32At(e, 0, kEvents[i % 7]);
    e[4] = char(24);         // year
    e[5] = char(1 + i % 12); // month
    // Days end at 28, so the date exists in each month.
    e[6] = char(1 + i % 28); // day
    e[7] = char(i % 24);
    e[8] = char(i % 60);
    e[9] = char((i * 7) % 60);
    e[10] = char(i % 17); // channel, 0 = none
    const std::string user = "user" + std::to_string(i % 5);
    // Replaces as many bytes as it inserts, so the entry keeps its 32 bytes and the zeros up to
    // offset 26 pad the name.
    e.replace(11, user.size(), user);
    e[27] = char(i % 2);
    return e;
}

std::string Maintenance::searchEntry(int i)
{
    std::string e(16, '\0');
    // The same function feeds the filter in handle(), so the kind in an entry agrees with the type
    // it was listed under.
    e[7] = char(searchKind(i));
    e[8] = char(24);
    e[9] = char(1 + i % 12);
    e[10] = char(1 + i % 28);
    e[11] = char(i % 24);
    e[12] = char(i % 60);
    e[13] = char((i * 3) % 60);
    return e;
}

// A false result has two meanings: with known false the key belongs to someone else, with known
// true the value was bad and error says why.
bool Maintenance::set(const std::string& key, const std::string& value, std::string& error, bool& known)
{
    known = true;
    // Checks the range before the cast to the field's own type, and leaves the field as it was
    // when the value is bad.
    auto number = [&](auto& out, long long low, long long high) {
        const auto n = parseInteger(value);
        if (!n || *n < low || *n > high) {
            error = key + ": expected " + std::to_string(low) + "-" + std::to_string(high);
            return false;
        }
        out = static_cast<std::remove_reference_t<decltype(out)>>(*n);
        return true;
    };
    if (key == "log-count")
        return number(logCount_, 0, 100000);
    if (key == "log-page")
        return number(logPage_, 0, 4096);
    if (key == "search-count")
        return number(searchCount_, 0, 100000);
    if (key == "search-page")
        return number(searchPage_, 0, 4096);
    if (key == "hdd-bitmap")
        return number(hddBitmap_, 0, (1LL << 62));
    if (key == "backup-size")
        return number(backupSize_, 0, (1LL << 40));
    // The lower bound is 1 because backupPlan() subtracts a block per round; with 0 its loop would
    // never end.
    if (key == "backup-block")
        return number(backupBlock_, 1, 1 << 24);
    if (key == "backup-rate")
        return number(backupRate_, 0, (1LL << 40));
    if (key == "backup-script") {
        // "3:1000,3:500,6,1", "drop", "stall", "none": blocks in order; drop closes the
        // connection, stall holds it without sending until the client closes it.
        std::vector<BackupBlock> script;
        if (value != "none") {
            size_t pos = 0;
            // A missing comma is clamped to the end of the text, and pos then steps past it and
            // ends the loop: in "3:1000,6" pos goes 0, 7, 9. Empty items are skipped, so an empty
            // value clears the script just as "none" does.
            while (pos <= value.size()) {
                const size_t end = std::min(value.find(',', pos), value.size());
                const std::string item = value.substr(pos, end - pos);
                pos = end + 1;
                if (item.empty())
                    continue;
                BackupBlock b;
                if (item == "drop") {
                    b.type = BackupBlock::kDrop;
                } else if (item == "stall") {
                    b.type = BackupBlock::kStall;
                } else {
                    const size_t colon = item.find(':');
                    const auto type = parseInteger(item.substr(0, colon));
                    const auto length =
                        colon == std::string::npos ? std::optional<long long>(0) : parseInteger(item.substr(colon + 1));
                    // Negative types are refused, so a drop or stall can only be asked for by its
                    // word, not as "-1".
                    if (!type || !length || *type < 0 || *length < 0 || *length > (1LL << 31)) {
                        error = key + ": expected type:length,..., drop or stall";
                        return false;
                    }
                    b.type = int(*type);
                    b.length = uint32_t(*length);
                }
                script.push_back(b);
            }
        }
        // Stored only after the last item parsed; a bad item leaves the former script in force.
        backupScript_ = std::move(script);
        return true;
    }
    known = false;
    return false;
}

// An empty string is a reply with an empty body, while nullopt tells the caller that the path is
// not handled here.
std::optional<std::string> Maintenance::handle(const Request& request)
{
    const std::string& path = request.path;
    const std::string state = findParam(request, "STATE").value_or("");
    if (path == "/Getlog.cgi") {
        if (state == "COUNT")
            return "COUNT=" + std::to_string(logCount_) + ";";
        if (state == "LAST")
            logCursor_ = 0;
        else if (state != "PRE")
            return std::string();
        // With 70 entries and pages of 30, LAST returns 30, the next two PRE requests 30 and 10,
        // and a further one an empty body.
        std::string body;
        for (int n = 0; n < logPage_ && logCursor_ < logCount_; ++n)
            body += logEntry(logCursor_++);
        return body;
    }
    if (path == "/ClearLog.cgi") {
        logCount_ = 0;
        logCursor_ = 0;
        return std::string();
    }
    if (path == "/GetSearchList.cgi") {
        if (state == "LAST")
            searchCursor_ = 0;
        const int type = int(parseInteger(findParam(request, "TYPE").value_or("8")).value_or(8));
        std::string entries;
        int matched = 0;
        // Walks from the first entry each time and skips as many matches as were already served.
        // The cursor counts matches, not indexes: for type 3 with pages of 2, LAST serves entries
        // 3 and 8, and the next request skips those two and serves 13 and 18.
        for (int i = 0; i < searchCount_ && int(entries.size() / 16) < searchPage_; ++i) {
            if (!kindMatchesType(searchKind(i), type))
                continue;
            if (matched++ < searchCursor_)
                continue;
            entries += searchEntry(i);
        }
        searchCursor_ += int(entries.size() / 16);
        // The head carries the byte length of the entries in bytes 2 and 3, low byte first: 20
        // entries are 320 bytes, sent as 40 01.
        std::string body(4, '\0');
        body[2] = char(entries.size() & 0xFF);
        body[3] = char((entries.size() >> 8) & 0xFF);
        return body + entries;
    }
    if (path == "/GetDvrHDD.cgi") {
        // Bit n of the bitmap goes to bit n % 8 of byte n / 8, so the default 0x03 sets only the
        // first byte.
        std::string body(33, '\0');
        for (int bit = 0; bit < 62; ++bit)
            if (hddBitmap_ & (1ULL << bit))
                body[size_t(bit / 8)] = char(uint8_t(body[size_t(bit / 8)]) | (1u << (bit % 8)));
        return body;
    }
    return std::nullopt;
}

std::shared_ptr<const BackupPlan> Maintenance::backupPlan() const
{
    auto plan = std::make_shared<BackupPlan>();
    plan->bytesPerSecond = backupRate_;
    if (!backupScript_.empty()) {
        plan->blocks = backupScript_;
        return plan;
    }
    // The last block takes the remainder: 20000 bytes in blocks of 8192 give 8192, 8192 and 3616.
    for (uint64_t left = backupSize_; left > 0;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(left, backupBlock_));
        plan->blocks.push_back({3, n});
        left -= n;
    }
    // Ends a generated plan, and is its only block when the size is 0. A script is served as
    // written and gets no such block added.
    plan->blocks.push_back({1, 0});
    return plan;
}

void serveBackupStream(int fd, int stopFd, const BackupPlan& plan)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Counts payload bytes only and runs on across blocks, so the pattern continues from one block
    // to the next whatever their sizes.
    uint64_t offset = 0;
    std::string buffer;
    for (const BackupBlock& b : plan.blocks) {
        if (b.type == BackupBlock::kStall) {
            // Nothing more is sent; the client's close (or the stop) ends the stall.
            pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLRDHUP, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            return;
        }
        if (b.type < 0)
            return; // the connection drops
        buffer.assign(8, '\0');
        putU32At(buffer, 0, b.length);
        putU32At(buffer, 4, uint32_t(b.type));
        if (b.type == 3) {
            // The pattern repeats every 64 KiB: copy it from one table.
            static const std::string table = [] {
                // payloadByte() keeps only the low 8 bits of its sum, which depend on the low 16
                // bits of the offset, so 65536 entries cover it.
                std::string t(65536, '\0');
                for (size_t i = 0; i < t.size(); ++i)
                    t[i] = char(Maintenance::payloadByte(i));
                return t;
            }();
            buffer.resize(8 + b.length);
            for (uint32_t i = 0; i < b.length;) {
                // A block that crosses the table's end is copied in parts: at offset 65000 a
                // length of 1000 takes 536 bytes, then 464 from the table's start.
                const size_t at = size_t((offset + i) & 0xFFFF);
                const size_t n = std::min<size_t>(table.size() - at, b.length - i);
                std::memcpy(&buffer[8 + i], table.data() + at, n);
                i += uint32_t(n);
            }
            offset += b.length;
        }
        if (!sendBytes(fd, buffer.data(), buffer.size(), stopFd))
            return;
        if (plan.bytesPerSecond > 0) {
            // The due time is counted from the start of the stream, so time lost in a slow send is
            // made up later. At 100000 bytes a second, 8192 bytes are due after 81920
            // microseconds.
            const auto due = start + std::chrono::microseconds(offset * 1000000 / plan.bytesPerSecond);
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
            pollfd stop{stopFd, POLLIN, 0};
            if (wait > 0 && ::poll(&stop, 1, int(wait)) > 0)
                return;
        }
    }
    // The device closes the connection after the stream; give the client time to
    // read the last block before the close.
    ::shutdown(fd, SHUT_WR);
    // Ends at the first input or close from the client, at a stop, or after two seconds.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    ::poll(fds, 2, 2000);
}

} // namespace devsim
