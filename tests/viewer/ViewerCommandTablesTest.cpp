// The widget-free decisions behind the main window's commands, as tables: the
// fold/panel/full-screen rule, the click-to-aim grid, the image-adjust values, the
// configuration read order, the frame hand-over slot and the command table.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "core/SysConfig.h"
#include "viewer/model/CommandTable.h"
#include "viewer/model/DeviceConfigRead.h"
#include "viewer/model/FrameSlot.h"
#include "viewer/model/ImageAdjustModel.h"
#include "viewer/model/PanelState.h"
#include "viewer/model/PtzAim.h"

namespace {

using namespace viewer;

// ---- Fold buttons, panel keys and outline -----------------------------------------

struct PanelCase {
    // Shown as part of the test's name, so it must stay unique among the rows even after its
    // punctuation has been replaced.
    const char* name;
    PanelInputs in;
    // The complete expected decision. cornerEllipse counts only when windowExpanded holds a value.
    PanelDecision out;
};

// The defaults describe a normal window whose user row allows both fold buttons, so a row spells
// out only what differs. The guest rows pass false for both permissions and then expect neither
// button.
PanelInputs inputs(PanelEvent e, bool compact, bool expanded, bool full = false, bool outOk = true, bool inOk = true)
{
    PanelInputs in;
    in.event = e;
    in.compact = compact;
    in.expanded = expanded;
    in.fullScreen = full;
    in.foldOutAllowed = outOk;
    in.foldInAllowed = inOk;
    return in;
}

// Without a window argument the decision carries no new window size, and the ellipse stays at 0.
// Every row that does name a window also names its ellipse, 15 or 20.
PanelDecision decision(bool expanded, bool out, bool in, PanelKeys keys, std::optional<bool> window = std::nullopt,
                       int ellipse = 0, bool centre = false, bool enableRow = false, bool keep = false)
{
    PanelDecision d;
    d.expanded = expanded;
    d.foldOutVisible = out;
    d.foldInVisible = in;
    d.keys = keys;
    d.windowExpanded = window;
    d.cornerEllipse = ellipse;
    d.centre = centre;
    d.enableRowControls = enableRow;
    // Set only in the re-layout rows. There both visibility flags are false, but that does not
    // mean hide: the buttons stay as they are.
    d.keepFoldButtons = keep;
    return d;
}

using E = PanelEvent;
using K = PanelKeys;

// A compact target ends with expanded false in each of its rows, even when the panel was out
// before the event. For example, a device change with compact and expanded both true gives Hide,
// window false, ellipse 15 and centre. When full screen ends, enableRowControls follows the panel
// state on entry: both "panel out" rows expect it, the compact one included, and the "panel in"
// rows do not.
const PanelCase kPanelCases[] = {
    // Set-up: the target's window kind and the user's row.
    {"set-up, recorder", inputs(E::SetUp, false, false), decision(false, true, false, K::Hide, false, 15)},
    {"set-up, compact camera", inputs(E::SetUp, true, false), decision(false, false, true, K::Hide, false, 15)},
    {"set-up, guest row", inputs(E::SetUp, false, false, false, false, false),
     decision(false, false, false, K::Hide, false, 15)},
    // A device change: a channel switch, and the re-login (the same rule: the
    // recorder's target brings 8192 back, whatever the button showed before).
    {"device change, folded in", inputs(E::DeviceModified, false, false), decision(false, true, false, K::Hide)},
    {"re-login, recorder target", inputs(E::DeviceModified, false, false, false, true, true),
     decision(false, true, false, K::Hide)},
    {"device change, folded out", inputs(E::DeviceModified, false, true), decision(true, false, true, K::Place)},
    {"device change, compact folded in", inputs(E::DeviceModified, true, false),
     decision(false, false, true, K::PlaceLimited)},
    {"device change, compact folds the panel in", inputs(E::DeviceModified, true, true),
     decision(false, false, false, K::Hide, false, 15, true)},
    {"device change in full screen", inputs(E::DeviceModified, false, true, true),
     decision(true, false, false, K::Hide)},
    {"device change in full screen, compact", inputs(E::DeviceModified, true, true, true),
     decision(false, false, false, K::Hide)},
    // The fold buttons round the outline at 20.
    {"fold out", inputs(E::FoldOut, false, false), decision(true, false, true, K::Place, true, 20)},
    {"fold out, row without 8193", inputs(E::FoldOut, false, false, false, true, false),
     decision(true, false, false, K::Place, true, 20)},
    {"fold in", inputs(E::FoldIn, false, true), decision(false, true, false, K::Hide, false, 20)},
    // A re-layout keeps the fold buttons; in full screen it leaves everything.
    {"re-layout folded out", inputs(E::Relayout, false, true),
     decision(true, false, false, K::Place, true, 15, false, false, true)},
    {"re-layout folded in", inputs(E::Relayout, false, false),
     decision(false, false, false, K::Hide, false, 15, false, false, true)},
    {"re-layout in full screen", inputs(E::Relayout, false, true, true),
     decision(true, false, false, K::Keep, std::nullopt, 0, false, false, true)},
    // Full screen off: panel out, compact target, guest row.
    {"full screen off, panel out", inputs(E::FullScreenOff, false, true, true),
     decision(true, false, true, K::Place, true, 15, true, true)},
    {"full screen off, panel out, compact target", inputs(E::FullScreenOff, true, true, true),
     decision(false, false, false, K::Hide, false, 15, true, true)},
    {"full screen off, panel in", inputs(E::FullScreenOff, false, false, true),
     decision(false, true, false, K::Hide, false, 15, true)},
    {"full screen off, panel in, compact target", inputs(E::FullScreenOff, true, false, true),
     decision(false, false, false, K::Hide, false, 15, true)},
    {"full screen off, panel in, guest row", inputs(E::FullScreenOff, false, false, true, false, false),
     decision(false, false, false, K::Hide, false, 15, true)},
};

// Runs once for each row of kPanelCases. The rule is a pure function of its inputs, so no fixture
// state is needed.
class PanelStateTable : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PanelStateTable, DecidesFoldButtonsPanelAndOutline)
{
    const PanelCase& c = GetParam();
    // The fields are compared one by one with non-fatal checks, so a broken rule reports each
    // field that differs and not just the first.
    const PanelDecision d = decidePanelState(c.in);
    EXPECT_EQ(d.expanded, c.out.expanded);
    EXPECT_EQ(d.foldOutVisible, c.out.foldOutVisible);
    EXPECT_EQ(d.foldInVisible, c.out.foldInVisible);
    EXPECT_EQ(d.keys, c.out.keys);
    EXPECT_EQ(d.windowExpanded, c.out.windowExpanded);
    // The ellipse describes the outline of a newly sized window, so it has no meaning when the
    // decision leaves the window alone.
    if (d.windowExpanded) {
        EXPECT_EQ(d.cornerEllipse, c.out.cornerEllipse);
    }
    EXPECT_EQ(d.centre, c.out.centre);
    EXPECT_EQ(d.enableRowControls, c.out.enableRowControls);
    EXPECT_EQ(d.keepFoldButtons, c.out.keepFoldButtons);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanelStateTable, ::testing::ValuesIn(kPanelCases),
                         [](const ::testing::TestParamInfo<PanelCase>& paramInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them to be unique. "fold out, row without 8193"
                             // becomes "fold_out__row_without_8193"; two rows that differ only in
                             // punctuation would collide.
                             std::string n;
                             for (const char* p = paramInfo.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// ---- Click-to-aim grid -----------------------------------------------------------

TEST(PtzAimGrid, CellsMarkerAndEdges)
{
    // Window: video rectangle 8,64 - 712,520 (704 x 456): cw 44, ch 38.
    AimInput in;
    // Left, top, right, bottom. The grid has 16 columns and 12 rows: 704 / 16 = 44 and 456 / 12 =
    // 38.
    in.video = {8, 64, 712, 520};
    struct Row {
        int x, y;
        std::optional<AimResult> out;
    };
    // The cell byte holds the column in its low four bits and the row in its high four; the marker
    // is the click relative to the rectangle's corner. For 711,519 the offsets are 703,455, with
    // 15 lines to the left and 11 above, so the cell is 15 + 16 * 11 = 191. Points on the border
    // itself give no result.
    const Row rows[] = {
        {9, 65, AimResult{0x00, 1, 1}},
        {8 + 44, 65, AimResult{0x00, 44, 1}}, // on a line: not left of it
        {8 + 45, 65, AimResult{0x01, 45, 1}},
        {711, 519, AimResult{uint8_t(15 + 16 * 11), 703, 455}},
        {8, 100, std::nullopt},   // x = L
        {712, 100, std::nullopt}, // x = R
        {100, 64, std::nullopt},  // y = T
        {100, 520, std::nullopt}, // y = B
    };
    for (const Row& r : rows) {
        in.x = r.x;
        in.y = r.y;
        EXPECT_EQ(ptzAimCell(in), r.out) << r.x << "," << r.y;
    }

    // Mode 8: picture 704 x 574, ch = 47; the lowest 10 rows give row 12.
    AimInput m8;
    m8.video = {8, 64, 712, 638};
    m8.x = 100;
    // The offset is 633 - 64 = 569. The row height 574 / 12 is cut to 47, so twelve rows cover
    // only 564 pixels and this click falls into a thirteenth, row 12.
    m8.y = 638 - 5;
    ASSERT_TRUE(ptzAimCell(m8));
    // Shifting by four drops the column and leaves the row.
    EXPECT_EQ(ptzAimCell(m8)->cell >> 4, 12);
    // 352-pixel-wide pictures: the marker's x by 320 / 352.
    m8.sizeMode = 6;
    m8.x = 8 + 352;
    EXPECT_EQ(ptzAimCell(m8)->markerX, 320);
}

TEST(PtzAimGrid, FullScreenScalesTheMarkerInThirtyTwoBits)
{
    AimInput in;
    in.fullScreen = true;
    in.video = {8, 64, 712, 520};
    // In full screen the click is measured against the work area, while the marker is still
    // expressed in the size of the video rectangle.
    in.workArea = {0, 0, 1600, 1200};
    // 8 pixels inside the work area on every side.
    for (auto [x, y] : {std::pair{8, 600}, std::pair{1592, 600}, std::pair{800, 8}, std::pair{800, 1192}}) {
        in.x = x;
        in.y = y;
        EXPECT_FALSE(ptzAimCell(in)) << x << "," << y;
    }
    // 704 x 1500 = 1,056,000: a 16-bit product would wrap.
    in.x = 1500;
    // The marker becomes 660,418. The click lies exactly on a grid line in both directions (1600 /
    // 16 = 100 and 1200 / 12 = 100), and a line counts only when the click is past it, hence
    // column 14 and row 10.
    in.y = 1100;
    const auto r = ptzAimCell(in);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->markerX, 704 * 1500 / 1600);
    EXPECT_EQ(r->markerY, 456 * 1100 / 1200);
    EXPECT_EQ(r->cell, uint8_t(14 + 16 * 10)); // 14 lines of 100 left of x, 10 above y
}

// ---- Image-adjust values ---------------------------------------------------------

TEST(ImageAdjustModel, ConversionByFamilyDefaultsAndReply)
{
    struct Row {
        const char* product;
        uint8_t multich;
        // The three values stand in the order BRI, CON, HUE.
        ColourValues device, shown, defaults;
    };
    const Row rows[] = {
        {"412E", 0, {0, 128, 200}, {128, 128, 72}, {175, 150, 130}},
        {"650C", 0, {128, 10, 127}, {0, 10, 255}, {175, 150, 130}},
        {"427W", 0, {255, 255, 0}, {127, 255, 128}, {175, 150, 130}},
        {"467E", 1, {0, 128, 200}, {0, 128, 200}, {128, 128, 128}},
    };
    // For the first three products BRI and HUE are shifted by 128 modulo 256 and CON is left
    // alone: on the 412E, 200 + 128 = 328 is shown as 72. The shift is its own inverse, so each
    // row is checked in both directions. The 467E row passes through unchanged.
    for (const Row& r : rows) {
        const ColourFamily f = colourFamily(r.product, r.multich);
        EXPECT_EQ(deviceToShown(r.device, f), r.shown) << r.product;
        EXPECT_EQ(shownToDevice(r.shown, f), r.device) << r.product;
        EXPECT_EQ(defaultShown(f), r.defaults) << r.product;
    }
    // Default on a 650C, applied: CON 150, BRI 47, HUE 2.
    EXPECT_EQ(shownToDevice(defaultShown(colourFamily("650C", 0)), colourFamily("650C", 0)),
              (ColourValues{47, 150, 2}));

    // Items are found by name, so their order in the reply is free. A space or a sign before the
    // digits is accepted, and a negative number is passed on without being limited.
    EXPECT_EQ(parseGetColorReply("BRI=12;CON=34;HUE=56;"), (ColourValues{12, 34, 56}));
    EXPECT_EQ(parseGetColorReply("HUE= 9;CON=-1;BRI=+0;"), (ColourValues{0, -1, 9}));
    // A reply without one of the values, or with one that is no number, gives none:
    // the dialog would show a value the device never gave.
    for (const char* reply :
         {"", "HUE=9;", "BRI=12;CON=34;", "BRI=;CON=34;HUE=56;", "BRI=12;CON=x;HUE=56;", "BRI=12;CON=34;HUE=-;"})
        EXPECT_EQ(parseGetColorReply(reply), std::nullopt) << reply;

    // The second argument is the value kept when the text holds no digits. Other characters are
    // dropped, the minus sign included, and the result is capped at 255, even for a number too
    // long for an int.
    EXPECT_EQ(editedColour("300", 5), 255);
    EXPECT_EQ(editedColour("", 77), 77);
    EXPECT_EQ(editedColour("a1b2", 0), 12);
    EXPECT_EQ(editedColour("-4", 9), 4);
    EXPECT_EQ(editedColour("99999999999999", 1), 255);

    // The URL puts CON before BRI, unlike the order in ColourValues, so {1, 2, 3} gives
    // CON=2&BRI=1. An empty cookie leaves out the whole Cookie parameter.
    const core::CgiRequest withCookie = setColorRequest({1, 2, 3}, "C00K");
    EXPECT_EQ(std::string(withCookie.GetUrl()), "/SetColor.cgi?Cookie=C00K&CON=2&BRI=1&HUE=3");
    EXPECT_EQ(std::string(setColorRequest({1, 2, 3}, "").GetUrl()), "/SetColor.cgi?CON=2&BRI=1&HUE=3");
}

// ---- Configuration read order ----------------------------------------------------

TEST(DeviceConfigRead, OrderByFamilyAndFirmware)
{
    using namespace core;
    // Firmware that is new enough is read with one request for everything; older firmware needs
    // the sections one at a time, in the order listed.
    EXPECT_EQ(deviceConfigReadOrder("412E", "0003"), std::vector<int>{kSysCfgALL});
    EXPECT_EQ(deviceConfigReadOrder("467E", "1024"), std::vector<int>{kSysCfgALL});
    EXPECT_EQ(deviceConfigReadOrder("467E", "10240"), std::vector<int>{kSysCfgALL}); // another length: new enough
    EXPECT_EQ(deviceConfigReadOrder("650C", "0002"),
              (std::vector<int>{kSysCfgIP, kSysCfgONLINE, kSysCfgALARM, kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
                                kSysCfgRS485, kSysCfgPERI, kSysCfgSNTP, kSysCfgPPPOE, kSysCfgDNS}));
    // The recorder's list differs from the camera's in two places: DVRLIVE and DVRREC stand where
    // the camera has PERI and SNTP.
    EXPECT_EQ(deviceConfigReadOrder("465E", "1023"),
              (std::vector<int>{kSysCfgIP, kSysCfgONLINE, kSysCfgALARM, kSysCfgSECURE, kSysCfgSMTP, kSysCfgFTP,
                                kSysCfgRS485, kSysCfgDVRLIVE, kSysCfgDVRREC, kSysCfgPPPOE, kSysCfgDNS}));
}

// ---- Frame hand-over -------------------------------------------------------------

TEST(FrameSlot, NewestWinsOneWakeAndStickyEnter)
{
    FrameSlot slot;
    // The different sizes show which picture comes out of the slot.
    QImage a(4, 4, QImage::Format_RGB32), b(8, 8, QImage::Format_RGB32);
    EXPECT_TRUE(slot.offer({a, false, true}));  // wakes the consumer
    EXPECT_FALSE(slot.offer({b, true, false})); // a wake is outstanding
    auto f = slot.take();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->image.size(), QSize(8, 8)); // the newest
    EXPECT_TRUE(f->fullScreen);
    EXPECT_TRUE(f->enterFullScreen); // kept from the replaced picture
    // Taking empties the slot, so a second take without a new offer finds nothing.
    EXPECT_FALSE(slot.take());
    EXPECT_TRUE(slot.offer({a})); // the next offer wakes again
    // Three offers: the first was replaced, the second taken, and the third is still waiting in
    // the slot.
    EXPECT_EQ(slot.offered(), 3u);
    EXPECT_EQ(slot.replaced(), 1u);
    EXPECT_EQ(slot.taken(), 1u);
}

TEST(FrameSlot, ProducerAndConsumerThreads)
{
    FrameSlot slot;
    std::atomic<int> wakes{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        QImage img(2, 2, QImage::Format_RGB32);
        for (int i = 0; i < 2000; ++i)
            if (slot.offer({img}))
                wakes.fetch_add(1);
        // Set after the last offer, so a consumer that sees it true knows no further picture will
        // come.
        done = true;
    });
    uint64_t taken = 0;
    while (!done.load() || slot.take())
        if (slot.take())
            ++taken;
    producer.join();
    // The sum below holds only for an empty slot, because a waiting picture is counted as neither
    // taken nor replaced.
    slot.take();
    EXPECT_EQ(slot.offered(), 2000u);
    EXPECT_EQ(slot.taken() + slot.replaced(), 2000u);
    // How many offers find the slot empty depends on thread timing. Only the first is certain to
    // wake the consumer, so a higher bound would make the test unreliable.
    EXPECT_GE(wakes.load(), 1);
}

// ---- Command table ---------------------------------------------------------------

TEST(CommandTable, IdsRangesAndMessages)
{
    CommandTable t;
    std::vector<int> hits;
    t.addCommand(1002, [&](int id) { hits.push_back(id); });
    // Both ends of the range belong to it, and the handler receives the actual id. The negative
    // sign in hits tells this handler's calls from those of the single command.
    t.addCommandRange(8410, 8426, [&](int id) { hits.push_back(-id); });
    uint32_t message = 0;
    // Adding the last parameter proves that both the message number and that parameter reach the
    // handler: 0x402 + 2 = 0x404.
    t.addMessage(0x400 + 2, [&](uint32_t m, uintptr_t, intptr_t l) { message = m + uint32_t(l); });
    EXPECT_TRUE(t.dispatchCommand(1002));
    EXPECT_TRUE(t.dispatchCommand(8410));
    EXPECT_TRUE(t.dispatchCommand(8426));
    // An id without a handler returns false and calls nothing, which is why hits holds just three
    // entries below.
    EXPECT_FALSE(t.dispatchCommand(8427));
    EXPECT_FALSE(t.dispatchCommand(1003));
    EXPECT_EQ(hits, (std::vector<int>{1002, -8410, -8426}));
    EXPECT_TRUE(t.dispatchMessage(0x402, 0, 2));
    EXPECT_EQ(message, 0x404u);
    EXPECT_FALSE(t.dispatchMessage(0x403, 0, 0));
}

} // namespace
