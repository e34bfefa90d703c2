// The session against the device simulator on loopback: the bytes on the wire,
// the login and device-information exchanges, the configuration sections, the
// simulator's reply faults, and the connect exchange.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "SessionTestSupport.h"
#include "core/ConnectThread.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/PtzTargetList.h"
#include "core/SysConfig.h"
#include "core/WindowMessages.h"
#include "fakes/DevSim.h"

using namespace core;
using namespace sessiontest;
using testfakes::DevSim;

namespace {

const std::string kHost = "192.0.2.77"; // the Host header text the tests set

std::string expectedHead(const std::string& target, const std::string& contentLength = {})
{
    return "GET " + target + " HTTP/1.1\r\nAccept: */* \r\nAccept-Language: zh-tw\r\n"
        + (contentLength.empty() ? "" : "Content-Length: " + contentLength + "\r\n")
        + "Accept-Encoding: gzip, deflate\r\n"
          "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322)\r\n"
          "Host: "
        + kHost + "\r\nConnection: Keep-Alive\r\n\r\n";
}

class SessionDevSim : public testing::Test {
protected:
    void start(std::vector<std::string> args)
    {
        sim = std::make_unique<DevSim>(std::move(args));
        ASSERT_TRUE(sim->ok()) << sim->error();
        fixture.pointAt(sim->port());
        SetHostHeaderText(kHost);
        g_szCookie.clear();
    }
    ~SessionDevSim() override
    {
        SetHostHeaderText("");
        g_szCookie.clear();
        g_PendingNetworkSettings.clear();
    }
    AppKernel& app() { return fixture.kernel(); }
    int getLog(char* reply, uint32_t capacity, uint32_t* length, ReplyStatus* status = nullptr)
    {
        const std::string url = "/Getlog.cgi";
        return VardoSendCommand(kCgiGetLog, url.c_str(), static_cast<uint32_t>(url.size()), nullptr, 0, status,
                                sizeof(ReplyStatus), reply, capacity, length, kRequestSeconds, kRequestSeconds, 0)
                   .taken()
            ? 1
            : 0;
    }

    KernelFixture fixture;
    std::unique_ptr<DevSim> sim;
};

} // namespace

TEST_F(SessionDevSim, RequestBytesOnTheWire)
{
    start({"--model", "412E"});
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::Connect), LoginOutcome::Success);
    ASSERT_EQ(RunDeviceInfoExchange(ReplyExchange::Connect), 1);
    const std::vector<uint8_t> dns = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 10};
    ASSERT_EQ(SetSystemConfig(kSysCfgDNS, dns.data(), static_cast<uint32_t>(dns.size()), 0), 1);

    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].raw, expectedHead("/Login.cgi?Username=admin&Password=admin")); // no cookie
    EXPECT_EQ(requests[1].raw, expectedHead("/Getdeviceinfo.cgi?Cookie=3F2A9C0D5B7E41A8&RES=0&QUA=0"));
    EXPECT_EQ(requests[2].raw,
              expectedHead("/SetSysCfg.cgi?Option=DNS&Refresh=False&Cookie=3F2A9C0D5B7E41A8", "12")
                  + std::string(dns.begin(), dns.end()));
    EXPECT_EQ(requests[2].body, std::string(dns.begin(), dns.end()));

    // The section came back as written.
    std::vector<uint8_t> read(12, 0);
    ASSERT_EQ(GetSystemConfig(kSysCfgDNS, read.data(), static_cast<uint32_t>(read.size())), 1);
    EXPECT_EQ(read, dns);
    EXPECT_EQ(sim->requests().back().target, "/GetSysCfg.cgi?Option=DNS&Size=12&Cookie=3F2A9C0D5B7E41A8");
}

TEST_F(SessionDevSim, LoginAndDeviceInformationFillTheRecord)
{
    start({"--model", "467E", "--lifetime", "120", "--videomode", "1", "--userlevel", "20"});
    app().m_Settings.m_bSelectedChannel.store(3);
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::ReLogin), LoginOutcome::Success);
    EXPECT_EQ(g_szCookie.get(), "3F2A9C0D5B7E41A8");
    EXPECT_EQ(app().str_FWVersion.get(), "1070");
    EXPECT_EQ(app().str_ProductID.get(), "467E");
    EXPECT_EQ(app().sz_MacAddress.get(), "000E5C0A1B2C");
    EXPECT_EQ(app().str_HostName.get(), "DEVSIM-467E");
    EXPECT_EQ(app().m_Settings.m_wLastConnectionMAC2.load(), 0x2C);

    ASSERT_EQ(FetchCapabilityMask(app()), 1);
    EXPECT_EQ(app().DeviceCapabilityMask.load(), 0x83u);

    ASSERT_EQ(RunDeviceInfoExchange(ReplyExchange::ReLogin), 1);
    EXPECT_EQ(sim->requests().back().target, "/Getdeviceinfo.cgi?Cookie=3F2A9C0D5B7E41A8&RES=0&QUA=0&CH=3&NEWHR=1");
    EXPECT_EQ(app().b_NewFrameHeader.load(), 1u);
    EXPECT_EQ(app().i_LifeTime.load(), 120);
    EXPECT_EQ(app().b_VideoMode.load(), 1);
    EXPECT_EQ(app().w_UserLevel.load(), 20);
    EXPECT_EQ(app().b_MultiChannel.load(), 1);
    EXPECT_EQ(app().str_BootVersion.get(), "B1.02");
    EXPECT_EQ(app().str_2041Version.get(), "2041-1.05");
    EXPECT_EQ(app().str_FPGAVersion.get(), "F1.01");
    // R.E.T.R. honoured (capability bit 0x01): the state is taken and the recorder's
    // own master (class 14) becomes its R.E.T.R. entry; the 16 cameras follow as
    // masters (multi-channel recorder).
    EXPECT_EQ(app().C_ControlD.GetRetrState(), 1);
    const auto state = app().C_ControlD.state();
    ASSERT_EQ(state.count, 17);
    EXPECT_EQ(app().C_ControlD.entry(0).deviceClass, kClassKrv316Dvr);
    EXPECT_EQ(app().C_ControlD.entry(1).id, 1);
    EXPECT_EQ(app().C_ControlD.entry(16).id, 16);
    EXPECT_EQ(app().C_ControlD.entry(16).flags, kTargetUsed | kTargetMaster);
}

// The alarm list page, the alarm sound and alarm recording of a recorder hang on
// its R.E.T.R. entry: the re-login keeps the entry that the viewer's set-up made,
// with the cameras after it, for each recorder of the family.
TEST_F(SessionDevSim, ReLoginKeepsTheRecorderEntry)
{
    struct Case {
        const char* model;
        uint8_t recorderClass;
        int channels;
    };
    for (const Case c :
         {Case{"467E", kClassKrv316Dvr, 16}, Case{"465E", kClassKrv314Dvr, 8}, Case{"463E", kClassKrv312Dvr, 4}}) {
        SCOPED_TRACE(c.model);
        start({"--model", c.model});
        for (const ReplyExchange who : {ReplyExchange::MainDialog, ReplyExchange::ReLogin}) {
            SCOPED_TRACE(who == ReplyExchange::MainDialog ? "set-up" : "re-login");
            app().C_ControlD.Clear();
            const ReplyExchange login = who == ReplyExchange::MainDialog ? ReplyExchange::LoginDialog : who;
            ASSERT_EQ(RunLoginExchange("admin", "admin", login), LoginOutcome::Success);
            FetchCapabilityMask(app());
            ASSERT_EQ(RunDeviceInfoExchange(who), 1);
            EXPECT_TRUE(app().C_ControlD.HasKrvDvrMaster());
            ASSERT_EQ(app().C_ControlD.state().count, 1 + c.channels);
            const PtzTarget recorder = app().C_ControlD.entry(0);
            EXPECT_EQ(recorder.deviceClass, c.recorderClass);
            EXPECT_EQ(recorder.id, 0);
            EXPECT_EQ(recorder.flags, kTargetUsed | kTargetMaster);
        }
    }
}

// The 412E's targets are the two devices of its RS-485 line that its Peripheral
// page shows (PERI: model codes at bytes 2 and 3, IDs at 12 and 13), as masters
// for its two channels, from the first login on.
TEST_F(SessionDevSim, VideoServerTargetsAreItsPeripherals)
{
    start({"--model", "412E"});
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::LoginDialog), LoginOutcome::Success);
    ASSERT_EQ(RunDeviceInfoExchange(ReplyExchange::MainDialog), 1);
    std::vector<uint8_t> peri(16, 0);
    ASSERT_EQ(GetSystemConfig(kSysCfgPERI, peri.data(), static_cast<uint32_t>(peri.size())), 1);
    ASSERT_EQ(app().C_ControlD.state().count, 2);
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const PtzTarget device = app().C_ControlD.entry(static_cast<int>(n));
        EXPECT_EQ(device.deviceClass, peri[2 + n]);
        EXPECT_EQ(device.id, peri[12 + n]);
        EXPECT_EQ(device.flags, kTargetUsed | kTargetMaster);
    }
    // The simulator's 412E drives two pan-tilt heads: both get the PTZ panel.
    EXPECT_EQ(app().C_ControlD.entry(0).deviceClass, 8);
    EXPECT_EQ(app().C_ControlD.entry(1).deviceClass, 25);
}

TEST_F(SessionDevSim, LoginRefusals)
{
    start({"--model", "412E"});
    EXPECT_EQ(RunLoginExchange("admin", "wrong", ReplyExchange::ReLogin), LoginOutcome::Failed);
    EXPECT_TRUE(g_szCookie.isEmpty());
    ASSERT_TRUE(sim->set("too-many-users", "1"));
    EXPECT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::ReLogin), LoginOutcome::TooManyUsers);
    ASSERT_TRUE(sim->set("too-many-users", "0"));
    ASSERT_TRUE(sim->set("product", "430W"));
    EXPECT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::LoginDialog), LoginOutcome::UnsupportedProduct);
    EXPECT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::Connect), LoginOutcome::Success);
    const size_t before = sim->requests().size();
    EXPECT_EQ(RunLoginExchange("admin", "adm\r\nX-Injected: 1", ReplyExchange::ReLogin), LoginOutcome::Refused);
    EXPECT_EQ(sim->requests().size(), before);
}

TEST_F(SessionDevSim, AllSectionsInBothOrders)
{
    for (const std::string model : {"412E", "467E"}) {
        start({"--model", model});
        ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::ReLogin), LoginOutcome::Success);
        const bool orderA = model == "412E";
        const std::vector<int> options = orderA ? std::vector<int>{kSysCfgSYSTEM, kSysCfgALARM, kSysCfgPERI}
                                                : std::vector<int>{kSysCfgSYSTEM, kSysCfgDVRLIVE, kSysCfgDVRREC};
        for (int option : options)
            ASSERT_TRUE(sim->setSection(SysCfgOptionTable[option].name,
                                        std::string(SysCfgOptionTable[option].size, char(0x40 + option))));
        ASSERT_EQ(GetSystemConfig(kSysCfgALL, nullptr, 0), 1) << model;
        EXPECT_EQ(sim->requests().back().target, "/GetSysCfg.cgi?Option=ALL&Size=0&Cookie=3F2A9C0D5B7E41A8");
        for (int option : options) {
            const auto bytes = app().m_DeviceConfig.read(option);
            EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), uint8_t(0x40 + option))) << model << " " << option;
        }
        // The simulator's own defaults: the capability mask in INF, the user in ONLINE and
        // the PPPOE user name in the layout of the firmware (both models are new).
        EXPECT_EQ(app().m_DeviceConfig.read(kSysCfgONLINE)[0], 'a');
        const auto pppoe = app().m_DeviceConfig.readPppoe(PppoeLayout::New);
        EXPECT_EQ(std::string(pppoe.begin() + 4, pppoe.begin() + 14), "pppoe-user");
    }
}

TEST_F(SessionDevSim, OldPppoeLayoutAndAShortAllReply)
{
    start({"--model", "412E", "--firmware", "1006"});
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::ReLogin), LoginOutcome::Success);
    ASSERT_EQ(GetSystemConfig(kSysCfgALL, nullptr, 0), 1);
    const auto old = app().m_DeviceConfig.readPppoe(PppoeLayout::Old);
    EXPECT_EQ(std::string(old.begin() + 36, old.begin() + 46), "pppoe-user");

    // A reply that ends inside SYSTEM (bytes 888 to 923 in order A).
    std::fill_n(app().m_DeviceConfig.area(kSysCfgSYSTEM), 36, 0x5A);
    ASSERT_TRUE(sim->setReply("/GetSysCfg.cgi", 200, std::string(900, '\x11')));
    EXPECT_EQ(GetSystemConfig(kSysCfgALL, nullptr, 0), 0);
    EXPECT_EQ(app().m_DeviceConfig.read(kSysCfgINF), std::vector<uint8_t>(44, 0x11));
    EXPECT_EQ(app().m_DeviceConfig.read(kSysCfgSYSTEM), std::vector<uint8_t>(36, 0x5A));

    // A single section longer than asked for is refused.
    ASSERT_TRUE(sim->setReply("/GetSysCfg.cgi", 200, std::string(37, '\x22')));
    std::vector<uint8_t> system(36, 0x33);
    EXPECT_EQ(GetSystemConfig(kSysCfgSYSTEM, system.data(), static_cast<uint32_t>(system.size())), 0);
    EXPECT_EQ(system, std::vector<uint8_t>(36, 0x33));
}

TEST_F(SessionDevSim, ReplyFaults)
{
    start({"--model", "412E"});
    ASSERT_TRUE(sim->setReply("/Getlog.cgi", 200, "LOG-LINE-1;LOG-LINE-2;"));
    char reply[64];
    uint32_t length = 0;

    // The header in pieces of 10 bytes: recognised once the piece with the blank line came.
    ASSERT_GT(sim->setFault("split-reply", "/Getlog.cgi", 1, {{"chunk", "10"}, {"delay", "3"}}), 0);
    ASSERT_EQ(getLog(reply, sizeof reply, &length), 1);
    EXPECT_EQ(std::string(reply, length), "LOG-LINE-1;LOG-LINE-2;");
    // Byte by byte (about 100 pieces, well apart) it takes more than the 30 receives a
    // header may take, also when a few pieces arrive together.
    ASSERT_GT(sim->setFault("split-reply", "/Getlog.cgi", 1, {{"chunk", "1"}, {"delay", "8"}}), 0);
    EXPECT_EQ(getLog(reply, sizeof reply, &length), 0);

    for (const char* code : {"202", "500"}) {
        ASSERT_GT(sim->setFault("status", "/Getlog.cgi", 1, {{"code", code}}), 0);
        ReplyStatus status;
        std::memset(reply, '#', sizeof reply);
        length = 77;
        EXPECT_EQ(getLog(reply, sizeof reply, &length, &status), 0);
        EXPECT_EQ(status.httpStatus, static_cast<uint32_t>(std::stoi(code)));
        EXPECT_EQ(length, 77u);
    }

    ASSERT_GT(sim->setFault("no-length", "/Getlog.cgi"), 0);
    EXPECT_EQ(getLog(reply, sizeof reply, &length), 1);
    EXPECT_EQ(length, 0u);

    ASSERT_GT(sim->setFault("short-body", "/Getlog.cgi", 1, {{"send", "5"}}), 0);
    std::memset(reply, '#', sizeof reply);
    length = 77;
    EXPECT_EQ(getLog(reply, sizeof reply, &length), 0);
    EXPECT_EQ(length, 77u);
    EXPECT_EQ(reply[0], '#');

    ASSERT_GT(sim->setFault("stall-reply", "/Getlog.cgi", 1, {{"ms", "3000"}}), 0);
    KernelFixture::stallScale();
    EXPECT_EQ(getLog(reply, sizeof reply, &length), 0); // 15 s on the test scale
    KernelFixture::requestScale();

    // Oversize: more than the caller's buffer holds.
    ASSERT_TRUE(sim->setReply("/Getlog.cgi", 200, std::string(65, 'x')));
    EXPECT_EQ(getLog(reply, sizeof reply, &length), 0);

    // "/Reboot.cgi" is taken as sent when the device restarts without answering
    // (silence past the short wait, or a close), and refused on another status.
    const std::string reboot = "/Reboot.cgi";
    const auto sendReboot = [&reboot] {
        // On the real scale: a 15 s receive would show if the whole reply were awaited.
        return VardoSendCommand(kCgiReboot, reboot.c_str(), static_cast<uint32_t>(reboot.size()), nullptr, 0, nullptr,
                                0, nullptr, 0, nullptr, kRequestSeconds, kRequestSeconds, 0);
    };
    ASSERT_GT(sim->setFault("stall-reply", "/Reboot.cgi", 1, {{"ms", "60000"}}), 0);
    EXPECT_EQ(sendReboot().kind(), ReplyKind::Taken);
    ASSERT_GT(sim->setFault("refuse", "/Reboot.cgi", 1), 0);
    EXPECT_EQ(sendReboot().kind(), ReplyKind::Taken);
    ASSERT_GT(sim->setFault("status", "/Reboot.cgi", 1, {{"code", "500"}}), 0);
    const RequestResult refused = sendReboot();
    EXPECT_EQ(refused.kind(), ReplyKind::Refused);
    EXPECT_EQ(refused.httpStatus(), 500u);
    EXPECT_TRUE(sim->waitForRequests(3, "/Reboot.cgi"));
}

TEST_F(SessionDevSim, GarbageRepliesNeverOverrun)
{
    start({"--model", "412E"});
    const std::string garbage[] = {
        "Session-ID=" + std::string(3000, 'Z'),                  // over the reply buffer, no ";"
        std::string(900, '\xff'),                                // binary
        "Session-ID=;Firmware-Version=" + std::string(400, '9'), // empty cookie, long version
        "Session-ID",                                            // key without anything after it
    };
    for (const std::string& body : garbage) {
        ASSERT_TRUE(sim->setReply("/Login.cgi", 200, body));
        const LoginOutcome outcome = RunLoginExchange("admin", "admin", ReplyExchange::ReLogin);
        EXPECT_NE(outcome, LoginOutcome::UnsupportedProduct);
        EXPECT_LE(g_szCookie.get().size(), 63u);
        EXPECT_LE(app().str_FWVersion.get().size(), 255u);
    }
    ASSERT_TRUE(
        sim->setReply("/Getdeviceinfo.cgi", 200, "MASTERNUM=200;SLAVENUM=255;MID;MTYPE" + std::string(500, ';')));
    EXPECT_EQ(RunDeviceInfoExchange(ReplyExchange::ReLogin), 1);
    EXPECT_EQ(app().C_ControlD.state().count, PtzTargetList::kCapacity);
}

// A device-information reply of status 200 that holds none of its items is no device
// information for any exchange; one known item is enough.
TEST_F(SessionDevSim, DeviceInformationWithoutItsItemsIsNone)
{
    start({"--model", "467E"});
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::LoginDialog), LoginOutcome::Success);
    for (const ReplyExchange who : {ReplyExchange::Connect, ReplyExchange::MainDialog, ReplyExchange::ReLogin}) {
        SCOPED_TRACE(int(who));
        ASSERT_GT(sim->setFault("status", "/Getdeviceinfo.cgi", 1, {{"code", "200"}, {"body", "junk"}}), 0);
        ReplyStatus status;
        EXPECT_EQ(RunDeviceInfoExchange(who, nullptr, &status), 0);
        EXPECT_EQ(status.httpStatus, 0u);
        ASSERT_GT(sim->setFault("status", "/Getdeviceinfo.cgi", 1, {{"code", "200"}, {"body", "junk;USERLEVEL=20;"}}),
                  0);
        EXPECT_EQ(RunDeviceInfoExchange(who), 1);
        EXPECT_EQ(app().w_UserLevel.load(), 20);
    }
}

TEST_F(SessionDevSim, PendingWebPortReachesTheMovedDevice)
{
    start({"--model", "412E"});
    DevSim moved({"--model", "412E"});
    ASSERT_TRUE(moved.ok()) << moved.error();
    ASSERT_EQ(RunLoginExchange("admin", "admin", ReplyExchange::ReLogin), LoginOutcome::Success);

    // The network page's Apply: the new port is pending, then the IP section goes out.
    g_PendingNetworkSettings.clear();
    ASSERT_TRUE(g_PendingNetworkSettings.setWebPort(moved.port()));
    const auto ip = app().m_DeviceConfig.read(kSysCfgIP);
    ASSERT_EQ(SetSystemConfig(kSysCfgIP, ip.data(), static_cast<uint32_t>(ip.size()), 0), 1);
    EXPECT_EQ(app().m_Settings.m_wWebPort.load(), moved.port());
    EXPECT_EQ(sim->requests("/SetSysCfg.cgi").size(), 1u);

    std::vector<uint8_t> inf(44);
    ASSERT_EQ(GetSystemConfig(kSysCfgINF, inf.data(), static_cast<uint32_t>(inf.size())), 1);
    EXPECT_EQ(moved.requests("/GetSysCfg.cgi").size(), 1u);
    EXPECT_TRUE(sim->requests("/GetSysCfg.cgi").empty());
}

namespace {

struct ResultReceiver : QObject {
    std::vector<intptr_t> results;
    bool event(QEvent* e) override
    {
        if (e->type() != platform::AppMessageEvent::eventType())
            return QObject::event(e);
        auto* m = static_cast<platform::AppMessageEvent*>(e);
        if (m->message() == WM_CONNECT_RESULT)
            results.push_back(m->lParam());
        return true;
    }
};

} // namespace

TEST_F(SessionDevSim, ConnectExchangePostsItsResult)
{
    start({"--model", "467E", "--userlevel", "30"});
    int argc = 0;
    QCoreApplication qapp(argc, nullptr);
    ResultReceiver receiver;
    const platform::WindowHandle owner = platform::registerWindow(&receiver);
    std::vector<std::string> messages;
    std::mutex messagesMutex;

    CreateLoginObject();
    Login& login = *g_pLogin;
    auto run = [&](const std::string& user, const std::string& password) {
        login.m_pOwner = owner;
        login.m_strServer = "127.0.0.1";
        login.m_strPort = std::to_string(sim->port()) + "x"; // read as a decimal number
        login.m_strUser = user;
        login.m_strPassword = password;
        login.m_showMessage = [&](const std::string& text) {
            std::lock_guard lock(messagesMutex);
            messages.push_back(text);
        };
        app().m_Settings.m_wWebPort.store(1);
        EXPECT_EQ(login.CreateThread(), 1);
        // Bound for a hung exchange only: three requests, each waiting at most 15 s.
        EXPECT_TRUE(login.waitFinished(60000));
        QCoreApplication::processEvents();
        return login.exitCode();
    };

    EXPECT_EQ(run("admin", "admin"), 1);
    EXPECT_EQ(app().m_Settings.m_wWebPort.load(), sim->port());
    EXPECT_EQ(app().w_UserLevel.load(), 30);
    EXPECT_EQ(app().str_ProductID.get(), "467E");
    EXPECT_EQ(app().C_ControlD.state().count, 0); // the connect exchange leaves the list alone
    EXPECT_EQ(sim->requests().back().target, "/Getdeviceinfo.cgi?Cookie=3F2A9C0D5B7E41A8&RES=0&QUA=0");

    // The device answers the login but not the device information.
    ASSERT_GT(sim->setFault("status", "/Getdeviceinfo.cgi", 1, {{"code", "500"}}), 0);
    g_szCookie.clear();
    EXPECT_EQ(run("admin", "admin"), 0);
    EXPECT_EQ(g_szCookie.get(), "3F2A9C0D5B7E41A8");

    // A password with a line break is never sent: a failure and a message that says why.
    const size_t before = sim->requests().size();
    EXPECT_EQ(run("admin", "ad\r\nmin"), 0);
    EXPECT_EQ(sim->requests().size(), before);

    EXPECT_EQ(run("", "admin"), 0); // nothing posted
    EXPECT_EQ(receiver.results, (std::vector<intptr_t>{1, -1, -1}));
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Login error !!",
                                        "The user name and the password cannot contain line breaks or NUL characters.",
                                        "Username or password is not correct"}));

    DestroyLoginObject();
    platform::unregisterWindow(owner);
}

TEST_F(SessionDevSim, ClosingTheConnectThreadEndsAStalledExchange)
{
    start({"--model", "412E"});
    ASSERT_GT(sim->setFault("stall-reply", "/Login.cgi", 1, {{"ms", "60000"}}), 0);
    CreateLoginObject();
    g_pLogin->m_strServer = "127.0.0.1";
    g_pLogin->m_strPort = std::to_string(sim->port());
    g_pLogin->m_strUser = "admin";
    g_pLogin->m_strPassword = "admin";
    g_pLogin->m_showMessage = [](const std::string&) {};
    ASSERT_EQ(g_pLogin->CreateThread(), 1);
    ASSERT_TRUE(sim->waitForRequests(1, "/Login.cgi"));
    DestroyLoginObject(); // joins: returns only once the exchange has ended
    EXPECT_FALSE(g_pLogin);
}
