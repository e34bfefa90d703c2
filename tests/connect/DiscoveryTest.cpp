// Device discovery: the datagram layout and its text forms, and the search dialog
// against the simulator answering as scripted devices on loopback (the search, the
// rows, set-IP and reset with their statuses, the refused inputs).

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "DiscoveryTestSupport.h"
#include "connect/SearchDialog.h"
#include "connect/model/Discovery.h"
#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "fakes/CoreTestEnvironment.h"
#include "fakes/QtTestApp.h"
#include "tests/fakes/KernelRecord.h"

using namespace connection;
using namespace connection::discovery;
using discoverytest::LoopbackDiscovery;
using testfakes::pumpUntil;

namespace {

// The initialiser of a namespace-scope constant runs during static initialisation, before the
// tests start, so the call needs no code in main; the pointer itself is not used again.
const auto* const kQtEnvironment = testfakes::useQtApp();

// GoogleTest calls SetUp once before the first test, so the switch is on for the whole run. It is
// shared by the whole program: a test that turns it off has to turn it on again before it ends.
struct LoopbackOnly : ::testing::Environment {
    void SetUp() override { setLoopbackOnly(true); }
};
// GoogleTest takes ownership of a registered environment and deletes it itself, so this new has no
// matching delete here.
const auto* const kLoopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnly);

// ---- The datagram

TEST(DiscoveryPacket, SearchRequestByteForByte)
{
    const Packet p = buildSearchRequest({192, 168, 1, 23});
    // Starting from zeros makes the final comparison check the unused bytes too: anything the
    // builder writes outside the places set below fails the test.
    Packet expected{};
    // Nine characters are copied without their terminator; the zero that ends the text comes from
    // the cleared packet.
    std::memcpy(expected.data(), "QM_SEARCH", 9);
    expected[16] = 1;
    expected[56] = 192;
    expected[57] = 168;
    expected[58] = 1;
    expected[59] = 23;
    // The port is stored low byte first: 0x05 + 0x0D * 256 = 5 + 3328 = 3333. The address above
    // keeps its written order, one number per byte.
    expected[72] = 0x05;
    expected[73] = 0x0D;
    EXPECT_EQ(p, expected);
}

TEST(DiscoveryPacket, RoundTripKeepsEveryFieldAndCutsTextsToFifteen)
{
    PacketFields f;
    f.command = kSetIpCommand;
    f.code = kSetIpCode;
    f.typeOrStatus = 7;
    f.mac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    // Twenty characters are more than the field takes; the decoded text below has to be the first
    // fifteen.
    f.user = std::string(20, 'u');
    f.password = "secret";
    f.address = {10, 1, 2, 3};
    f.mask = {255, 255, 0, 0};
    f.gateway = {10, 1, 0, 1};
    f.dns = {8, 8, 4, 4};
    // The largest port fills both bytes, so a lost high byte or a signed reading would show up in
    // the decoded value.
    f.port = 65535;
    const Packet p = encodePacket(f);
    // The user text starts at byte 24, so byte 39 is the sixteenth and last of its field. It must
    // stay zero, or a reader would run on into what follows.
    EXPECT_EQ(p[24 + 15], 0); // a NUL stays in the field
    const auto back = decodePacket(p);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, std::string(15, 'u'));
    // The cut text replaces the long one, then both sides are encoded again. Comparing whole
    // packets covers the fields that have no check of their own, such as the MAC, mask, gateway
    // and DNS.
    f.user = back->user;
    EXPECT_EQ(encodePacket(*back), encodePacket(f));
    EXPECT_EQ(back->port, 65535);
    EXPECT_EQ(back->address, (Ipv4{10, 1, 2, 3}));
}

TEST(DiscoveryPacket, ShortDatagramIsNoReply)
{
    Packet p = buildSearchRequest({1, 2, 3, 4});
    // Seventy-five bytes still include the port at 72 and 73, yet the datagram is refused: having
    // the fields that matter is not enough, the length counts.
    EXPECT_FALSE(decodePacket(std::span<const uint8_t>(p.data(), 75)));
    EXPECT_FALSE(decodePacket(std::span<const uint8_t>()));
    EXPECT_TRUE(decodePacket(p));
}

TEST(DiscoveryPacket, DeviceTypesAndTheirNames)
{
    const std::pair<int, const char*> table[] = {
        {50, "Video Server"},           {83, "4CH MPEG4 DVR"},    {85, "8CH MPEG4 DVR"},    {87, "16CH MPEG4 DVR"},
        {113, "4CH NETWORK DVR"},       {115, "4CH NETWORK DVR"}, {118, "9CH NETWORK DMR"}, {119, "16CH NETWORK DMR"},
        {132, "4CH NETWORK MPEG2 DVR"}, {200, "Video Server"},    {0, "Video Server"},
    };
    for (const auto& [code, name] : table)
        EXPECT_EQ(deviceTypeName(uint8_t(code)), name) << code;
    // Type 200 is folded into 50, which has the same name, and the question whether the network
    // can be changed is asked with the folded value.
    EXPECT_EQ(normaliseDeviceType(200), 50);
    EXPECT_TRUE(canChangeNetwork(normaliseDeviceType(200)));
    EXPECT_FALSE(canChangeNetwork(113));
}

TEST(DiscoveryPacket, AddressTexts)
{
    EXPECT_EQ(parseAddress("192.168.1.10"), (Ipv4{192, 168, 1, 10}));
    EXPECT_EQ(parseAddress("10.2"), (Ipv4{10, 2, 0, 0}));
    EXPECT_EQ(parseAddress(""), (Ipv4{}));
    EXPECT_EQ(parseAddress("1..2.3.4"), (Ipv4{1, 2, 3, 4}));
    // More than four numbers or a number above 255 would run into the next field.
    for (const char* bad : {"1.2.3.4.5", "192.168.1.256", "1.2.3.1000", "a.b.c.d", "-1.2.3.4"})
        EXPECT_FALSE(parseAddress(bad)) << bad;
    EXPECT_EQ(addressText({127, 0, 0, 1}), "127.0.0.1");
    EXPECT_EQ(macText({0x00, 0x1A, 0x2b, 0xff, 0x4d, 0x01}), "00:1a:2b:ff:4d:01");
    // Hex digits are read in either case but written in lower case, so a text that went through
    // both functions may differ from what was typed.
    EXPECT_EQ(parseMac("00:1A:2b:ff:4d:01"), (MacBytes{0x00, 0x1a, 0x2b, 0xff, 0x4d, 0x01}));
    EXPECT_FALSE(parseMac("00:1a:2b"));
}

// The program's quit cancels the requests of the thread that waits for a set-IP or
// reset reply: the wait ends then, not after its own time-out (an hour here).
TEST(DiscoveryExchange, ACancelOfTheThreadsRequestsEndsTheWaitForTheReply)
{
    Endpoints ep;
    ep.targetAddress = "127.0.0.1";
    ep.targetPort = discoverytest::freeUdpPort(); // nobody answers
    ep.localAddress = "127.0.0.1";
    ep.sendPort = 0;
    ep.replyBindAddress = "127.0.0.1";
    ep.replyPort = discoverytest::freeUdpPort();
    ep.applyWaitMs = 3600 * 1000;
    Packet request{};
    core::RequestCancel cancel;
    std::atomic<bool> waiting{false};
    ExchangeOutcome outcome;
    std::thread exchange([&] {
        // The scope is opened inside the new thread because it ties the cancel object to the
        // requests of the thread it is created on.
        core::RequestCancelScope scope(cancel);
        // Set only after the scope exists, so the main thread cannot cancel before this thread's
        // requests are tied to the cancel object.
        waiting = true;
        outcome = runNetworkExchange(ep, request, false);
    });
    while (!waiting)
        std::this_thread::yield();
    // The flag is raised just before the exchange starts, so it does not prove that the wait has
    // begun; the pause gives the thread time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // well into the wait
    cancel.cancel();
    // The outcome is a plain variable written by the other thread; it may be read only after the
    // join.
    exchange.join();
    EXPECT_EQ(outcome.result, ExchangeResult::Cancelled);
}

TEST(DiscoverySocket, RefusesDestinationsOutsideLoopbackAndNameServers)
{
    UdpSocket s;
    ASSERT_TRUE(s.open());
    s.enableBroadcast();
    const uint8_t byte = 0;
    setLoopbackOnly(true);
    // Besides the broadcast address, these come from ranges reserved for documentation, so even a
    // datagram that slipped through would reach no real host.
    for (const char* address : {"255.255.255.255", "192.0.2.10", "198.51.100.1"})
        EXPECT_FALSE(s.sendTo(address, 7777, {&byte, 1})) << address;
    for (const char* address : {"127.0.0.1", "127.0.0.53"})
        EXPECT_FALSE(s.sendTo(address, 53, {&byte, 1})) << address;

    // With the discovery switch off the test program's own guard still refuses.
    setLoopbackOnly(false);
    EXPECT_FALSE(s.sendTo("192.0.2.10", 7777, {&byte, 1}));
    EXPECT_FALSE(s.sendTo("127.0.0.1", 53, {&byte, 1}));
    // Restores the state the test environment set up, since the tests that follow share the same
    // switch.
    setLoopbackOnly(true);
}

// The simulator's made-up devices (the one it answers as when given none, and those
// of --discovery-count) answer with addresses of this machine where nothing listens:
// a login to one of them never leaves loopback and is refused at once.
TEST(DiscoverySimulator, MadeUpDevicesAnswerFromLoopbackWhereNothingListens)
{
    for (const int count : {0, 2}) {
        SCOPED_TRACE(count == 0 ? "the default device" : "--discovery-count 2");
        CoreTestEnvironment env;
        LoopbackDiscovery loop({}, env.programFolder(), count);
        ASSERT_TRUE(loop.sim->ok()) << loop.sim->error();
        std::vector<PacketFields> replies;
        ASSERT_EQ(runSearch(loop.ep, {[&](const PacketFields& f) { replies.push_back(f); }, {}}), SearchEnd::Finished);
        // A count of 0 still means one reply, from the default device: max(0, 1) = 1, while max(2,
        // 1) = 2.
        ASSERT_EQ(replies.size(), static_cast<size_t>(std::max(count, 1)));
        for (const PacketFields& r : replies) {
            const std::string address = addressText(r.address);
            SCOPED_TRACE(address + ":" + std::to_string(r.port));
            // An ASSERT and not an EXPECT: a wrong address must end the test before the connect
            // below can reach another machine.
            ASSERT_EQ(static_cast<int>(r.address[0]), 127); // before anything is sent there
            EXPECT_NE(address, "127.0.0.1") << "the simulator's own address";
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(r.port);
            // The four bytes are already in network order and are copied as they are; only the
            // port needs htons.
            std::memcpy(&to.sin_addr, r.address.data(), 4);
            // A loopback port without a listener refuses a connection at once, so this blocking
            // connect does not hold up the test.
            EXPECT_NE(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
            EXPECT_EQ(errno, ECONNREFUSED);
            ::close(fd);
        }
    }
}

// ---- The search dialog against the simulator

class SearchDialogTest : public ::testing::Test {
protected:
    SearchDialogTest() : env(1.0)
    {
        // The settings belong to the kernel object, so it has to be created before they can be
        // loaded. Member env is ready by then, as members are built before the constructor body
        // runs.
        core::InitKernelObject();
        testfakes::kernelObject().m_Settings.SettingsLoad();
    }

    // Returns void because ASSERT_TRUE may only be used in such functions; the tests reach the
    // simulator through the member loop. Call it before searched(), which takes its endpoints from
    // there.
    void startDevices(const std::vector<std::string>& devices)
    {
        loop = std::make_unique<LoopbackDiscovery>(devices, env.programFolder());
        ASSERT_TRUE(loop->sim->ok()) << loop->sim->error();
    }

    // A shown dialog whose search has ended.
    std::unique_ptr<SearchDialog> searched()
    {
        auto d = std::make_unique<SearchDialog>(testfakes::kernelObject().m_Settings, nullptr, loop->ep);
        // Both hooks are replaced before the dialog is shown, so a message raised during the
        // search is recorded and nothing waits for a user.
        d->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
        d->confirmAuthority = [this](QString& user, QString& password) {
            // The members are read when the dialog asks, not when the hook is set, so a test can
            // change the credentials between two requests on the same dialog.
            user = QString::fromStdString(authUser);
            password = QString::fromStdString(authPassword);
            return authConfirmed;
        };
        d->show();
        // The end of the search alone is not enough: the button for another search must be enabled
        // too, which does not happen when the reply port cannot be bound.
        EXPECT_TRUE(pumpUntil([&] { return !d->isSearching() && d->button(IDC_SEARCH_AGAIN)->isEnabled(); }));
        return d;
    }

    // The set-IP and reset requests the simulator received.
    std::vector<std::vector<uint8_t>> networkRequests() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto& d : loop->received())
            if (d.size() > 16 && d[16] != kSearchCode)
                out.push_back(d);
        return out;
    }

    // Declared before loop and so destroyed after it: the simulator, started from this
    // environment's program folder, goes away first.
    CoreTestEnvironment env;
    std::unique_ptr<LoopbackDiscovery> loop;
    std::vector<std::string> messages;
    std::string authUser = "admin";
    std::string authPassword = "admin";
    bool authConfirmed = true;
};

TEST_F(SearchDialogTest, TwoDevicesGiveTwoRowsTheLaterOnTop)
{
    // These are the last two bytes of the second device's MAC, 4d:02, which is why its row is
    // marked PREVIOUS and the other row is not.
    testfakes::kernelObject().m_Settings.m_wLastConnectionMAC1 = 0x4d;
    testfakes::kernelObject().m_Settings.m_wLastConnectionMAC2 = 0x02;
    // The delay of 60 on the second device fixes the order of the replies, on which the row
    // positions and keys below depend.
    startDevices({"type=83,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21,port=8080",
                  "type=200,mac=00:1a:2b:3c:4d:02,ip=127.0.0.22,port=80,delay=60"});
    auto d = searched();

    // The search request went out byte for byte: own address at 56, 3333 at 72.
    const auto received = loop->received();
    ASSERT_EQ(received.size(), 1u);
    const Packet request = buildSearchRequest({127, 0, 0, 1});
    EXPECT_EQ(received[0], std::vector<uint8_t>(request.begin(), request.end()));

    ASSERT_EQ(d->list()->topLevelItemCount(), 2);
    const QTreeWidgetItem* top = d->list()->topLevelItem(0);
    EXPECT_EQ(top->text(0), "127.0.0.22");
    EXPECT_EQ(top->text(1), "00:1a:2b:3c:4d:02");
    EXPECT_EQ(top->text(2), "80");
    EXPECT_EQ(top->text(3), "Video Server"); // type 200
    EXPECT_EQ(top->text(4), "PREVIOUS");
    const QTreeWidgetItem* bottom = d->list()->topLevelItem(1);
    EXPECT_EQ(bottom->text(0), "127.0.0.21");
    EXPECT_EQ(bottom->text(3), "4CH MPEG4 DVR");
    EXPECT_EQ(bottom->text(4), "");
    EXPECT_EQ(d->windowTitle(), "Stop_Search");

    d->selectRow(1);
    // Keys count replies in order of arrival while rows show the latest first, so the lower of two
    // rows has key 0.
    EXPECT_EQ(d->selectedKey(), 0);
    EXPECT_EQ(d->edit(IDC_SEARCH_ADDRESS)->text(), "127.0.0.21");
    EXPECT_EQ(d->edit(IDC_SEARCH_PORT)->text(), "8080");
    EXPECT_TRUE(d->edit(IDC_SEARCH_ADDRESS)->isEnabled());

    // OK hands the edits' values back, also an address typed over the listed one.
    d->edit(IDC_SEARCH_ADDRESS)->setText("127.0.0.99");
    d->OnOK();
    EXPECT_TRUE(d->m_fChosen);
    EXPECT_EQ(d->m_strChosenAddress, "127.0.0.99");
    EXPECT_EQ(d->m_nPort, 8080u);
    EXPECT_TRUE(messages.empty());
}

// The detail edits show a device only while its row is selected.
TEST_F(SearchDialogTest, DetailsAreEmptyWithoutASelectedRow)
{
    startDevices({"type=83,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21,port=8080",
                  "type=87,mac=00:1a:2b:3c:4d:02,ip=127.0.0.22,port=80,delay=60"});
    auto d = searched();
    ASSERT_EQ(d->list()->topLevelItemCount(), 2);
    const int ids[] = {IDC_SEARCH_MAC,  IDC_SEARCH_ADDRESS, IDC_SEARCH_PORT,
                       IDC_SEARCH_MASK, IDC_SEARCH_GATEWAY, IDC_SEARCH_DNS};
    // Checks both the text and the enabled state, as an edit that is empty but enabled would still
    // accept typing for no device.
    auto expectEmpty = [&](const char* when) {
        for (int id : ids) {
            EXPECT_EQ(d->edit(id)->text(), "") << when << " edit " << id;
            EXPECT_FALSE(d->edit(id)->isEnabled()) << when << " edit " << id;
        }
    };
    expectEmpty("after the search");

    d->selectRow(0);
    EXPECT_EQ(d->edit(IDC_SEARCH_ADDRESS)->text(), "127.0.0.22");
    d->list()->clearSelection();
    expectEmpty("after the selection was cleared");
    EXPECT_EQ(d->selectedKey(), -1);

    d->selectRow(1);
    EXPECT_EQ(d->edit(IDC_SEARCH_ADDRESS)->text(), "127.0.0.21");
    d->OnSearchAgain();
    // Checked before any events are pumped: the details of the row selected above must be gone as
    // soon as the new search starts, not when it ends.
    expectEmpty("while searching again");
    ASSERT_TRUE(pumpUntil([&] { return !d->isSearching(); }));
    expectEmpty("after searching again");
    d->OnOK();
    EXPECT_FALSE(d->m_fChosen) << "no row, no choice";
}

TEST_F(SearchDialogTest, ShortDatagramIsIgnoredAndDoesNotBorrowEarlierBytes)
{
    // The short reply arrives between two full ones. If its missing end were filled from the
    // previous reply, it would pass as a third device.
    startDevices({"type=83,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21", "type=87,mac=00:1a:2b:3c:4d:09,short=40,delay=30",
                  "type=85,mac=00:1a:2b:3c:4d:03,ip=127.0.0.23,delay=60"});
    auto d = searched();
    ASSERT_EQ(d->resultCount(), 2);
    EXPECT_EQ(d->results()[0].mac, "00:1a:2b:3c:4d:01");
    EXPECT_EQ(d->results()[1].mac, "00:1a:2b:3c:4d:03");
}

TEST_F(SearchDialogTest, SearchAgainStartsOver)
{
    startDevices({"type=83,mac=00:1a:2b:3c:4d:01"});
    auto d = searched();
    d->selectRow(0);
    d->OnSearchAgain();
    EXPECT_EQ(d->selectedKey(), -1);
    EXPECT_FALSE(d->list()->isEnabled());
    ASSERT_TRUE(pumpUntil([&] { return !d->isSearching(); }));
    // One result and not two: the device answers both searches, so the first list must have been
    // cleared.
    EXPECT_EQ(d->resultCount(), 1);
    EXPECT_EQ(loop->received().size(), 2u);
}

TEST_F(SearchDialogTest, ApplyUnchangedSendsNothing)
{
    startDevices({"type=87,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21"});
    auto d = searched();
    d->selectRow(0);
    // The edits still hold the values the selection put there, so nothing differs from the listed
    // device and no request goes out.
    d->OnApplyNetwork();
    EXPECT_EQ(messages, std::vector<std::string>{"The apply network setting is not changed"});
    EXPECT_TRUE(networkRequests().empty());
    EXPECT_FALSE(d->m_fChosen);
}

// Seven attempts give six messages: declining the credentials prompt ends the attempt silently.
// Comparing the whole list also checks the order, so an extra or missing message fails the test.
TEST_F(SearchDialogTest, ApplyRefusals)
{
    startDevices(
        {"type=113,mac=00:1a:2b:3c:4d:07,ip=127.0.0.27", "type=87,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21,delay=40"});
    auto d = searched();
    d->OnApplyNetwork();
    d->selectRow(1); // type 113 cannot be changed
    d->OnApplyNetwork();
    // Row 0 is the type 87 device, whose delayed reply put it on top; its network can be changed,
    // so the later checks are reached.
    d->selectRow(0);
    // A changed address is needed here, otherwise each attempt would stop at the message about
    // unchanged settings.
    d->edit(IDC_SEARCH_ADDRESS)->setText("127.0.0.31");
    authUser = "";
    d->OnApplyNetwork();
    authUser = "admin";
    // Sixteen characters are one more than a text field of the datagram can carry, so the password
    // is refused instead of being cut.
    authPassword = std::string(16, 'p');
    d->OnApplyNetwork();
    authPassword = "admin";
    authConfirmed = false;
    d->OnApplyNetwork();
    authConfirmed = true;
    for (const char* bad : {"127.0.0.1.5", "127.0.0.300"}) {
        d->edit(IDC_SEARCH_ADDRESS)->setText(bad);
        d->OnApplyNetwork();
    }
    EXPECT_EQ(messages,
              (std::vector<std::string>{"Need select a item form list", "It couldn't modify the Network setting",
                                        "username is wrong", "password is wrong", "IP Address is wrong.",
                                        "IP Address is wrong."}));
    EXPECT_TRUE(networkRequests().empty());
}

struct StatusCase {
    const char* name;
    bool reset;
    // The status byte the simulated device answers with; -1 makes it stay silent, so that the
    // request times out.
    int status;
    const char* text;
    const char* chosen; // the address handed to the login window; null: none
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class SearchDialogStatus : public SearchDialogTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(SearchDialogStatus, RequestAndItsAnswer)
{
    const StatusCase& c = GetParam();
    const std::string statusKey = c.reset ? "reset-status" : "status";
    startDevices({"type=87,mac=00:1a:2b:3c:4d:01,ip=127.0.0.21,port=80," + statusKey + "=" + std::to_string(c.status)});
    auto d = searched();
    d->selectRow(0);
    d->edit(IDC_SEARCH_ADDRESS)->setText("127.0.0.31");
    d->edit(IDC_SEARCH_PORT)->setText("8081");
    authUser = "admin";
    authPassword = "pass1234";
    if (c.reset) {
        d->OnResetDefault(); // sends the values of the selection, not the edits
    } else {
        d->OnApplyNetwork();
    }
    ASSERT_EQ(messages, std::vector<std::string>{c.text});
    const auto sent = networkRequests();
    ASSERT_EQ(sent.size(), 1u);
    const auto fields = decodePacket(sent[0]);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->command, c.reset ? "QM_RESET" : "QM_SET_IP");
    EXPECT_EQ(fields->code, c.reset ? 3 : 2);
    EXPECT_EQ(fields->mac, (MacBytes{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x01}));
    EXPECT_EQ(fields->user, "admin");
    EXPECT_EQ(fields->password, "pass1234");
    EXPECT_EQ(fields->address, c.reset ? (Ipv4{127, 0, 0, 21}) : (Ipv4{127, 0, 0, 31}));
    EXPECT_EQ(fields->port, c.reset ? 80 : 8081);
    // Neither the device text nor the edits set a mask here, so both kinds of request must carry
    // the one already shown for the device.
    EXPECT_EQ(fields->mask, (Ipv4{255, 255, 255, 0}));
    // What the device refused, or a reset whose new address is not known, is not
    // handed to the login window.
    EXPECT_EQ(d->m_fChosen, c.chosen != nullptr);
    if (c.chosen) {
        EXPECT_EQ(d->m_strChosenAddress.toStdString(), c.chosen);
    }
}

// A time-out differs from a refusal: the device may have acted without its answer arriving, so an
// address is still handed over, the new one after an apply and the listed one after a reset. The
// last argument names each test after its case; GoogleTest requires such names to be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SearchDialogStatus,
    ::testing::Values(
        StatusCase{"ApplyDone", false, 1, "Apply setting is successfully", "127.0.0.31"},
        StatusCase{"ApplyWrongCredentials", false, 0, "Username or password is not correct", nullptr},
        StatusCase{"ApplyNotStatic", false, 2,
                   "Server connection type is not static mode.You couldn't change networking setting here.", nullptr},
        StatusCase{"ApplyOther", false, 9, "Apply setting is failed", nullptr},
        StatusCase{"ApplyNoAnswer", false, -1, "Send command timeout", "127.0.0.31"},
        StatusCase{"ResetDone", true, 1,
                   "Reset to default is successfully.It will take several seconds to finish reset process", nullptr},
        StatusCase{"ResetFailed", true, 5, "Reset to default is failed", nullptr},
        StatusCase{"ResetNoAnswer", true, -1, "Send command timeout", "127.0.0.21"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(SearchDialogTest, NoWaitStartsOnceTheSearchWindowHasPassed)
{
    // Window 200 ms, each wait 1 s: the answer at 500 ms ends a wait that began in
    // the window; no new wait begins after it, so the answer at 1.5 s is not heard.
    startDevices({"mac=00:1a:2b:3c:4d:01", "mac=00:1a:2b:3c:4d:02,delay=500", "mac=00:1a:2b:3c:4d:03,delay=1500"});
    // Set after startDevices, which creates the endpoints, and before the search, which is run
    // here without a dialog.
    loop->ep.searchWindowMs = 200;
    loop->ep.receiveWaitMs = 1000;
    std::vector<std::string> macs;
    const SearchEnd end = runSearch(loop->ep, {[&](const PacketFields& f) { macs.push_back(macText(f.mac)); }, {}});
    EXPECT_EQ(end, SearchEnd::Finished);
    EXPECT_EQ(macs, (std::vector<std::string>{"00:1a:2b:3c:4d:01", "00:1a:2b:3c:4d:02"}));
}

TEST_F(SearchDialogTest, ReplyPortInUseEndsTheSearchWithOnlyOk)
{
    startDevices({"type=87"});
    UdpSocket blocker;
    ASSERT_TRUE(blocker.open());
    // Holds the reply port before the dialog is created, so the dialog's own bind has to fail.
    ASSERT_TRUE(blocker.bind("127.0.0.1", loop->replyPort));
    // The dialog is built by hand because searched() waits for the button that must stay disabled
    // here.
    auto d = std::make_unique<SearchDialog>(testfakes::kernelObject().m_Settings, nullptr, loop->ep);
    d->showMessage = [this](const QString& t) { messages.push_back(t.toStdString()); };
    d->show();
    ASSERT_TRUE(pumpUntil([&] { return !d->isSearching(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"Bind the connection is failed,please close dialog and try again"});
    EXPECT_TRUE(d->button(1)->isEnabled());
    EXPECT_FALSE(d->button(IDC_SEARCH_AGAIN)->isEnabled());
    EXPECT_TRUE(loop->received().empty()); // bound first: nothing was sent
}

} // namespace
