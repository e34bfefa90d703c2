// The receive thread against the device simulator over loopback: both header
// formats end to end (picture size, view, device time), the alarm masks and the
// alarm sound, video loss, the injected stream faults that must be survived, the
// bytes the data rate counts, and the stops that end in a stop code, trace lines
// and mailbox code 1.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/SessionTestSupport.h"
#include "core/WindowMessages.h"
#include "fakes/DevSim.h"
#include "media/FrameHeaderBuilder.h"
#include "media/JpegCodec.h"
#include "media/PipelineTestSupport.h"
#include "media/StreamFixtures.h"
#include "media/StreamReceiver.h"

using namespace testing_media;

namespace {

constexpr const char* kLostStreamTrace = "case Get_Image_TimeOut_Message";

class StreamReceiver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(process.ok()); }

    // Starts the simulator and points the client at it.
    void startDevice(const std::string& model, const std::string& header, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"--model", model, "--header", header, "--fps", "25"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<testfakes::DevSim>(args);
        ASSERT_TRUE(sim->ok()) << sim->error();
        core::AppKernel& k = process.k();
        k.m_Settings.m_strServerName.set("127.0.0.1");
        k.m_Settings.m_wWebPort = sim->port();
        k.str_ProductID.set(model);
        k.b_NewFrameHeader = header == "A" ? 1 : 0;
        process.pipeline().services().setCurrentChannel = [this](uint8_t view) { lastView = view; };
        process.pipeline().services().sessionCookie = [] { return std::string("C00KIE"); };
        process.pipeline().services().hostHeaderText = [] { return std::string("127.0.0.9"); };
    }
    bool paintsGrowBy(uint64_t n) { return process.viewer.waitForPaints(process.viewer.paints() + n); }
    bool streamLost() const { return process.traceLog().find(kLostStreamTrace) != std::string::npos; }

    // The simulator outlives the process's release steps: a stream that broke
    // while they run would start a recovery beside them.
    std::unique_ptr<testfakes::DevSim> sim;
    PipelineProcess process;
    std::atomic<int> lastView{-1};
};

struct FormatCase {
    const char* model;
    const char* header;
    uint16_t width, height;
};

class StreamFormats : public StreamReceiver, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(StreamFormats, FramesDecodeWithPictureChannelViewAndDeviceTime)
{
    const FormatCase& c = GetParam();
    // The device streams a known picture of its model's size.
    const std::string pictures = process.env().path("pictures");
    std::filesystem::create_directories(pictures);
    std::ofstream(pictures + "/f000.jpg", std::ios::binary) << deviceJpeg(c.width, c.height, 2, 90);
    startDevice(
        c.model, c.header,
        {"--jpeg-dir", pictures, "--channel", "2", "--view", "3", "--time", "2024-02-29T13:45:59", "--title", "CAM"});
    process.viewer.keepAll(false);
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(5));

    const PaintedFrame f = process.viewer.frames().back();
    ASSERT_EQ(f.width, c.width);
    ASSERT_EQ(f.height, c.height);
    const std::vector<uint8_t> original = makePicture(c.width, c.height, 2);
    EXPECT_LT(meanDifference(f.pixels.data(), original.data(), original.size()), 3.0);
    EXPECT_EQ(lastView.load(), 3);
    const core::DeviceTime t = process.k().st_DeviceTime.get();
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({2024, 2, 29, 13, 45, 59}));
    EXPECT_EQ(process.k().dw_VideoRunning.load(), 1u);
    // A snapshot of the shown picture decodes to the shown size.
    std::string path;
    ASSERT_EQ(media::SaveSnapshot(process.env().programFolder(), f.pixels.data(), f.width, f.height, 1, &path), 1);
    const std::string jpeg = CoreTestEnvironment::readFile(path);
    std::vector<uint8_t> decoded(media::kShowSlotBytes);
    uint16_t w = 0, h = 0;
    ASSERT_EQ(media::DecodeJpegToBgr(reinterpret_cast<const uint8_t*>(jpeg.data()), uint32_t(jpeg.size()),
                                     decoded.data(), decoded.size(), &w, &h),
              1);
    EXPECT_EQ(w, f.width);
    EXPECT_EQ(h, f.height);
    EXPECT_GT(process.k().dw_ReceivedBytes.load(), 0u);
    EXPECT_EQ(media::GetStreamStopCode(), 0u);
    EXPECT_NE(process.traceLog().find("Got start event"), std::string::npos);

    // The request as the device expects it, cookie first.
    const auto requests = sim->requests("/Getvideo.cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/Getvideo.cgi?Cookie=C00KIE");
    EXPECT_EQ(requests[0].header("Accept-Language").value_or(""), "zh-tw/r/nAccept-Encoding: gzip, deflate");
    EXPECT_EQ(requests[0].header("Host").value_or(""), "127.0.0.9");
    EXPECT_EQ(requests[0].raw, media::BuildVideoRequest("C00KIE", "127.0.0.9"));

    // The last header's record, read once the session's threads have ended.
    process.endSession();
    const media::RTPH_Struct& last = process.pipeline().parser().m_RTPH_Struct;
    EXPECT_EQ(last.byChannel, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.szTitle), 3), "CAM");
    // The 650C counts its header in the length field; the record holds the picture's own.
    EXPECT_EQ(last.dwFrameLength, std::filesystem::file_size(pictures + "/f000.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Models, StreamFormats,
                         ::testing::Values(FormatCase{"412E", "B", 704, 240}, FormatCase{"467E", "A", 640, 228},
                                           FormatCase{"650C", "A", 640, 480}, FormatCase{"427W", "A", 704, 240},
                                           FormatCase{"463E", "B", 640, 228}),
                         [](const auto& paramInfo) {
                             return std::string(paramInfo.param.model) + "_" + paramInfo.param.header;
                         });

TEST_F(StreamReceiver, MasksPostAlarmSoundOnAndOffAndDriveAlarmRecording)
{
    // Each change of a mask shows in the frames sent after it. At 5 frames a second
    // even a loaded machine takes every frame as it comes: a device that sends
    // faster than the client takes its frames fills the sockets' buffers, and a
    // change would wait behind seconds of older frames.
    startDevice("412E", "B", {"--fps", "5"});
    // Shared with the receive thread, which may still ask until the session ends
    // after this body.
    struct AlarmRecording {
        std::atomic<int> recording{0}, starts{0}, stops{0};
    };
    const auto calls = std::make_shared<AlarmRecording>();
    std::atomic<int>& recording = calls->recording;
    std::atomic<int>& starts = calls->starts;
    std::atomic<int>& stops = calls->stops;
    auto& services = process.pipeline().services();
    services.alarmRecording = [calls] { return calls->recording.load() != 0; };
    services.startAlarmRecord = [calls] {
        calls->recording = 1;
        ++calls->starts;
    };
    services.stopAlarmRecord = [calls] {
        calls->recording = 0;
        ++calls->stops;
    };
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    EXPECT_EQ(process.messages.count(core::WM_POSTALARMAUDIO, 0), 0u);

    for (const char* mask : {"motion", "alarm"}) {
        SCOPED_TRACE(mask);
        const size_t on = process.messages.count(core::WM_POSTALARMAUDIO, 0);
        const size_t off = process.messages.count(core::WM_POSTALARMAUDIO, 2);
        ASSERT_TRUE(sim->set(mask, "0x0004"));
        ASSERT_TRUE(process.pumpUntil([&] { return process.messages.count(core::WM_POSTALARMAUDIO, 0) > on; }));
        process.k().dw_AlarmSoundActive = 1; // the main dialog started the sound
        ASSERT_TRUE(process.pumpUntil([&] { return recording.load() == 1; }));
        EXPECT_EQ(process.pipeline().parser().m_wAlarmData, 0x0004);
        ASSERT_TRUE(sim->set(mask, "none"));
        ASSERT_TRUE(process.pumpUntil([&] { return process.messages.count(core::WM_POSTALARMAUDIO, 2) > off; }));
        process.k().dw_AlarmSoundActive = 0;
        ASSERT_TRUE(process.pumpUntil([&] { return recording.load() == 0; }));
    }
    EXPECT_EQ(starts.load(), 2);
    EXPECT_EQ(stops.load(), 2);
}

TEST_F(StreamReceiver, ChannelSwitchOnMotionNeverHoldsTheStream)
{
    startDevice("467E", "A", {"--multich", "1"});
    core::AppKernel& k = process.k();
    k.b_MultiChannel = 1;
    k.m_Settings.m_bAlarmAutoSwitchVideo = 1;
    k.m_Settings.m_bSelectedChannel = 1;
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    // The device does not answer the channel request: the stream goes on meanwhile,
    // and the failure is told through the viewer, not by a box on the receive thread.
    core::timing::setTimeOutScale(kGiveUpTimeOutScale);
    ASSERT_GE(sim->setFault("stall-reply", "/SetChannel.cgi", 1, {{"ms", "60000"}}), 0);
    ASSERT_TRUE(sim->set("motion", "0x0004"));
    ASSERT_TRUE(sim->waitForRequests(1, "/SetChannel.cgi"));
    EXPECT_TRUE(paintsGrowBy(5));
    EXPECT_TRUE(process.viewer.waitFor("message:4064"));
    const auto requests = sim->requests("/SetChannel.cgi");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].param("CH").value_or(""), "3");
    EXPECT_FALSE(streamLost());
}

TEST_F(StreamReceiver, VideoLossGivesBlackPictureOfTheModelsSize)
{
    startDevice("467E", "A", {"--videomode", "1", "--resolution", "1"});
    process.k().b_VideoMode = 1;
    process.viewer.keepAll(false);
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_TRUE(sim->set("videoloss", "1"));
    ASSERT_TRUE(process.pumpUntil([&] {
        const auto frames = process.viewer.frames();
        return !frames.empty() && frames.back().videoLoss == 1;
    }));
    const PaintedFrame f = process.viewer.frames().back();
    EXPECT_EQ(f.width, 320); // the header's resolution flag says half width
    EXPECT_EQ(f.height, 276);
    EXPECT_TRUE(std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t v) { return v == 0; }));
    ASSERT_TRUE(sim->set("videoloss", "0"));
    ASSERT_TRUE(process.pumpUntil([&] { return process.viewer.frames().back().videoLoss == 0; }));
}

struct SurvivedFault {
    const char* kind;
    const char* header;
    testfakes::NameValueList args;
};

class StreamSurvivesFault : public StreamReceiver, public ::testing::WithParamInterface<SurvivedFault> {};

TEST_P(StreamSurvivesFault, StreamGoesOn)
{
    const SurvivedFault& c = GetParam();
    startDevice(c.header[0] == 'A' ? "467E" : "412E", c.header);
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_GE(sim->setFault(c.kind, {}, 3, c.args), 0);
    ASSERT_TRUE(process.pumpUntil([&] { return sim->stateValue("frames_sent") > 12; }));
    EXPECT_TRUE(paintsGrowBy(5));
    EXPECT_EQ(media::GetStreamStopCode(), 0u);
    EXPECT_FALSE(streamLost());
    EXPECT_EQ(sim->requests("/Getvideo.cgi").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamSurvivesFault,
    ::testing::Values(SurvivedFault{"frame-split-header", "A", {{"at", "3"}}},
                      SurvivedFault{"frame-split-header", "B", {{"at", "6"}}}, SurvivedFault{"frame-not-jpeg", "A", {}},
                      SurvivedFault{"frame-not-jpeg", "B", {}}, SurvivedFault{"frame-app0", "A", {}},
                      SurvivedFault{"frame-app0", "B", {}}, SurvivedFault{"frame-oversize", "B", {}},
                      SurvivedFault{"frame-oversize", "A", {}}, SurvivedFault{"frame-version2", "A", {}}),
    [](const auto& paramInfo) {
        std::string name = std::string(paramInfo.param.kind) + "_" + paramInfo.param.header;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(StreamReceiver, OversizeOn650CWrapsAndIsSurvived)
{
    startDevice("650C", "A");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_GE(sim->setFault("frame-oversize", {}, 2), 0);
    EXPECT_TRUE(paintsGrowBy(5));
    EXPECT_FALSE(streamLost());
}

TEST_F(StreamReceiver, ClosedStreamStopsAndAsksForRecovery)
{
    startDevice("412E", "B");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_GE(sim->setFault("frame-close", {}, 1, {{"keep", "100"}}), 0);
    ASSERT_TRUE(process.pumpUntil([&] { return streamLost(); }));
    const std::string trace = process.traceLog();
    EXPECT_NE(trace.find("RtpRecvLength == SOCKET_ERROR"), std::string::npos);
    EXPECT_LT(trace.find("RtpRecvLength == SOCKET_ERROR"), trace.find(kLostStreamTrace));
    EXPECT_EQ(media::GetStreamStopCode(), 0u); // a failed receive sets no code
}

TEST_F(StreamReceiver, SilentStreamTimesOut)
{
    // A frame's 20 s scaled to 4 s, from the first receive on (each receive takes
    // its bound when it starts); the device stays silent for far longer.
    core::timing::setTimeOutScale(kGiveUpTimeOutScale);
    startDevice("412E", "B");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_GE(sim->setFault("frame-stall", {}, 1, {{"ms", "60000"}}), 0);
    ASSERT_TRUE(process.pumpUntil([&] { return streamLost(); }));
    EXPECT_NE(process.traceLog().find("if (RtpRecvLength == SOCKET_ERROR)"), std::string::npos);
}

TEST_F(StreamReceiver, ConnectFailureSetsStopCode1002)
{
    startDevice("412E", "B");
    process.k().m_Settings.m_wWebPort = 1; // nothing listens there
    // The receive flag as it stands when the recovery puts CONNECT back, after the
    // tear-down and before the re-login, which sets the flag again as it starts.
    auto startedAtConnect = std::make_shared<std::atomic<int>>(-1);
    process.viewer.onMainButtonImage = [startedAtConnect, k = &process.k()](uint32_t mask, int image) {
        if (mask == core::kButtonConnect && image == 1 && startedAtConnect->load() < 0)
            startedAtConnect->store(int(k->dw_ReceiveStarted.load()));
    };
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.pumpUntil([&] { return streamLost() && startedAtConnect->load() >= 0; }));
    EXPECT_EQ(media::GetStreamStopCode(), media::kStopConnectFailed);
    EXPECT_NE(process.traceLog().find("sClient.Connect failed"), std::string::npos);
    EXPECT_EQ(startedAtConnect->load(), 0) << "the failed connect left the receive flag set";
}

TEST_F(StreamReceiver, HostNameIsAConnectFailureNotABroadcast)
{
    startDevice("412E", "B");
    process.k().m_Settings.m_strServerName.set("no-such-host.invalid");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.pumpUntil([&] { return streamLost(); }));
    EXPECT_EQ(media::GetStreamStopCode(), media::kStopConnectFailed);
}

TEST_F(StreamReceiver, StalledDecoderStopsWithCode1004)
{
    startDevice("412E", "B");
    core::timing::setTimeOutScale(kGiveUpTimeOutScale); // the 10 s wait for a slot becomes 2 s
    // A recorder that never takes its frame holds the decode thread.
    process.pipeline().services().feedRecorders = [](const media::FeedFrame&, platform::Event* end) {
        end->wait();
        return 0;
    };
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.pumpUntil([&] { return streamLost(); }));
    EXPECT_EQ(media::GetStreamStopCode(), media::kStopNoFreeSlot);
    EXPECT_NE(process.traceLog().find("dwResult == WAIT_TIMEOUT Get_Image_TimeOut_Message"), std::string::npos);
}

TEST(StreamReceiverEndEvent, EndEventWhileWaitingForASlotStopsWithCode1003)
{
    // Production time-outs: the receive thread waits 10 s for a slot before 0x1004.
    PipelineProcess process;
    ASSERT_TRUE(process.ok());
    testfakes::DevSim sim({"--model", "412E", "--header", "B", "--fps", "0"});
    ASSERT_TRUE(sim.ok()) << sim.error();
    core::AppKernel& k = process.k();
    k.m_Settings.m_strServerName.set("127.0.0.1");
    k.m_Settings.m_wWebPort = sim.port();
    k.str_ProductID.set("412E");
    // A recorder that never takes its frame holds the decode thread; the receive
    // thread fills the other slot and then waits for a free one.
    platform::Event fed(platform::EventReset::Manual, false);
    process.pipeline().services().feedRecorders = [&](const media::FeedFrame&, platform::Event* end) {
        fed.set();
        end->wait();
        return 0;
    };
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(fed.wait(20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    core::setEvent(k.h_EndofGetJpegImageEvent);
    ASSERT_TRUE(process.pumpUntil([&] { return process.traceLog().find(kLostStreamTrace) != std::string::npos; }));
    EXPECT_EQ(media::GetStreamStopCode(), media::kStopEndEvent);
    EXPECT_NE(process.traceLog().find("dwResult == (WAIT_OBJECT_0 + 1) Get_Image_TimeOut_Message"), std::string::npos);
}

// The data rate counts what reaches the slots, each frame's header and picture,
// and none of the bytes the receiver drops on the way.
TEST(StreamReceiverDataRate, CountsOnlyTheFramesThatReachTheSlots)
{
    auto frame = [](const std::string& payload) {
        HeaderB header;
        header.length = uint32_t(payload.size());
        const Bytes b = header.bytes();
        return std::string(b.begin(), b.end()) + payload;
    };
    // Dropped: a payload that does not begin FF D8 (up to the next FF D9), and a
    // picture with an application segment first (by its length).
    std::string stream = frame(std::string(300, '\x11') + "\xFF\xD9");
    stream += frame("\xFF\xD8\xFF\xE0" + std::string(200, '\x22'));
    uint32_t taken = 0;
    for (int seed = 1; seed <= 3; ++seed) {
        const std::string f = frame(deviceJpeg(64, 48, seed));
        taken += uint32_t(f.size());
        stream += f;
    }
    // The peer outlives the process's release steps.
    sessiontest::ScriptedPeer peer({sessiontest::send(stream), sessiontest::stall()});
    PipelineProcess process;
    ASSERT_TRUE(process.ok());
    core::sessionHooks().reLoginThread = nullptr; // the peer's close is not recovered

    core::AppKernel& k = process.k();
    k.m_Settings.m_strServerName.set("127.0.0.1");
    k.m_Settings.m_wWebPort = peer.port();
    k.str_ProductID.set("412E");
    k.b_NewFrameHeader = 0;
    process.pipeline().services().sessionCookie = [] { return std::string("C00KIE"); };
    process.pipeline().services().hostHeaderText = [] { return std::string("127.0.0.9"); };
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(process.viewer.waitForPaints(3)) << process.traceLog();
    EXPECT_EQ(k.dw_ReceivedBytes.load(), taken);
}

TEST_F(StreamReceiver, ResetBetweenFramesEndsQuietlyWithAcknowledgement)
{
    startDevice("412E", "B");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    auto feedback = process.k().h_FeedBackForNotifyResetEvent.get();
    core::setEvent(process.k().h_NotifyGetJPEGImageThreadResetEvent);
    EXPECT_TRUE(feedback->wait(5000));
    EXPECT_TRUE(process.k().h_GetJpegImageThread.waitFinished(5000));
    EXPECT_EQ(process.k().dw_StreamActive.load(), 0u);
    EXPECT_FALSE(streamLost());
}

TEST_F(StreamReceiver, ResetWhileTheDeviceIsSilentTakesEffectAtOnce)
{
    // Production time-outs: the silent device would end the stream only after the
    // receive's 20 s, which the reset has to beat however loaded the machine is.
    startDevice("412E", "B");
    ASSERT_TRUE(process.startSession());
    ASSERT_TRUE(paintsGrowBy(2));
    ASSERT_GE(sim->setFault("frame-stall", {}, 1, {{"ms", "60000"}}), 0);
    process.k().m_Settings.m_wWebPort = sim->port();
    // The device has gone silent once it took the fault.
    ASSERT_TRUE(process.pumpUntil([&] { return sim->stateValue("faults_pending") == 0; }));
    auto feedback = process.k().h_FeedBackForNotifyResetEvent.get();
    core::setEvent(process.k().h_NotifyGetJPEGImageThreadResetEvent);
    EXPECT_TRUE(feedback->wait(10000));
    EXPECT_FALSE(streamLost());
}

} // namespace
