/*
 * Runs the devsim program as a child process and lets a test steer and inspect it. The constructor
 * starts the child and waits until a port file gives the device port and the control port. Each
 * control call opens its own loopback connection, sends one GET and turns the reply into a status,
 * while what the simulator received is read back by parsing its request log. The port file, the
 * log and the captured output share one scratch folder, so the child has to be stopped before that
 * folder goes.
 */
#include "fakes/DevSim.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace testfakes {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStartTimeoutMs = 15000; // generous for sanitizer builds
// How long stop() waits after SIGTERM before it sends SIGKILL.
constexpr int kStopTimeoutMs = 5000;
// Bounds the reading of a whole control reply, not each single read.
constexpr int kControlTimeoutMs = 5000;

std::string lower(std::string_view text)
{
    std::string out(text);
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 0x7F may hold.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A file that is missing or cannot be opened gives an empty string, so callers need no check of
// their own.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string binaryPath()
{
    // An environment variable that is set but empty counts as unset, and the path built in at
    // compile time is used.
    if (const char* dir = std::getenv("CORVEXA_BIN_DIR"); dir && *dir)
        return std::string(dir) + "/devsim";
    return CORVEXA_DEVSIM_PROGRAM;
}

// The simulator writes bytes 0x80-0xFF as \u0080-\u00FF, so Latin-1 gives them back.
std::string bytesOf(const QJsonValue& value)
{
    const QByteArray bytes = value.toString().toLatin1();
    // The explicit size keeps zero bytes inside the value. A value that is no JSON string gives an
    // empty result.
    return std::string(bytes.constData(), size_t(bytes.size()));
}

NameValueList pairsOf(const QJsonValue& value)
{
    NameValueList list;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonArray pair = item.toArray();
        // An item with fewer than two elements does not fail: at() past the end gives an undefined
        // value, which becomes an empty string.
        list.emplace_back(bytesOf(pair.at(0)), bytesOf(pair.at(1)));
    }
    return list;
}

std::string base64Of(const QJsonValue& value)
{
    const QByteArray bytes = QByteArray::fromBase64(value.toString().toLatin1());
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

std::optional<std::string> DevSimRequest::param(std::string_view name) const
{
    // The first match in wire order wins when a name occurs twice. A parameter present without a
    // value gives an empty string, not nullopt.
    for (const auto& [key, value] : params)
        if (key == name)
            return value;
    return std::nullopt;
}

std::optional<std::string> DevSimRequest::header(std::string_view name) const
{
    const std::string wanted = lower(name);
    for (const auto& [key, value] : headers)
        if (lower(key) == wanted)
            return value;
    return std::nullopt;
}

DevSim::DevSim(std::vector<std::string> args)
{
    try {
        folder_ = std::make_unique<ScratchFolder>("devsim");
    } catch (const std::system_error&) {
        // port_ is still 0 here and on the other early returns, so ok() is false and error() holds
        // the reason.
        error_ = "cannot create a temporary folder";
        return;
    }
    dir_ = folder_->path();
    logPath_ = dir_ + "/requests.jsonl";
    const std::string portFile = dir_ + "/port";
    outPath_ = dir_ + "/devsim.out";
    const std::string& outFile = outPath_;

    std::vector<std::string> argv = {binaryPath(), "--port", "0", "--port-file", portFile, "--log", logPath_};
    // The caller's arguments come after the built-in ones.
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers point into the strings of argv, so argv must not change from here until
    // execve.
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    // Everything the child needs is made before the fork: between fork and exec it
    // makes only async-signal-safe calls.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error_ = "cannot create " + outFile;
        return;
    }
    // Taken before the fork so that the child can tell whether its parent is still the process
    // that started it.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The kernel kills the simulator when the thread that started it ends, so a
        // test program that dies without its destructors (a sanitizer's abort) takes
        // it along. A parent that died before this call is not noticed by it: then
        // the simulator is not started at all.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
        // The copies made by dup2 lack the close-on-exec flag, so stdout and stderr survive execve
        // while the original descriptor closes there.
        if (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0)
            ::_exit(127);
        ::execve(cargv[0], cargv.data(), environ);
        ::_exit(127);
    }
    ::close(out);
    if (pid_ < 0) {
        pid_ = -1;
        error_ = "cannot start " + argv[0];
        return;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        // A child that ended early is reaped here. Clearing pid_ keeps stop() from signalling a
        // process id that the system may have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "devsim exited at start: " + readFile(outFile);
            return;
        }
        std::ifstream in(portFile);
        unsigned port = 0, control = 0;
        // Both numbers must be readable. A file that does not exist yet, or holds just the first
        // number, leads to another try after 5 ms.
        if (in >> port >> control) {
            port_ = uint16_t(port);
            controlPort_ = uint16_t(control);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    error_ = "devsim did not start listening in time: " + readFile(outFile);
    // Ends and reaps the child that is still running; the message above has already taken its
    // output.
    stop();
}

DevSim::~DevSim()
{
    // The child goes first, since its log and its output lie in the folder removed next.
    stop();
    folder_.reset();
}

int DevSim::stop()
{
    // Makes a second call harmless: after the first one pid_ is -1, so the destructor may follow
    // an explicit stop().
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    int status = 0;
    bool killed = false;
    // waitpid gives 0 while the child still runs, and reaps it once it has ended, filling status.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    port_ = 0;
    if (killed)
        return 128 + SIGKILL;
    // A child that exits with 3 gives 3; one that dies of SIGTERM (15) gives 128 + 15 = 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file outlives stop(), so the output can still be read until this object is destroyed.
std::string DevSim::output() const { return outPath_.empty() ? std::string() : readFile(outPath_); }

int DevSim::control(const std::string& target, std::string* body)
{
    if (controlPort_ == 0)
        return 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(controlPort_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; otherwise
        // SIGPIPE could end the test program.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            const auto deadline = Clock::now() + std::chrono::milliseconds(kControlTimeoutMs);
            char buffer[4096];
            for (;;) {
                // Recomputed on each round, so a reply that trickles in cannot extend the total
                // wait.
                const int left =
                    int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
                pollfd p{fd, POLLIN, 0};
                if (left <= 0 || ::poll(&p, 1, left) <= 0)
                    break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // 0 means the simulator closed the connection, the normal end of a reply, as
                // Content-Length is not looked at.
                if (n <= 0)
                    break;
                reply.append(buffer, size_t(n));
            }
        }
    }
    ::close(fd);
    const size_t headerEnd = reply.find("\r\n\r\n");
    // A reply cut off inside its header counts as a failure, and body is left untouched.
    if (!reply.starts_with("HTTP/1.1 ") || headerEnd == std::string::npos)
        return 0;
    if (body)
        *body = reply.substr(headerEnd + 4);
    // "HTTP/1.1 " has 9 characters, so for "HTTP/1.1 200 OK" atoi starts at "200" and stops at the
    // space.
    return std::atoi(reply.c_str() + 9);
}

bool DevSim::set(const std::string& key, const std::string& value)
{
    // Key and value go into the query unescaped, so they must not contain a space, '&' or '#'. The
    // same holds for the texts passed to setFault().
    return control("/set?" + key + "=" + value) == 200;
}

int DevSim::setFault(const std::string& kind, const std::string& path, int count, const NameValueList& args)
{
    std::string target = "/fault?kind=" + kind + "&count=" + std::to_string(count);
    if (!path.empty())
        target += "&path=" + path;
    for (const auto& [key, value] : args)
        target += "&" + key + "=" + value;
    std::string body;
    if (control(target, &body) != 200 || !body.starts_with("id="))
        return -1;
    // Skips the 3 characters of "id=": a body of "id=7" gives 7.
    return std::atoi(body.c_str() + 3);
}

bool DevSim::clearFaults() { return control("/clearfaults") == 200; }

bool DevSim::setSection(const std::string& option, const std::string& bytes)
{
    // Base64 carries arbitrary bytes, zero bytes and line breaks included, inside the request
    // line.
    const QByteArray b64 = QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64();
    return control("/section?name=" + option + "&b64=" + b64.toStdString()) == 200;
}

bool DevSim::setReply(const std::string& path, int status, const std::string& body)
{
    const QByteArray b64 = QByteArray(body.data(), qsizetype(body.size())).toBase64();
    return control("/reply?path=" + path + "&status=" + std::to_string(status) + "&b64=" + b64.toStdString()) == 200;
}

bool DevSim::clearReply(const std::string& path) { return control("/reply?path=" + path + "&clear=1") == 200; }

std::string DevSim::state()
{
    std::string body;
    control("/state", &body);
    // Stays empty when the request failed, which stateValue() then reports as -1.
    return body;
}

long long DevSim::stateValue(const std::string& key)
{
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(state())).object();
    const QJsonValue value = object.value(QString::fromStdString(key));
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    // Fractions are cut off. A missing key, a text value or a state that does not parse gives -1.
    return value.isDouble() ? static_cast<long long>(value.toDouble()) : -1;
}

std::vector<DevSimRequest> DevSim::requests() const
{
    std::vector<DevSimRequest> list;
    std::istringstream lines(readFile(logPath_));
    std::string line;
    // Only whole lines: the simulator may be writing the next one right now.
    while (std::getline(lines, line) && !lines.eof()) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // A line that is not a JSON object parses to an empty one and is skipped.
        if (o.isEmpty())
            continue;
        DevSimRequest r;
        // JSON numbers arrive as doubles, exact for whole numbers up to 2^53.
        r.sequence = uint64_t(o.value("seq").toDouble());
        r.connection = uint64_t(o.value("conn").toDouble());
        r.method = bytesOf(o.value("method"));
        r.target = bytesOf(o.value("target"));
        r.path = bytesOf(o.value("path"));
        r.version = bytesOf(o.value("version"));
        r.params = pairsOf(o.value("params"));
        r.headers = pairsOf(o.value("headers"));
        r.body = base64Of(o.value("body_b64"));
        r.raw = base64Of(o.value("raw_b64"));
        r.fault = bytesOf(o.value("fault"));
        r.complete = o.value("complete").toBool();
        list.push_back(std::move(r));
    }
    return list;
}

std::vector<DevSimRequest> DevSim::requests(const std::string& path) const
{
    std::vector<DevSimRequest> list;
    for (auto& r : requests())
        if (r.path == path)
            list.push_back(std::move(r));
    return list;
}

bool DevSim::waitForRequests(size_t count, const std::string& path, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Reads the whole log again on each round. The check precedes the time-out test, so even a
        // timeoutMs of 0 looks once.
        if ((path.empty() ? requests() : requests(path)).size() >= count)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testfakes
