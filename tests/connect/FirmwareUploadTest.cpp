// The four upload methods against the device simulator, checked in the simulator's
// log: every unit's bytes (size and SHA-256), its keys or header, the side
// connection around the upload, the reports to the dialog, the cancel request, and
// the failure paths (refused piece, a piece or unit without an answer, dropped unit
// connection, side connection refused, stop in the middle).

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <algorithm>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "connect/model/FirmwareUpload.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/Timing.h"
#include "core/WindowMessages.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/DevSim.h"
#include "platform/Bytes.h"
#include "tests/fakes/KernelRecord.h"

using namespace connection;
using testfakes::DevSim;
using testfakes::DevSimRequest;

namespace {

constexpr const char* kCookie = "3F2A9C0D5B7E41A8";

// What the thread reported, as text: "DISABLE", "ENABLE", "END", "msg 4048",
// "hide" (progress bar hidden); percents apart.
class RecordingEvents final : public UploadEvents {
public:
    void post(uint32_t message) override
    {
        std::lock_guard lock(mutex_);
        const char* name = message == core::WM_UPGRADE_ENABLE ? "ENABLE"
            : message == core::WM_UPGRADE_DISABLE             ? "DISABLE"
            : message == core::WM_UPGRADE_END                 ? "END"
                                                              : "?";
        log_.push_back(name);
    }
    void progress(int percent, bool visible) override
    {
        std::lock_guard lock(mutex_);
        if (!visible)
            log_.push_back("hide");
        percents_.push_back(percent);
    }
    void showMessage(uint32_t id, platform::Event&) override
    {
        std::lock_guard lock(mutex_);
        log_.push_back("msg " + std::to_string(id));
    }
    std::vector<std::string> log() const
    {
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::vector<int> percents() const
    {
        std::lock_guard lock(mutex_);
        return percents_;
    }
    // The log without the DISABLE posts (their count depends on the method).
    std::vector<std::string> ending() const
    {
        std::vector<std::string> out;
        for (const auto& s : log())
            if (s != "DISABLE")
                out.push_back(s);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    std::vector<int> percents_;
};

std::string sha256(const uint8_t* data, size_t size)
{
    return QCryptographicHash::hash(QByteArrayView(data, qsizetype(size)), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::vector<uint8_t> pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

// Folder rows 0 (two full pieces), 1 (a piece and one byte), 5 (exactly one piece)
// and 18 (the last unit).
FirmwareUploadJob folderJob(UploadMethod method)
{
    FirmwareUploadJob job;
    job.method = method;
    const std::pair<uint32_t, size_t> rows[] = {{0, 1800}, {1, 901}, {5, 900}, {18, 1000}};
    for (const auto& [row, size] : rows) {
        auto bytes = std::make_shared<std::vector<uint8_t>>(pattern(size, row + 1));
        job.units.push_back({row, 0, bytes->data(), uint32_t(size)});
        job.total += size;
        job.storage.push_back(bytes);
    }
    return job;
}

// An image of a kernel (three pieces, one without keys), a boot part of exactly one
// piece, and the web pages last.
FirmwareUploadJob imageJob(UploadMethod method, const std::vector<std::pair<uint8_t, uint32_t>>& parts)
{
    auto image = std::make_shared<std::vector<uint8_t>>();
    uint32_t seed = 7;
    for (const auto& [type, length] : parts) {
        const size_t at = image->size();
        image->resize(at + 4);
        platform::bytes::putU32(image->data() + at, type | (length << 4));
        const auto data = pattern(length, seed++);
        image->insert(image->end(), data.begin(), data.end());
    }
    std::vector<FirmwareImagePart> parsed;
    EXPECT_EQ(ParseFirmwareImage(*image, parsed), ImageParseResult::Ok);
    return MakeImageJob(method, image, parsed);
}

const std::vector<std::pair<uint8_t, uint32_t>> kImageParts = {{1, 2000}, {0, 900}, {4, 1301}};

class UploadTest : public ::testing::Test {
protected:
    UploadTest() : env(0.1)
    {
        core::InitKernelObject();
        testfakes::kernelObject().m_Settings.SettingsLoad();
        core::g_szCookie.set(kCookie);
    }
    ~UploadTest() override { core::g_szCookie.clear(); }

    void startSim(const std::string& model, const std::string& firmware)
    {
        sim = std::make_unique<DevSim>(
            std::vector<std::string>{"--model", model, "--firmware", firmware, "--require-cookie", "1", "--fps", "5"});
        ASSERT_TRUE(sim->ok()) << sim->error();
        testfakes::kernelObject().m_Settings.m_strServerName.set("127.0.0.1");
        testfakes::kernelObject().m_Settings.m_wWebPort.store(sim->port());
    }

    void fillAddress(FirmwareUploadJob& job, uint16_t port = 0)
    {
        job.server = "127.0.0.1";
        job.port = port ? port : sim->port();
        job.cookie = kCookie;
        job.hostHeader = "127.0.0.1";
    }

    // Runs the job to its end (the thread returns).
    void run(FirmwareUploadJob job)
    {
        ASSERT_TRUE(uploader.start(std::move(job), events));
        ASSERT_TRUE(uploader.waitFinished(30000)) << "upload thread did not end";
        uploader.stop();
    }

    // The side connection was accepted before the first upload connection (connection
    // numbers count accepts) and closed after the last unit was logged.
    void expectSideAround(const std::vector<DevSimRequest>& uploads)
    {
        ASSERT_TRUE(sim->waitForRequests(1, "#side-close"));
        const auto open = sim->requests("#side-open");
        const auto close = sim->requests("#side-close");
        ASSERT_EQ(open.size(), 1u);
        ASSERT_EQ(close.size(), 1u);
        const auto side = sim->requests("/Getvideo.cgi");
        ASSERT_EQ(side.size(), 1u);
        EXPECT_EQ(side[0].param("Cookie").value_or(""), kCookie);
        EXPECT_EQ(side[0].param("Fake").value_or(""), "1");
        ASSERT_FALSE(uploads.empty());
        for (const auto& r : uploads) {
            EXPECT_LT(open[0].connection, r.connection);
            EXPECT_GT(close[0].sequence, r.sequence);
        }
        for (const auto& u : sim->requests("#unit"))
            EXPECT_GT(close[0].sequence, u.sequence);
    }

    CoreTestEnvironment env;
    std::unique_ptr<DevSim> sim;
    std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
    FirmwareUploader uploader;
};

struct UploadMethodCase {
    const char* name;
    const char* model;
    const char* firmware;
    UploadMethod method;
};

class UploadByModel : public UploadTest, public ::testing::WithParamInterface<UploadMethodCase> {};

TEST_P(UploadByModel, DeliversEveryByteAndCancelsWithTheMethodsRequest)
{
    const UploadMethodCase& c = GetParam();
    startSim(c.model, c.firmware);
    ASSERT_EQ(ChooseUploadMethod(c.model, c.firmware), c.method);
    FirmwareUploadJob job = IsFolderMethod(c.method) ? folderJob(c.method) : imageJob(c.method, kImageParts);
    fillAddress(job);
    const FirmwareUploadJob expected = job;
    run(std::move(job));

    EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4048", "hide", "ENABLE", "END"}));
    const auto log = events->log();
    const long disables = std::count(log.begin(), log.end(), std::string("DISABLE"));
    EXPECT_EQ(disables, IsFolderMethod(c.method) ? 1 : long(expected.units.size()));
    const auto percents = events->percents();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end() - 1));
    EXPECT_EQ(percents.end()[-2], IsFolderMethod(c.method) ? 100 : 99); // image total counts the headers

    const bool folder = IsFolderMethod(c.method);
    const bool stream = IsStreamMethod(c.method);
    ASSERT_TRUE(sim->waitForRequests(expected.units.size(), "#unit"));
    const auto units = sim->requests("#unit");
    ASSERT_EQ(units.size(), expected.units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const UploadUnit& u = expected.units[i];
        const bool last = i + 1 == units.size();
        std::string type;
        if (folder)
            type = std::to_string(u.folderType);
        else if (stream)
            type = std::to_string(StreamPartTypeValue(u.partType));
        else
            type = u.size > kChunkedPieceSize ? std::string(ChunkedPartTypeName(u.partType)) : "";
        SCOPED_TRACE("unit " + std::to_string(i));
        EXPECT_EQ(units[i].param("method").value_or(""), stream ? "stream" : "chunked");
        EXPECT_EQ(units[i].param("type").value_or("?"), type);
        EXPECT_EQ(units[i].param("filesize").value_or(""), std::to_string(u.size));
        EXPECT_EQ(units[i].param("received").value_or(""), std::to_string(u.size));
        EXPECT_EQ(units[i].param("sha256").value_or(""), sha256(u.data, u.size));
        // A unit of one chunked piece carries neither Finished nor Reboot.
        const bool keysOfLast = stream || u.size > kChunkedPieceSize;
        EXPECT_EQ(units[i].param("reboot").value_or(""), last && keysOfLast ? "1" : "0");
        if (!stream) {
            EXPECT_EQ(units[i].param("finished").value_or(""), u.size > kChunkedPieceSize ? "1" : "0");
        }
    }

    if (stream) {
        const auto requests = sim->requests("/UpgradeFW2.cgi");
        ASSERT_EQ(requests.size(), expected.units.size());
        std::vector<uint64_t> connections;
        for (size_t i = 0; i < requests.size(); ++i) {
            const DevSimRequest& r = requests[i];
            EXPECT_FALSE(r.header("Content-Length").has_value());
            ASSERT_GE(r.params.size(), 3u);
            EXPECT_EQ(r.params[0], (std::pair<std::string, std::string>{"Cookie", kCookie}));
            EXPECT_EQ(r.params[1].first, "FILESIZE");
            EXPECT_EQ(r.params[1].second, std::to_string(expected.units[i].size));
            EXPECT_EQ(r.params[2].first, "Type");
            EXPECT_EQ(r.param("REBOOT").has_value(), i + 1 == requests.size());
            connections.push_back(r.connection);
        }
        std::sort(connections.begin(), connections.end());
        EXPECT_EQ(std::unique(connections.begin(), connections.end()), connections.end()) << "one connection per unit";
        expectSideAround(requests);
    } else {
        const auto requests = sim->requests("/UpgradeFW.cgi");
        size_t pieces = 0;
        for (const auto& u : expected.units)
            pieces += (u.size + kChunkedPieceSize - 1) / kChunkedPieceSize;
        ASSERT_EQ(requests.size(), pieces);
        size_t unit = 0, offsetInUnit = 0;
        for (const DevSimRequest& r : requests) {
            const UploadUnit& u = expected.units[unit];
            SCOPED_TRACE(r.target);
            EXPECT_LE(r.body.size(), kChunkedPieceSize);
            EXPECT_EQ(r.body, std::string(reinterpret_cast<const char*>(u.data) + offsetInUnit, r.body.size()));
            EXPECT_EQ(r.params.back(), (std::pair<std::string, std::string>{"Cookie", kCookie}));
            if (offsetInUnit == 0) {
                EXPECT_EQ(r.param("Upgrade").value_or(""), "Start");
                EXPECT_EQ(r.param("FileSize").value_or(""), std::to_string(u.size));
                EXPECT_EQ(r.param("Type").has_value(), folder);
                EXPECT_FALSE(r.param("Reboot").has_value());
            } else if (offsetInUnit + r.body.size() == u.size) {
                EXPECT_EQ(r.param("Upgrade").value_or(""), "Finished");
                EXPECT_EQ(r.param("Type").value_or(""),
                          folder ? std::to_string(u.folderType) : std::string(ChunkedPartTypeName(u.partType)));
            } else {
                EXPECT_EQ(r.params.size(), 1u) << "a middle piece carries only the cookie";
            }
            offsetInUnit += r.body.size();
            if (offsetInUnit == u.size) {
                ++unit;
                offsetInUnit = 0;
            }
        }
        expectSideAround(requests);
    }

    EXPECT_TRUE(SendUpgradeCancel(c.method, kCookie).taken());
    if (stream) {
        const auto cancels = sim->requests("/CancelUPFW.cgi");
        ASSERT_EQ(cancels.size(), 1u);
        EXPECT_EQ(cancels[0].param("Cookie").value_or(""), kCookie);
    } else {
        const auto all = sim->requests("/UpgradeFW.cgi");
        EXPECT_EQ(all.back().target, std::string("/UpgradeFW.cgi?Cookie=") + kCookie + "&Upgrade=Cancel");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, UploadByModel,
    ::testing::Values(UploadMethodCase{"Chunked412E", "412E", "1012", UploadMethod::ChunkedImage},
                      UploadMethodCase{"Stream412E", "412E", "1013", UploadMethod::StreamImage},
                      UploadMethodCase{"ChunkedFolder467E", "467E", "1069", UploadMethod::ChunkedFolder},
                      UploadMethodCase{"StreamFolder467E", "467E", "1070", UploadMethod::StreamFolder},
                      UploadMethodCase{"Chunked427W", "427W", "1010", UploadMethod::ChunkedImage},
                      UploadMethodCase{"Chunked650C", "650C", "1010", UploadMethod::ChunkedImage}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// Only the request that carries the reboot key may go unanswered (the device may
// restart before it answers): any other piece or unit that gets no answer fails the
// upgrade with 4077, and nothing after it is sent. The reboot request itself may go
// unanswered only as a device that restarts leaves it, written whole and then closed
// cleanly or left without a word until the time-out; a reset (the device dropped it
// with bytes unread), on a write or on the read of the answer, fails it too. `skip`
// lets that many requests of the path through before the fault acts.
struct UnansweredCase {
    const char* name;
    const char* model;
    const char* firmware;
    std::vector<std::pair<uint32_t, uint32_t>> units; // folder row or image part type, size
    const char* kind;
    testfakes::NameValueList args;
    size_t requests;       // upload requests the device saw
    bool delivered;        // 4048; otherwise 4077
    double timeOuts = 1.0; // the time-out scale: small where the thread waits one out
};

class UnansweredUnit : public UploadTest, public ::testing::WithParamInterface<UnansweredCase> {};

TEST_P(UnansweredUnit, OnlyTheRebootRequestMayGoUnanswered)
{
    const UnansweredCase& c = GetParam();
    startSim(c.model, c.firmware);
    const UploadMethod method = ChooseUploadMethod(c.model, c.firmware);
    const char* path = IsStreamMethod(method) ? "/UpgradeFW2.cgi" : "/UpgradeFW.cgi";
    ASSERT_GT(sim->setFault(c.kind, path, 1, c.args), 0);
    core::timing::setTimeOutScale(c.timeOuts);
    FirmwareUploadJob job;
    if (IsFolderMethod(method)) {
        job.method = method;
        for (const auto& [row, size] : c.units) {
            auto bytes = std::make_shared<std::vector<uint8_t>>(pattern(size, row + 1));
            job.units.push_back({row, 0, bytes->data(), size});
            job.total += size;
            job.storage.push_back(bytes);
        }
    } else {
        std::vector<std::pair<uint8_t, uint32_t>> parts;
        for (const auto& [type, size] : c.units)
            parts.emplace_back(uint8_t(type), size);
        job = imageJob(method, parts);
    }
    fillAddress(job);
    run(std::move(job));

    std::vector<std::string> ending{"msg 4048", "hide", "ENABLE", "END"};
    if (!c.delivered) {
        ending = {"msg 4077", "ENABLE", "hide", "END"};
        if (method == UploadMethod::StreamImage)
            ending.pop_back(); // the image stream leaves the dialog open for another try
    }
    EXPECT_EQ(events->ending(), ending);
    EXPECT_EQ(sim->requests(path).size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnansweredUnit,
    ::testing::Values(
        // Chunked: row 0's only piece, then row 0's Finished piece, closed unanswered.
        UnansweredCase{"ChunkedOnlyPieceOfAFirstRow", "467E", "1069", {{0, 900}, {18, 1000}}, "refuse", {}, 1, false},
        UnansweredCase{"ChunkedLastPieceOfAFirstRow",
                       "467E",
                       "1069",
                       {{0, 1800}, {18, 1000}},
                       "refuse",
                       {{"skip", "1"}},
                       2,
                       false},
        // The last unit's Finished piece carries "Reboot=1": a close once the device
        // read it is the restart, a status is a refusal.
        UnansweredCase{
            "ChunkedRebootPiece", "467E", "1069", {{0, 900}, {18, 1000}}, "refuse", {{"skip", "2"}}, 3, true},
        UnansweredCase{"ChunkedRebootPieceRefused",
                       "467E",
                       "1069",
                       {{0, 900}, {18, 1000}},
                       "status",
                       {{"skip", "2"}, {"code", "500"}},
                       3,
                       false},
        // A last unit of one piece goes without the reboot key: the device was not
        // asked to restart, so its silence is no delivery.
        UnansweredCase{"ChunkedOnePieceLastUnit", "427W", "1010", {{1, 600}}, "refuse", {}, 1, false},
        // Streaming: the device closes row 0's connection after 1,700 of its 1,800
        // bytes without a word; on the last unit (with "&REBOOT=1") the same close is
        // taken for the restart.
        UnansweredCase{"StreamFirstRowDropped",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 1000}},
                       "upload-drop",
                       {{"after", "1700"}},
                       1,
                       false},
        UnansweredCase{"StreamFirstPartDropped",
                       "412E",
                       "1013",
                       {{1, 1800}, {4, 1000}},
                       "upload-drop",
                       {{"after", "1700"}},
                       1,
                       false},
        // The last unit (with "&REBOOT=1"): the device reads it whole and closes, or
        // says nothing until the thread's time-out, as it does when it restarts.
        UnansweredCase{"StreamRebootUnitClosed",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 1800}},
                       "upload-close",
                       {{"skip", "1"}},
                       2,
                       true},
        UnansweredCase{"StreamRebootUnitSilent",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 1800}},
                       "stall-reply",
                       {{"skip", "1"}, {"ms", "0"}},
                       2,
                       true,
                       0.05},
        UnansweredCase{"StreamRebootUnitRefused",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 1800}},
                       "status",
                       {{"skip", "1"}, {"code", "500"}},
                       2,
                       false},
        // The device resets the last unit's connection: after 100,000 of 400,000 bytes
        // (the writes fit the socket buffers: the reset comes on one of them or on
        // the read of the answer); once it read the unit whole (on the read of the
        // answer); and right after the header of a 16 MiB unit (as a rule on a write).
        UnansweredCase{"StreamRebootUnitResetPartWay",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 400000}},
                       "upload-drop",
                       {{"skip", "1"}, {"after", "100000"}},
                       2,
                       false},
        UnansweredCase{"StreamRebootUnitResetOnceRead",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 1800}},
                       "upload-drop",
                       {{"skip", "1"}, {"after", "1800"}},
                       2,
                       false},
        UnansweredCase{"StreamRebootUnitResetWhileWritten",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 16u << 20}},
                       "upload-drop",
                       {{"skip", "1"}, {"after", "0"}},
                       2,
                       false},
        // The device stops reading the last unit after 100,000 of its 400,000 bytes
        // and says nothing more: the writes went into the sockets' buffers, but the
        // device never took the rest, so its silence is no restart. One that read all
        // 400,000 bytes and then fell silent restarts.
        UnansweredCase{"StreamRebootUnitNoLongerRead",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 400000}},
                       "upload-stall",
                       {{"skip", "1"}, {"after", "100000"}, {"ms", "0"}},
                       2,
                       false,
                       0.05},
        UnansweredCase{"StreamRebootPartNoLongerRead",
                       "412E",
                       "1013",
                       {{1, 1800}, {4, 400000}},
                       "upload-stall",
                       {{"skip", "1"}, {"after", "100000"}, {"ms", "0"}},
                       2,
                       false,
                       0.05},
        UnansweredCase{"StreamLargeRebootUnitReadThenSilent",
                       "467E",
                       "1070",
                       {{0, 1800}, {18, 400000}},
                       "stall-reply",
                       {{"skip", "1"}, {"ms", "0"}},
                       2,
                       true,
                       0.05},
        UnansweredCase{"StreamRebootPartReset",
                       "412E",
                       "1013",
                       {{1, 1800}, {4, 1800}},
                       "upload-drop",
                       {{"skip", "1"}, {"after", "1800"}},
                       2,
                       false},
        // The chunked reboot piece: silent until the time-out, or reset once read.
        UnansweredCase{"ChunkedRebootPieceSilent",
                       "467E",
                       "1069",
                       {{0, 900}, {18, 1000}},
                       "stall-reply",
                       {{"skip", "2"}, {"ms", "0"}},
                       3,
                       true,
                       0.05},
        UnansweredCase{"ChunkedRebootPieceReset",
                       "467E",
                       "1069",
                       {{0, 900}, {18, 1000}},
                       "upload-drop",
                       {{"skip", "2"}},
                       3,
                       false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(UploadTest, RefusedMiddlePieceEndsWith4077AndTheDialog)
{
    startSim("412E", "1012");
    ASSERT_GT(sim->setFault("status", "/UpgradeFW.cgi", 1, {{"code", "500"}}), 0);
    FirmwareUploadJob job = imageJob(UploadMethod::ChunkedImage, kImageParts);
    fillAddress(job);
    run(std::move(job));
    EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide", "END"}));
    EXPECT_EQ(sim->requests("/UpgradeFW.cgi").size(), 1u) << "nothing after the refused piece";
}

// A streaming unit the device answers with another status than 200 is refused: 4077,
// and nothing after it, instead of the "overwrite flash" of a delivered upload. The
// image thread leaves the dialog open, the folder thread ends it. The answer is
// judged from its status line: none at all is no answer, a cut or foreign one an
// answer without what the unit needs.
TEST_F(UploadTest, ARefusedStreamingUnitEndsWith4077)
{
    for (const UploadMethod method : {UploadMethod::StreamImage, UploadMethod::StreamFolder}) {
        SCOPED_TRACE(UploadThreadName(method));
        startSim(method == UploadMethod::StreamImage ? "412E" : "467E", "1070");
        events = std::make_shared<RecordingEvents>();
        ASSERT_GT(sim->setFault("status", "/UpgradeFW2.cgi", 1, {{"code", "500"}}), 0);
        FirmwareUploadJob job = IsFolderMethod(method) ? folderJob(method) : imageJob(method, kImageParts);
        fillAddress(job);
        run(std::move(job));
        if (method == UploadMethod::StreamImage)
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide"}));
        else
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide", "END"}));
        EXPECT_EQ(sim->requests("/UpgradeFW2.cgi").size(), 1u) << "no unit after the refused one";
    }
    const struct {
        const char* reply;
        core::ReplyKind kind;
        uint32_t status;
    } answers[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", core::ReplyKind::Taken, 0},
        {"HTTP/1.1 403 Forbidden\r\n", core::ReplyKind::Refused, 403},
        {"", core::ReplyKind::NoAnswer, 0},
        {"HTTP/1.1 50", core::ReplyKind::Incomplete, 0}, // cut short
        {"HTTP/1.1 200", core::ReplyKind::Incomplete, 0},
        {"OK\r\n", core::ReplyKind::Incomplete, 0},
    };
    for (const auto& a : answers) {
        const core::RequestResult result = UnitReplyResult(a.reply, core::Unanswered::DeviceSilent);
        EXPECT_EQ(result.kind(), a.kind) << a.reply;
        EXPECT_EQ(result.httpStatus(), a.status) << a.reply;
    }
}

// The simulator drops the first unit's connection after 1,000 bytes of a large unit:
// the image thread leaves the dialog open, the folder thread ends it.
TEST_F(UploadTest, DroppedUnitConnectionEndsWith4077AndNoThreadLeft)
{
    for (const UploadMethod method : {UploadMethod::StreamImage, UploadMethod::StreamFolder}) {
        SCOPED_TRACE(UploadThreadName(method));
        startSim(method == UploadMethod::StreamImage ? "412E" : "467E", "1070");
        events = std::make_shared<RecordingEvents>();
        ASSERT_GT(sim->setFault("upload-drop", "/UpgradeFW2.cgi", 1, {{"after", "1000"}}), 0);
        FirmwareUploadJob job;
        if (method == UploadMethod::StreamImage) {
            job = imageJob(method, {{1, 8u << 20}, {4, 100}});
        } else {
            job = folderJob(method);
            auto big = std::make_shared<std::vector<uint8_t>>(pattern(8u << 20, 3));
            job.units[0] = {0, 0, big->data(), uint32_t(big->size())};
            job.storage.push_back(big);
        }
        fillAddress(job);
        run(std::move(job));
        EXPECT_FALSE(uploader.isRunning());
        if (method == UploadMethod::StreamImage)
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide"}));
        else
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide", "END"}));
        ASSERT_TRUE(sim->waitForRequests(1, "#unit"));
        const auto units = sim->requests("#unit");
        EXPECT_EQ(units[0].param("received").value_or(""), "1000");
        EXPECT_EQ(units[0].param("complete").value_or(""), "0");
        EXPECT_EQ(sim->requests("/UpgradeFW2.cgi").size(), 1u) << "no unit after the dropped one";
        ASSERT_TRUE(sim->waitForRequests(1, "#side-close")) << "side connection closed";
    }
}

// Nothing listens: the side connection cannot be made. 4077, the button back, the
// dialog stays, and no unit is sent.
TEST_F(UploadTest, SideConnectionRefusedReports4077AndKeepsTheDialog)
{
    startSim("412E", "1012");
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t closedPort = ntohs(address.sin_port);
    ::close(probe);

    for (const UploadMethod method : {UploadMethod::ChunkedImage, UploadMethod::StreamFolder}) {
        events = std::make_shared<RecordingEvents>();
        FirmwareUploadJob job = IsFolderMethod(method) ? folderJob(method) : imageJob(method, kImageParts);
        fillAddress(job, closedPort);
        run(std::move(job));
        EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide"}));
        EXPECT_EQ(events->log().front(), "msg 4077") << "no DISABLE before the side connection";
    }
    EXPECT_TRUE(sim->requests("/UpgradeFW.cgi").empty());
}

// A listener that takes the side connection and then closes: the first unit's
// connection is refused. The streaming threads take their 4077 road and close the
// side connection.
TEST_F(UploadTest, UnitConnectionRefusedReports4077)
{
    for (const UploadMethod method : {UploadMethod::StreamImage, UploadMethod::StreamFolder}) {
        SCOPED_TRACE(UploadThreadName(method));
        events = std::make_shared<RecordingEvents>();
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::string sideRequest;
        bool sideClosed = false;
        std::thread side([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            ::close(listener); // every later connection is refused
            char buffer[1024];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                sideRequest.append(buffer, size_t(n));
            sideClosed = n == 0;
            ::close(fd);
        });
        FirmwareUploadJob job = IsFolderMethod(method) ? folderJob(method) : imageJob(method, kImageParts);
        job.server = "127.0.0.1";
        job.port = ntohs(address.sin_port);
        job.cookie = kCookie;
        job.hostHeader = "127.0.0.1";
        run(std::move(job));
        side.join();
        EXPECT_EQ(sideRequest.rfind(std::string("GET /Getvideo.cgi?Cookie=") + kCookie + "&Fake=1 HTTP/1.1\r\n", 0),
                  0u);
        EXPECT_TRUE(sideClosed);
        if (method == UploadMethod::StreamImage) {
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide"}));
        } else {
            EXPECT_EQ(events->ending(), (std::vector<std::string>{"msg 4077", "ENABLE", "hide", "END"}));
        }
    }
}

// stop() in the middle of a stalled unit: the blocked write or request ends at once,
// the thread is joined and reports nothing more.
TEST_F(UploadTest, StopEndsAStalledUploadSilently)
{
    struct Case {
        const char* model;
        UploadMethod method;
        const char* kind;
        const char* path;
    };
    for (const Case& c : {Case{"412E", UploadMethod::StreamImage, "upload-stall", "/UpgradeFW2.cgi"},
                          Case{"412E", UploadMethod::ChunkedImage, "stall-reply", "/UpgradeFW.cgi"}}) {
        SCOPED_TRACE(c.kind);
        startSim(c.model, c.method == UploadMethod::StreamImage ? "1013" : "1012");
        events = std::make_shared<RecordingEvents>();
        ASSERT_GT(sim->setFault(c.kind, c.path, 1, {{"after", "1000"}, {"ms", "0"}}), 0);
        FirmwareUploadJob job = imageJob(c.method, {{1, 16u << 20}});
        fillAddress(job);
        ASSERT_TRUE(uploader.start(std::move(job), events));
        ASSERT_TRUE(sim->waitForRequests(1, c.path, 10000));
        uploader.stop();
        EXPECT_FALSE(uploader.isRunning());
        for (const auto& entry : events->log())
            EXPECT_TRUE(entry == "DISABLE") << entry;
    }
}

} // namespace
