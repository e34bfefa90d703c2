// The camera control against the device simulator on loopback: panel keys of the
// control panel, click-to-aim, the pan-tilt power key with the PTZ selection, the
// R.E.T.R. and power keys, the 650C's image toolbar, the buzzer panel, and a sweep of
// every panel key of every class of the shipped control file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "controls/VtxButton.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/ProcessResources.h"
#include "core/PtzTargetList.h"
#include "core/SessionTestSupport.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"
#include "fakes/DevSim.h"
#include "fakes/QtTestApp.h"
#include "fakes/XKeys.h"
#include "media/LivePipeline.h"
#include "platform/Messages.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CameraControlPanel.h"
#include "viewer/ChannelBar.h"
#include "viewer/CmosToolBarDialog.h"
#include "viewer/DeviceTestDialog.h"
#include "viewer/ImageAdjustDialog.h"
#include "viewer/PTZSelectDialog.h"
#include "viewer/PtzAimCommand.h"
#include "viewer/model/CameraControlState.h"
#include "viewer/model/ControlFile.h"
#include "viewer/model/ControlProtocols.h"
#include "viewer/model/PanelCommands.h"
#include "viewer/model/PanelTable.h"
#include "viewer/model/Rs485Sender.h"

using namespace viewer;
using testfakes::DevSim;
using testfakes::DevSimRequest;

namespace {

class CameraEnvironment : public testfakes::QtAppEnvironment {
public:
    void SetUp() override
    {
        // The skin pictures lie beside the program.
        ::setenv("CORVEXA_PROGRAM_DIR", CORVEXA_BIN_DIR, 1);
        testfakes::QtAppEnvironment::SetUp();
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CameraEnvironment);

const std::string kCookie = "3F2A9C0D5B7E41A8"; // the simulator's session id

std::string hex(const std::string& bytes)
{
    std::string out;
    char b[4];
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

class CameraControl : public ::testing::Test {
protected:
    void start(const std::string& model)
    {
        sim = std::make_unique<DevSim>(std::vector<std::string>{"--model", model, "--fps", "0"});
        ASSERT_TRUE(sim->ok()) << sim->error();
        fixture.pointAt(sim->port());
        core::SetHostHeaderText("192.0.2.77");
        ASSERT_EQ(core::RunLoginExchange("admin", "admin", core::ReplyExchange::Connect), core::LoginOutcome::Success);
        k().str_ProductID.set(model);
        k().w_UserLevel = 30;
        k().C_ControlD.Clear();
        cameraControlState().reset();
        firstRequest = sim->requests().size();
    }
    ~CameraControl() override
    {
        core::SetHostHeaderText("");
        core::g_szCookie.clear();
        cameraControlState().reset();
    }
    core::AppKernel& k() { return fixture.kernel(); }
    // The requests of a path since start().
    std::vector<DevSimRequest> sent(const std::string& path)
    {
        std::vector<DevSimRequest> out;
        const auto all = sim->requests();
        for (size_t i = firstRequest; i < all.size(); ++i)
            if (all[i].path == path)
                out.push_back(all[i]);
        return out;
    }
    // A panel on a window that was never set up: the handlers need only its command
    // table and its (absent) keys.
    CameraControlPanel& panel()
    {
        if (!dialog) {
            dialog = std::make_unique<CBrennixDlg>(k());
            panel_ = installCameraControl(*dialog, k());
            panel_->bindings = [this] { return &bindings; };
        }
        return *panel_;
    }
    void loadControlFile(const std::string& text)
    {
        ASSERT_TRUE(file.parse(text));
        BindControlProtocols(file, bindings);
    }
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const std::string& c : fixture.hooks.calls())
            if (c.rfind("box:", 0) == 0)
                out.push_back(c);
        return out;
    }

    sessiontest::KernelFixture fixture;
    std::unique_ptr<DevSim> sim;
    size_t firstRequest = 0;
    ControlFile file;
    ControlBindings bindings;
    std::unique_ptr<CBrennixDlg> dialog;
    CameraControlPanel* panel_ = nullptr;
};

const char* const kPelcoFile =
    "[DEVICE NUMBER]\n3\n"
    "[DEVICE NAME]\nPTZ PELCO\n[JOYSTICK_LEFT]\n0x05 0xFF 0xC0 0x%B 0x57 0x7F\n[AUTO]\n0x02 0x41 0x%D\n"
    "[DEVICE NAME]\nPTZ PELCO D\n[JOYSTICK_UP]\n0x03 0x55 0x%D 0x%2\n"
    "[DEVICE NAME]\n4CH NETWORK DVR\n[SELECT]\n0x02 0x53 0x%1\n[POWER]\n0x01 0x50\n"
    "[EOF]\nEND\n";

} // namespace

// One row a case: the target list, the key, the request line and body it sends.
TEST_F(CameraControl, PanelKeysTable)
{
    struct Row {
        const char* name;
        const char* model;
        uint8_t multich;
        std::function<void(core::PtzTargetList&)> targets;
        int controlId;
        bool turbo;
        std::string target; // path and query, "$C" for the cookie
        std::string body;
    };
    auto slaves467 = [](core::PtzTargetList& l) {
        l.Add(2400, 1, 10, core::kTargetMaster);
        l.Add(2400, 1, 11, core::kTargetSlave);
        l.Add(2400, 2, 11, core::kTargetSlave);
        l.Add(2400, 3, 18, core::kTargetSlave);
        l.MakeCurrent(core::kTargetSlave, 2);
    };
    const Row rows[] = {
        {"SlavePelcoLeft", "467E", 0, slaves467, 8240, false,
         "/RS485Cmd.cgi?Control=467E&CH=2&MASTER=0&PELOCO=1&PROTOCOL=PELCO&Cookie=$C", "05 FF C0 03 57 7F 01 32"},
        {"SlavePelcoLeftTurbo", "467E", 0, slaves467, 8240, true,
         "/RS485Cmd.cgi?Control=467E&CH=2&MASTER=0&PELOCO=1&PROTOCOL=PELCO&Cookie=$C", "05 FF C0 03 57 7F 05 32"},
        {"SlavePelcoAutoNoPair", "467E", 0, slaves467, 8283, false,
         "/RS485Cmd.cgi?Control=467E&CH=2&MASTER=0&Cookie=$C", "02 41 01 01 32"},
        {"Master412PelcoD", "412E", 0,
         [](core::PtzTargetList& l) {
             l.Add(2400, 1, 10, core::kTargetMaster);
             l.Add(2400, 6, 25, core::kTargetMaster);
             l.MakeCurrent(core::kTargetMaster, 1);
         },
         8241, false, "/RS485Cmd.cgi?Control=467E&CH=1&PELOCO=1&PROTOCOL=PELCO&MASTER=1&Cookie=$C",
         "03 55 06 5B 01 32"},
        {"MultiChannelRecorderSelect", "467E", 1,
         [](core::PtzTargetList& l) {
             l.Add(0, 0, 10, core::kTargetMaster);
             l.Add(2400, 4, 18, core::kTargetMaster);
         },
         8222, false, "/RS485Cmd.cgi?Control=467E&MASTER=1&Cookie=$C", "02 53 3C 01 32"},
    };
    start("467E");
    loadControlFile(kPelcoFile);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        k().str_ProductID.set(row.model);
        k().b_MultiChannel = row.multich;
        k().C_ControlD.Clear();
        row.targets(k().C_ControlD);
        cameraControlState().turboOn = row.turbo ? 1 : 0;
        const size_t before = sent("/RS485Cmd.cgi").size();
        ASSERT_TRUE(panel().parent() != nullptr);
        dialog->commands().dispatchCommand(row.controlId);
        const auto requests = sent("/RS485Cmd.cgi");
        ASSERT_EQ(requests.size(), before + 1);
        const DevSimRequest& r = requests.back();
        std::string expected = row.target;
        expected.replace(expected.find("$C"), 2, kCookie);
        EXPECT_EQ(r.target, expected);
        EXPECT_EQ(hex(r.body), row.body);
        EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    }
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(sim->stateValue("rs485_malformed"), 0);
}

// The end of the program handled while a panel or power request waits for its reply
// (the wait's event loop runs it) releases the control-file records; the request
// keeps the ones its command points into until it is done.
TEST_F(CameraControl, CloseDuringAStalledKeyKeepsTheCommandAlive)
{
    start("412E");
    auto window = std::make_unique<CBrennixDlg>(k());
    installCameraControl(*window, k()); // the shared record's bindings
    for (const int controlId : {8241, 8311}) {
        SCOPED_TRACE(controlId);
        auto protocols = std::make_shared<ControlProtocols>();
        ASSERT_TRUE(protocols->file.parse(kPelcoFile));
        BindControlProtocols(protocols->file, protocols->bindings);
        const std::weak_ptr<ControlProtocols> records = protocols;
        k().lp_ControlDevices = std::move(protocols);
        k().C_ControlD.Clear();
        k().C_ControlD.Add(2400, 6, controlId == 8311 ? 10 : 25, core::kTargetMaster);
        k().C_ControlD.MakeCurrent(core::kTargetMaster, 0);
        k().dw_ReceiveStarted = 1;
        ASSERT_GE(sim->setFault("stall-reply", "/RS485Cmd.cgi", 1, {{"ms", "800"}}), 0);
        const size_t before = sent("/RS485Cmd.cgi").size();
        bool closed = false;
        bool heldWhileWaiting = false;
        QTimer::singleShot(200, [&] {
            core::ExitProcessResource(k());
            closed = true;
            heldWhileWaiting = !records.expired();
        });
        window->commands().dispatchCommand(controlId);
        EXPECT_TRUE(closed) << "the close came while the request waited";
        EXPECT_TRUE(heldWhileWaiting);
        EXPECT_EQ(k().lp_ControlDevices, nullptr);
        EXPECT_TRUE(records.expired()) << "released once the request was done";
        EXPECT_EQ(sent("/RS485Cmd.cgi").size(), before + 1);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CameraControl, KeysWithoutRecordOrStream)
{
    start("467E");
    loadControlFile(kPelcoFile);
    k().C_ControlD.Add(2400, 1, 11, core::kTargetMaster); // PTZ SLAVE: no record in this file
    panel();
    dialog->commands().dispatchCommand(8240);
    dialog->commands().dispatchCommand(kIdPowerKey); // no stream received
    k().C_ControlD.Clear();
    k().C_ControlD.Add(2400, 1, 10, core::kTargetMaster);
    k().dw_ReceiveStarted = 1;
    dialog->commands().dispatchCommand(kIdPowerKey);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4093", "box:4034"}));
    const auto requests = sent("/RS485Cmd.cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(hex(requests[0].body), "01 50 01 32");
}

TEST_F(CameraControl, FailedSendShowsMessage)
{
    start("467E");
    loadControlFile(kPelcoFile);
    k().C_ControlD.Add(2400, 1, 10, core::kTargetMaster);
    sim->setFault("status", "/RS485Cmd.cgi", 1, {{"code", "500"}});
    panel();
    dialog->commands().dispatchCommand(8222);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4065"}));
}

// Templates outside the format are refused with 4084 before anything is sent.
TEST_F(CameraControl, TemplatesOutsideTheFormatSendNothing)
{
    start("412E");
    k().C_ControlD.Add(2400, 1, 8, core::kTargetMaster);
    std::string tooLong = "0x3E";
    for (int i = 0; i < 62; ++i)
        tooLong += " 0x11";
    const char* const templates[] = {
        "0x00",                     // no bytes
        tooLong.c_str(),            // 62 command bytes: beyond the 64-byte frame
        "0x03 0x%7 0x05 0xAA",      // the variant's length runs off the template
        "0x04 0x%3 0x05 0xAA 0xBB", // %3 copy without %5 or a closing 0
        "0x03 0x%A 0x01 0x22",      // no second %A variant
    };
    ControlDevice owner;
    for (const char* text : templates) {
        ControlCommand command;
        command.owner = &owner;
        ParseCommandLine(command, text);
        EXPECT_EQ(SendRs485Command(CaptureRs485Session(k()), command, 1, 0), 0) << text;
    }
    // A placeholder beyond byte 31 is refused by the reader: the key then has no bytes.
    ControlCommand late;
    std::string line = "0x21";
    for (int i = 0; i < 32; ++i)
        line += " 0x01";
    line += " 0x%D";
    EXPECT_EQ(ParseCommandLine(late, line), ControlFileIssue::PlaceholderOutOfRange);
    EXPECT_EQ(SendRs485Command(CaptureRs485Session(k()), late, 1, 0), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>(6, "box:4084"));
    EXPECT_TRUE(sent("/RS485Cmd.cgi").empty());
}

// The detection page's way in: the shared record's control file, by entry.
TEST_F(CameraControl, SendPanelCommandFromOutsideThePanel)
{
    start("412E");
    ASSERT_EQ(viewer::LoadControlFile(k()), 1);
    viewer::BindControlProtocols(k());
    k().C_ControlD.Add(2400, 1, 10, core::kTargetMaster);
    EXPECT_EQ(SendPanelCommand(k(), false, 2), 1);  // CH 3
    EXPECT_EQ(SendPanelCommand(k(), false, 59), 0); // the turbo key sends nothing
    const auto requests = sent("/RS485Cmd.cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/RS485Cmd.cgi?Control=467E&CH=0&MASTER=1&Cookie=" + kCookie);
    EXPECT_EQ(sim->stateValue("rs485_malformed"), 0);
}

// The simulator parses every body and refuses one whose count disagrees with its length.
TEST_F(CameraControl, SimulatorParsesTheBody)
{
    start("412E");
    EXPECT_EQ(SendRs485Request({{"Control", "467E"}}, {2, 0xAB, 0xCD, 5, 0x32}, 15), 1);
    EXPECT_EQ(SendRs485Request({{"Control", "467E"}}, {5, 1, 2}, 15), 0);
    EXPECT_EQ(sim->stateValue("rs485_commands"), 1);
    EXPECT_EQ(sim->stateValue("rs485_malformed"), 1);
    std::ifstream log(sim->logPath());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"rs485\":{\"count\":2,\"bytes\":\"AB CD\",\"repeat\":5,\"interval\":50,\"length_ok\":true}"),
              std::string::npos);
    EXPECT_NE(text.find("\"count\":5,\"bytes\":\"01 02\",\"repeat\":null,\"interval\":null,\"length_ok\":false"),
              std::string::npos);
}

TEST_F(CameraControl, ClickToAim)
{
    start("467E");
    k().C_ControlD.Add(2400, 1, 10, core::kTargetMaster);
    k().C_ControlD.Add(2400, 9, 11, core::kTargetSlave);
    k().C_ControlD.MakeCurrent(core::kTargetSlave, 0);
    k().w_MarkerCountdown = 0;
    const int cell = 5 + 16 * 7;
    ASSERT_EQ(SendPtzAimCommand(k(), cell), 1);
    const auto requests = sent("/RS485Cmd.cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/RS485Cmd.cgi?Control=467E&CH=0&MASTER=0&Cookie=" + kCookie);
    const uint8_t sum = uint8_t(0xD0 + 9 + 60 + 0x52 + cell);
    char expected[64];
    std::snprintf(expected, sizeof expected, "07 D0 09 3C 52 75 00 %02X 01 32", sum);
    EXPECT_EQ(hex(requests[0].body), expected);
    EXPECT_EQ(k().w_MarkerCountdown.load(), 4);

    // A failed aim leaves the marker off and says so.
    k().w_MarkerCountdown = 0;
    sim->setFault("status", "/RS485Cmd.cgi", 1, {{"code", "500"}});
    EXPECT_EQ(SendPtzAimCommand(k(), cell), 0);
    EXPECT_EQ(k().w_MarkerCountdown.load(), 0);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4065"}));
}

TEST_F(CameraControl, PtzKeySelectsSlaveByNumber)
{
    start("412E");
    core::PtzTargetList& list = k().C_ControlD;
    list.Add(2400, 1, 10, core::kTargetMaster);
    for (int i = 0; i < 12; ++i)
        list.Add(2400, uint8_t(20 + i), 11, core::kTargetSlave);
    int offeredNumber = -1;
    panel().runPtzSelect = [&](bool isMaster, int ordinal, int& number) {
        EXPECT_TRUE(isMaster);
        offeredNumber = ordinal + 1;
        number = 10;
        return kPtzSelectOk;
    };
    panel().OnPtzPowerButton();
    EXPECT_EQ(offeredNumber, 1);
    auto requests = sent("/RS485Cmd.cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/RS485Cmd.cgi?Control=467E&MASTER=1&Cookie=" + kCookie);
    EXPECT_EQ(hex(requests[0].body), "02 06 05 01 32");
    EXPECT_FALSE(list.IsCurrentMaster());
    EXPECT_EQ(list.GetCurrentId(), 29);
    EXPECT_EQ(k().b_PointerMode.load(), 2);

    // 17 names no PTZ: message, nothing sent, the list as it was.
    panel().runPtzSelect = [](bool, int, int& number) {
        number = 17;
        return kPtzSelectOk;
    };
    panel().OnPtzPowerButton();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4095"}));
    EXPECT_EQ(sent("/RS485Cmd.cgi").size(), 1u);
    EXPECT_EQ(list.GetCurrentId(), 29);

    // ESC from a slave: back to the control centre.
    panel().runPtzSelect = [](bool isMaster, int, int&) {
        EXPECT_FALSE(isMaster);
        return kPtzSelectEsc;
    };
    panel().OnPtzPowerButton();
    requests = sent("/RS485Cmd.cgi");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(hex(requests[1].body), "01 10 01 32");
    EXPECT_TRUE(list.IsCurrentMaster());
    EXPECT_EQ(k().b_PointerMode.load(), 1);
}

// A selection the device refuses or never answers leaves the target list and the
// pointer mode as they were: the device steers what it steered, and so do the keys.
TEST_F(CameraControl, PtzKeySelectionTheDeviceDidNotTakeChangesNothing)
{
    start("412E");
    core::PtzTargetList& list = k().C_ControlD;
    list.Add(2400, 1, 10, core::kTargetMaster);
    for (int i = 0; i < 3; ++i)
        list.Add(2400, uint8_t(20 + i), 11, core::kTargetSlave);
    panel().runPtzSelect = [](bool, int, int& number) {
        number = 2;
        return kPtzSelectOk;
    };
    k().b_PointerMode = 1;
    for (const char* kind : {"status", "refuse"}) {
        SCOPED_TRACE(kind);
        sim->setFault(kind, "/RS485Cmd.cgi", 1, {{"code", "500"}});
        panel().OnPtzPowerButton();
        EXPECT_TRUE(list.IsCurrentMaster());
        EXPECT_EQ(list.GetCurrentId(), 1);
        EXPECT_EQ(k().b_PointerMode.load(), 1);
    }
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4065", "box:4065"}));

    // Taken: the slave is current.
    panel().OnPtzPowerButton();
    EXPECT_FALSE(list.IsCurrentMaster());
    EXPECT_EQ(list.GetCurrentId(), 21);
    EXPECT_EQ(k().b_PointerMode.load(), 2);
}

TEST_F(CameraControl, PtzKeyCancelOn467ReadsSlavesAgain)
{
    start("467E");
    k().w_UserLevel = 30;
    core::PtzTargetList& list = k().C_ControlD;
    list.Add(2400, 1, 10, core::kTargetMaster);
    list.Add(2400, 3, 11, core::kTargetSlave);
    list.MakeCurrent(core::kTargetSlave, 0);
    panel().runPtzSelect = [](bool, int, int&) { return kPtzSelectCancel; };
    panel().OnPtzPowerButton();
    EXPECT_EQ(sent("/PTZReset.cgi").size(), 2u);
    EXPECT_TRUE(sent("/RS485Cmd.cgi").empty());

    // A normal user of a 467E may not switch it at all.
    k().w_UserLevel = 10;
    panel().OnPtzPowerButton();
    EXPECT_EQ(sent("/PTZReset.cgi").size(), 2u);
}

TEST_F(CameraControl, RetrKeyAsksForTheOtherState)
{
    start("467E");
    k().C_ControlD.SetRetrState(1);
    panel();
    dialog->commands().dispatchCommand(kIdRetrKey);
    k().C_ControlD.SetRetrState(0);
    dialog->commands().dispatchCommand(kMenuRetr);
    const auto requests = sent("/SetRetr.cgi");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/SetRetr.cgi?Cookie=" + kCookie + "&SET=0");
    EXPECT_EQ(requests[1].target, "/SetRetr.cgi?Cookie=" + kCookie + "&SET=1");
}

TEST_F(CameraControl, LocalKeysSendNothing)
{
    start("467E");
    k().b_PointerMode = 1;
    panel();
    dialog->commands().dispatchCommand(kIdHotPointKey);
    EXPECT_EQ(k().b_PointerMode.load(), 2);
    dialog->commands().dispatchCommand(kMenuHotPoint);
    EXPECT_EQ(k().b_PointerMode.load(), 1);
    dialog->commands().dispatchCommand(kIdActionPresetKey);
    EXPECT_EQ(cameraControlState().presetMode.load(), 1u);
    dialog->commands().dispatchCommand(kIdTurboKey);
    EXPECT_EQ(cameraControlState().turboOn.load(), 1u);
    EXPECT_EQ(sim->requests().size(), firstRequest);
}

// Every panel key of every class of the shipped file builds a body the device parses.
TEST_F(CameraControl, ShippedFileSweep)
{
    start("467E");
    ASSERT_TRUE(file.load(std::string(CORVEXA_BIN_DIR) + "/CtrlFile.ini"));
    BindControlProtocols(file, bindings);
    int sentCount = 0;
    for (int c = 0; c < kDeviceClassCount; ++c) {
        const ControlDevice* d = bindings.device(c);
        ASSERT_NE(d, nullptr) << "no record for class " << DeviceClassTable[size_t(c)].name;
        k().C_ControlD.Clear();
        k().C_ControlD.Add(2400, 2, uint8_t(c), core::kTargetMaster);
        for (bool preset : {false, true}) {
            cameraControlState().presetMode = preset ? 1 : 0;
            const Rs485Session session = CaptureRs485Session(k());
            for (int e = 0; e < kPanelEntryCount; ++e) {
                const PanelButton& b = panelButton(c, e);
                if (!(b.flags & PanelShown) || !panelSendsCommand(e))
                    continue;
                ASSERT_EQ(SendRs485Command(session, d->commands[size_t(e)], 5, b.flags), 1)
                    << DeviceClassTable[size_t(c)].name << " entry " << e;
                ++sentCount;
            }
        }
    }
    EXPECT_GT(sentCount, 500);
    EXPECT_EQ(sim->stateValue("rs485_commands"), sentCount);
    EXPECT_EQ(sim->stateValue("rs485_malformed"), 0);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(CameraControl, CmosToolBarMirrorsTheCamera)
{
    start("650C");
    CCmosToolBarDialog bar;
    ASSERT_TRUE(bar.OnInitDialog());
    bar.show();
    auto images = [&] {
        std::string s;
        for (int i = 0; i < 6; ++i)
            s += char('0' + bar.button(i)->core().currentImage());
        return s;
    };
    EXPECT_EQ(images(), "100000");
    platform::PostMessage(bar.handle(), core::WM_CMOS_STATE, 0x83);
    ASSERT_TRUE(testfakes::pumpUntil([&] { return bar.state().zoomMode == 3; }));
    EXPECT_EQ(images(), "000100");
    EXPECT_EQ(bar.state().hFlip, 1);
    EXPECT_EQ(bar.state().vFlip, 0);

    // Horizontal flip: the pressed axis inverted from the report, the other as reported.
    bar.button(6)->click();
    bar.button(7)->click();
    auto rotate = sent("/OV9653Rotate.cgi");
    ASSERT_EQ(rotate.size(), 2u);
    EXPECT_EQ(rotate[0].target, "/OV9653Rotate.cgi?Cookie=" + kCookie + "&HR=0&VR=0");
    EXPECT_EQ(rotate[1].target, "/OV9653Rotate.cgi?Cookie=" + kCookie + "&VR=1&HR=1");
    EXPECT_EQ(bar.state().hFlip, 1) << "a press changes no state";

    // Without a cookie the third zoom button sends MODE=2 alone; its picture goes back
    // to the reported window at once.
    core::g_szCookie.clear();
    bar.button(2)->click();
    auto zoom = sent("/OV9653Zoom.cgi");
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(zoom[0].target, "/OV9653Zoom.cgi?MODE=2");
    EXPECT_EQ(images(), "000100");
    // The camera now reports zoom window 2 with both flips as last set.
    EXPECT_EQ(sim->stateValue("cmos"), 0xC2);

    // A refused request: message 4065, nothing changes.
    sim->setFault("status", "/OV9653Zoom.cgi", 1, {{"code", "500"}});
    bar.button(0)->click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4065"}));
    EXPECT_EQ(images(), "000100");
}

// A request the device refuses (a status other than 200) is told as a refusal, "Send
// command to device is failed !!" (4065); only one that gets no answer (the
// connection closes) as "Send command timeout" (4064): the image toolbar's zoom and
// flip, a channel button, and the image adjustment's Apply.
TEST_F(CameraControl, ARefusalIsToldApartFromNoAnswer)
{
    start("412E");
    const auto box = [](uint32_t id) { core::viewerHooks().showMessageBox(id); };
    CCmosToolBarDialog toolbar;
    ASSERT_TRUE(toolbar.OnInitDialog());
    QWidget window;
    ChannelBar channels(k());
    channels.CreateButtons(&window, {});
    channels.showMessage = box;
    ImageAdjustDialog adjust({0, 128, 0}, ColourFamily::Offset128);
    adjust.showMessage = box;
    const struct {
        const char* path;
        std::function<void()> press;
    } requests[] = {
        {"/OV9653Zoom.cgi", [&] { toolbar.button(2)->click(); }},
        {"/OV9653Rotate.cgi", [&] { toolbar.button(6)->click(); }},
        {"/SetChannel.cgi", [&] { channels.OnChannelButton(kChannelFirstId + 2); }},
        {"/SetColor.cgi", [&] { adjust.applyButton()->click(); }},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.path);
        const size_t told = boxes().size();
        ASSERT_GT(sim->setFault("status", r.path, 1, {{"code", "500"}}), 0);
        r.press();
        ASSERT_GT(sim->setFault("refuse", r.path), 0);
        r.press();
        r.press(); // answered with 200: nothing to tell
        EXPECT_EQ(sent(r.path).size(), 3u);
        const std::vector<std::string> all = boxes();
        EXPECT_EQ(std::vector<std::string>(all.begin() + std::ptrdiff_t(told), all.end()),
                  (std::vector<std::string>{"box:4065", "box:4064"}));
    }
}

// A channel button of a 467E with MULTICH asks for the slave list, then for the
// channel. A device that fails both (it cannot be reached) is told once, not with a
// box for each request; one that fails the channel alone says so.
TEST_F(CameraControl, AChannelPressThatFailsTellsOnce)
{
    start("467E");
    k().b_MultiChannel = 1;
    k().m_Settings.m_bSelectedChannel = 0;
    QWidget window;
    ChannelBar channels(k());
    channels.CreateButtons(&window, {});
    channels.showMessage = [](uint32_t id) { core::viewerHooks().showMessageBox(id); };
    ASSERT_GT(sim->setFault("refuse", "", 2), 0);
    channels.OnChannelButton(kChannelFirstId + 2);
    EXPECT_EQ(boxes(), std::vector<std::string>{"box:4065"});
    ASSERT_GT(sim->setFault("status", "/SetChannel.cgi", 1, {{"code", "500"}}), 0);
    channels.OnChannelButton(kChannelFirstId + 2);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"box:4065", "box:4065"}));
    EXPECT_EQ(sent("/PTZReset.cgi").size(), 1u) << "the first press's slave list was refused before it was logged";
    EXPECT_EQ(sent("/SetChannel.cgi").size(), 1u);
}

// A Return held down on the image adjustment applies once: its repeats (sent as the
// X server sends them) send nothing more, nor do they close the failure box of one
// send only to bring up the next. A fresh press applies again.
TEST_F(CameraControl, AReturnHeldOnTheImageAdjustmentAppliesOnce)
{
    start("412E");
    ImageAdjustDialog adjust({0, 128, 0}, ColourFamily::Offset128);
    std::vector<uint32_t> told;
    adjust.showMessage = [&](uint32_t id) { told.push_back(id); };
    adjust.show();
    ASSERT_GT(sim->setFault("status", "/SetColor.cgi", -1, {{"code", "500"}}), 0);
    testfakes::XKeyboard::hold(adjust.edit(0), Qt::Key_Return, 3);
    testfakes::XKeyboard::deliver();
    EXPECT_EQ(sent("/SetColor.cgi").size(), 1u);
    EXPECT_EQ(told, std::vector<uint32_t>{core::IDS_SEND_COMMAND_FAILED});
    testfakes::XKeyboard::type(adjust.edit(0), Qt::Key_Return);
    testfakes::XKeyboard::deliver();
    EXPECT_EQ(sent("/SetColor.cgi").size(), 2u);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(adjust.isVisible()) << "Return applies; the dialog stays";
}

// The set-up's call creates the toolbar for the 650C only, beside the window, and the
// frame-header parser's report reaches it.
TEST_F(CameraControl, SetUpCreatesTheToolbarFor650COnly)
{
    start("412E");
    EXPECT_EQ(panel().cmosToolBar(), nullptr);
    dialog.reset();
    k().str_ProductID.set("650C");
    auto window = std::make_unique<CBrennixDlg>(k());
    window->setGeometry(300, 100, 400, 300);
    window->show();
    CameraControlPanel* p = installCameraControl(*window, k());
    ASSERT_NE(p->cmosToolBar(), nullptr);
    EXPECT_EQ(cameraControlPanel(*window), p);
    CCmosToolBarDialog& bar = *p->cmosToolBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.size(), QSize(kCmosToolBarWidth, kCmosToolBarHeight));
    // It stands at its start place until the window moves, then hangs at the window's
    // left edge, also where that is partly off the screen.
    const QRect work = window->screen()->availableGeometry();
    EXPECT_EQ(bar.pos(), CmosToolBarStartPos(work.size(), QSize(400, 300)));
    window->resize(400, 380);
    EXPECT_EQ(bar.pos(), CmosToolBarStartPos(work.size(), QSize(400, 300))) << "a resize is no move";
    for (const QPoint to : {QPoint(500, 120), QPoint(0, 0)}) {
        window->move(to);
        QApplication::processEvents();
        EXPECT_EQ(bar.pos(), CmosToolBarFollowPos(window->frameGeometry())) << to.x();
    }
    ASSERT_TRUE(media::LivePipeline::instance().services().postCmosState);
    media::LivePipeline::instance().services().postCmosState(0x41);
    ASSERT_TRUE(testfakes::pumpUntil([&] { return bar.state().zoomMode == 1; }));
    EXPECT_EQ(bar.state().vFlip, 1);
    window.reset();
    EXPECT_FALSE(media::LivePipeline::instance().services().postCmosState)
        << "the report goes nowhere once the window has gone";
}

TEST_F(CameraControl, BuzzerPanelRequests)
{
    start("467E");
    CDeviceTestDialog panel(k());
    panel.longButton()->click();
    panel.shortButton()->click();
    const auto requests = sent("/SetBuzzer.cgi");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/SetBuzzer.cgi?time=long&Cookie=" + kCookie);
    EXPECT_EQ(requests[1].target, "/SetBuzzer.cgi?Cookie=" + kCookie + "&time=stop");
    EXPECT_EQ(requests[2].target, "/SetBuzzer.cgi?time=short&Cookie=" + kCookie);
    EXPECT_EQ(panel.buzzerState(), 2);
    panel.longButton()->click();
    const auto again = sent("/SetBuzzer.cgi");
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[3].target, "/SetBuzzer.cgi?time=stop&Cookie=" + kCookie);
    EXPECT_EQ(panel.buzzerState(), 1);
    EXPECT_TRUE(boxes().empty());
}

// A buzzer command the device refused or never answered is told, each once; the
// panel carries on with the buzzer the operator chose.
TEST_F(CameraControl, ABuzzerCommandTheDeviceDidNotTakeIsTold)
{
    start("467E");
    CDeviceTestDialog panel(k());
    const std::string refused = "box:" + std::to_string(core::IDS_SEND_COMMAND_FAILED);
    const std::string unanswered = "box:" + std::to_string(core::IDS_SEND_COMMAND_TIMEOUT);
    ASSERT_GT(sim->setFault("status", "/SetBuzzer.cgi", 1, {{"code", "400"}}), 0);
    panel.longButton()->click();
    EXPECT_EQ(boxes(), std::vector<std::string>{refused});
    EXPECT_EQ(panel.buzzerState(), 1);

    ASSERT_GT(sim->setFault("refuse", "/SetBuzzer.cgi", 2), 0); // the stop and the short buzzer
    panel.shortButton()->click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{refused, unanswered, unanswered}));
    EXPECT_EQ(panel.buzzerState(), 2);
    EXPECT_EQ(sent("/SetBuzzer.cgi").size(), 3u);
}

// ---------------------------------------------------------------- widgets alone

TEST(PtzSelectDialog, StartValueAndLayoutByMode)
{
    PTZSelectDialog slave(false, 0);
    EXPECT_EQ(slave.numberEdit()->text(), "1");
    EXPECT_FALSE(slave.escButton()->isHidden());
    EXPECT_EQ(slave.cancelButton()->geometry(), QRect(90, 44, 98, 36));
    EXPECT_EQ(slave.escButton()->toolTip(), "Back to control center ");
    EXPECT_TRUE(slave.okButton()->toolTip().isEmpty());

    PTZSelectDialog master(true, 255);
    EXPECT_EQ(master.numberEdit()->text(), "256");
    EXPECT_TRUE(master.escButton()->isHidden());
    EXPECT_EQ(master.cancelButton()->geometry(), QRect(172, 42, 98, 37));
    PTZSelectDialog scaled(true, 2, 1.5f);
    EXPECT_EQ(scaled.numberEdit()->text(), "3");
    EXPECT_EQ(scaled.cancelButton()->geometry(), QRect(258, 63, 147, 55));
}

TEST(PtzSelectDialog, Results)
{
    auto run = [](PTZSelectDialog& d, const std::function<void()>& act) {
        QTimer::singleShot(0, &d, act);
        return d.exec();
    };
    {
        PTZSelectDialog d(false, 0);
        EXPECT_EQ(run(d,
                      [&] {
                          d.numberEdit()->setText("10");
                          d.okButton()->click();
                      }),
                  kPtzSelectOk);
        EXPECT_EQ(d.m_nPtzNumber, 10);
    }
    {
        PTZSelectDialog d(false, 4);
        EXPECT_EQ(run(d,
                      [&] {
                          d.numberEdit()->setText("7");
                          d.escButton()->click();
                      }),
                  kPtzSelectEsc);
        EXPECT_EQ(d.m_nPtzNumber, 5) << "ESC does not read the field";
    }
    {
        PTZSelectDialog d(true, 0);
        EXPECT_EQ(run(d, [&] { d.cancelButton()->click(); }), kPtzSelectCancel);
    }
    {
        // An empty field: the dialog asks for a number and stays open.
        PTZSelectDialog d(false, 0);
        QString asked;
        d.onInvalidNumber = [&](const QString& text) { asked = text; };
        EXPECT_EQ(run(d,
                      [&] {
                          d.numberEdit()->clear();
                          d.okButton()->click();
                          EXPECT_TRUE(d.isVisible());
                          d.reject();
                      }),
                  kPtzSelectCancel);
        EXPECT_FALSE(asked.isEmpty());
    }
}

TEST(DeviceTestPanel, MessagesShowAndHideTheCheckBox)
{
    const core::StreamState stream;
    CDeviceTestDialog panel(stream);
    panel.sendRequest = [](const BuzzerParams&) {};
    panel.show();
    EXPECT_TRUE(panel.multiChannelCheck()->isHidden());
    platform::PostMessage(panel.handle(), kTestPanelShowCheck);
    ASSERT_TRUE(testfakes::pumpUntil([&] { return !panel.multiChannelCheck()->isHidden(); }));
    panel.multiChannelCheck()->click();
    EXPECT_TRUE(panel.multiChannelCheck()->isChecked());
    EXPECT_TRUE(panel.multiChannel());
    panel.multiChannelCheck()->click();
    EXPECT_FALSE(panel.multiChannelCheck()->isChecked());
    platform::PostMessage(panel.handle(), kTestPanelHideCheck);
    ASSERT_TRUE(testfakes::pumpUntil([&] { return panel.multiChannelCheck()->isHidden(); }));
}

TEST(CmosToolBarPlace, StartAndFollow)
{
    struct Row {
        QSize work, window;
        QPoint start;
    };
    const Row starts[] = {
        {{1600, 1200}, {722, 608}, {396, 296}},
        {{1024, 768}, {370, 366}, {284, 201}}, // odd halves round down
        {{1023, 767}, {722, 608}, {107, 79}},
        {{640, 480}, {722, 608}, {-84, -64}}, // window larger than the work area
    };
    for (const Row& r : starts)
        EXPECT_EQ(CmosToolBarStartPos(r.work, r.window), r.start) << r.work.width() << " " << r.window.width();
    const std::pair<QRect, QPoint> follows[] = {
        {{300, 100, 722, 608}, {257, 100}},
        {{0, 0, 722, 608}, {-43, 0}}, // at the screen's left edge: mostly off the screen
        {{45, 20, 370, 366}, {2, 20}},
    };
    for (const auto& [main, at] : follows)
        EXPECT_EQ(CmosToolBarFollowPos(main), at) << main.left();
}

TEST(CmosState, ReportByte)
{
    CmosState s;
    EXPECT_TRUE(s.apply(0x83));
    EXPECT_EQ(s.zoomMode, 3);
    EXPECT_EQ(s.hFlip, 1);
    EXPECT_EQ(s.vFlip, 0);
    EXPECT_FALSE(s.apply(0x83));
    EXPECT_TRUE(s.apply(0xC3)); // only a flip bit
    EXPECT_TRUE(s.apply(0x0E)); // a window above 5 is kept
    EXPECT_EQ(s.zoomMode, 14);
    EXPECT_EQ(CmosZoomParams(2, ""), (CmosParams{{"MODE", "2"}}));
    EXPECT_EQ(CmosRotateParams(true, s, "c"), (CmosParams{{"Cookie", "c"}, {"HR", "1"}, {"VR", "0"}}));
}
