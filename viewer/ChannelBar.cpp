/*
 * Creates the channel buttons that fit the product, pages through them, and passes a press on to
 * the device. There are two forms: a scrolling strip with arrows whose channels equal their table
 * index, and a fixed pair numbered 1 and 2; other products get no bar. CreateButtons must run
 * first, because it fixes the product, table and geometry the placing code works from, and
 * m_enabled tells the rest whether there is a bar at all. A press refreshes the slave list and
 * then requests the channel, while SetCurrentChannel is what records a new current channel and
 * moves the target list to it.
 */
#include "viewer/ChannelBar.h"

#include <QString>

#include <vector>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"
#include "viewer/CommandSupport.h"
#include "viewer/model/CommandTable.h"

namespace viewer {

namespace {

// The 412E's two fixed buttons: CH 1 at (20, 32)-(55, 60), CH 2 at (55, 32)-(90, 60).
const std::vector<ChannelButtonEntry>& bar412()
{
    static const std::vector<ChannelButtonEntry> t = {
        {35, 28, kChannelKindButton, 8411, "BMP\\Channel_1_Enable.bmp", "BMP\\Channel_1_Enable_over.bmp",
         "BMP\\Channel_1_Disable.bmp", "BMP\\Channel_1_Disable_over.bmp"},
        {35, 28, kChannelKindButton, 8412, "BMP\\Channel_2_Enable.bmp", "BMP\\Channel_2_Enable_over.bmp",
         "BMP\\Channel_2_Disable.bmp", "BMP\\Channel_2_Disable_over.bmp"},
    };
    return t;
}
constexpr int k412Left[2] = {20, 55};

} // namespace

ChannelBar::ChannelBar(core::AppKernel& kernel) : k_(kernel) {}

// Gives null for an index out of range and before a table has been chosen.
const ChannelButtonEntry* ChannelBar::entry(int i) const
{
    return m_table && i >= 0 && i < m_count ? &m_table[i] : nullptr;
}

// The product is the one remembered by CreateButtons, while the multi-channel flag is read live.
bool ChannelBar::isStrip() const { return core::IsModel467Family(m_product) && k_.b_MultiChannel.load() != 0; }

bool ChannelBar::smallWindow() const
{
    const uint8_t mode = k_.b_SizeMode.load();
    return mode == 1 || mode == 3;
}

// Zero for products without a strip. The count bounds the stored selection and scrolling to the
// right.
int ChannelBar::GetChannelCount() const
{
    const std::string product = k_.str_ProductID.get();
    return product == "467E" ? 16 : product == "465E" ? 8 : product == "463E" ? 4 : 0;
}

// Rounds a position down to the start of its page. In a small window position 6 gives 6 / 4 * 4 =
// 4. In a large window the 467E has two pages, so 8 gives 0 and 9 gives 9.
int ChannelBar::GetFirstVisible(int position) const
{
    const std::string product = k_.str_ProductID.get();
    if (product == "467E")
        return smallWindow() ? position / 4 * 4 : (position <= 8 ? 0 : 9);
    if (product == "465E")
        return smallWindow() ? position / 4 * 4 : 0;
    return 0;
}

// A step of 0 means there is nothing to scroll, and both scroll handlers then do nothing.
int ChannelBar::GetScrollStep() const
{
    const std::string product = k_.str_ProductID.get();
    if (product == "467E")
        return smallWindow() ? 4 : 9;
    if (product == "465E" || product == "463E")
        return smallWindow() ? 4 : 0;
    return 0;
}

int ChannelBar::CreateButtons(QWidget* parent, std::function<void(int)> onClick)
{
    m_product = k_.str_ProductID.get();
    std::atomic<uint8_t>& setting = k_.m_Settings.m_bSelectedChannel;
    // Image 0 is the selected look and image 1 the unselected one; the SetCurrentImage calls in
    // this class rely on that order.
    const auto make = [&](const ChannelButtonEntry& e, int x, int y, bool visible) {
        auto* b = new CVtxButton(parent);
        b->setGeometry(x, y, e.width, e.height);
        b->setToolTip(QString::fromUtf8(core::LoadResourceString(e.controlId).data(),
                                        int(core::LoadResourceString(e.controlId).size())));
        b->setProperty("controlId", int(e.controlId));
        b->LoadButtonBitmap(2, {{e.imageOn, e.imageOnOver}, {e.imageOff, e.imageOffOver}}, VBS_IMAGE_SELECT);
        if (onClick) {
            // The id is copied because the table entry is only a reference here, and the click
            // comes long after this call. The button is also the connection's context, so the
            // connection ends with it.
            const int id = e.controlId;
            QObject::connect(b, &QAbstractButton::clicked, b, [onClick, id] { onClick(id); });
        }
        b->setVisible(visible);
        return b;
    };

    if (isStrip()) {
        m_enabled = 1;
        m_table = channelTable(m_product, &m_count);
        m_geometry = channelGeometry(m_product);
        // A stored channel the product does not have falls back to 0: a stored 12 on the 465E,
        // which counts 8, becomes 0.
        if (setting.load() > GetChannelCount())
            setting.store(0);
        const uint8_t selected = setting.load();
        for (int j = 0; j < m_count; ++j) {
            // All strip buttons start hidden at the same spot; PlaceButtons below moves and shows
            // those of the first page.
            m_buttons[size_t(j)] = make(m_table[j], m_geometry.xStart, kChannelButtonTop, false);
            m_buttons[size_t(j)]->SetCurrentImage(j == selected ? 0 : 1);
        }
        m_current = selected;
        // Starting the scroll position at the selection opens the strip on the page that holds it.
        m_scroll = selected;
        PlaceButtons();
    } else if (core::IsModel412(m_product)) {
        m_enabled = 1;
        m_table = bar412().data();
        m_count = 2;
        // Channels count from 1 here, so a stored 0 or 3 becomes 1, and button j stands for
        // channel j + 1.
        if (setting.load() < 1 || setting.load() > 2)
            setting.store(1);
        const uint8_t selected = setting.load();
        for (int j = 0; j < 2; ++j) {
            m_buttons[size_t(j)] = make(m_table[j], k412Left[j], kChannelButtonTop, true);
            m_buttons[size_t(j)]->SetCurrentImage(j + 1 == selected ? 0 : 1);
        }
        m_current = selected;
    } else {
        // 467E family without MULTICH, 650C, 427W family: no bar.
        m_enabled = 0;
        // With the bar disabled and a count of 0, the placing, showing and channel methods return
        // early and touch no button.
        m_count = 0;
    }
    return 1;
}

int ChannelBar::PlaceButtons()
{
    if (!m_enabled.load() || !isStrip() || m_table == nullptr)
        return 1;
    // x is the left edge for the next button, and k ends up as the index of the first entry after
    // the last button shown.
    int x = m_geometry.xStart;
    const int limit = smallWindow() ? m_geometry.xLimitSmall : m_geometry.xLimitLarge;
    const int f = GetFirstVisible(m_scroll);
    int k = f;
    // Channel buttons are the entries 0 .. count - 3; their entry index is their channel.
    for (int j = 0; j < m_count; ++j) {
        const ChannelButtonEntry& e = m_table[j];
        CVtxButton* b = m_buttons[size_t(j)];
        if (e.kind == kChannelKindButton) {
            // Only the left edge is tested against the limit, so the last button may reach past
            // it. With a limit of 200 and x at 190, a button 35 wide is still placed and ends at
            // 225.
            if (j >= f && x < limit) {
                b->setGeometry(x, kChannelButtonTop, e.width, e.height);
                b->show();
                x += e.width;
                ++k;
            } else {
                b->hide();
            }
        } else if (e.kind == kChannelKindLeft) {
            b->setGeometry(m_geometry.xStart - 12, kChannelArrowTop, e.width, e.height);
            // The first page starts at 0 and has nothing to its left.
            b->setVisible(f != 0);
        } else if (e.kind == kChannelKindRight) {
            // Sits just behind the last placed button, so this entry has to follow the channel
            // buttons in the table; x and k are final only then.
            b->setGeometry(x + 3, kChannelArrowTop, e.width, e.height);
            // If entry k is still a channel button, at least one channel did not fit and the arrow
            // is shown.
            b->setVisible(k < m_count && m_table[k].kind == kChannelKindButton);
        }
    }
    return 1;
}

int ChannelBar::ShowButtons(bool hide)
{
    if (!m_enabled.load())
        return 1;
    if (hide) {
        for (int j = 0; j < m_count; ++j)
            m_buttons[size_t(j)]->hide();
    } else if (isStrip()) {
        // The strip is placed anew rather than simply shown, so buttons of other pages and
        // unneeded arrows stay hidden.
        PlaceButtons();
    } else if (core::IsModel412(m_product)) {
        for (int j = 0; j < m_count; ++j)
            m_buttons[size_t(j)]->show();
    }
    return 1;
}

int ChannelBar::SetChannelOnDevice(uint8_t channel, core::ReplyStatus* status)
{
    // Returns success without a request when there is no bar or the channel is already current;
    // status is then left as the caller passed it.
    if (!m_enabled.load() || channel == m_current.load())
        return 1;
    return SendSetChannelRequest(k_, channel, status);
}

int ChannelBar::SetCurrentChannel(uint8_t channel)
{
    if (!m_enabled.load())
        return 1;
    // The exchange compares and stores in one step, so if two threads report the same new channel,
    // only one of them goes on to the work below.
    if (m_current.exchange(channel) == channel)
        return 1;
    k_.m_Settings.m_bSelectedChannel = channel;
    // Master targets count from 0: for the pair, channel 1 is master 0 and any other value is
    // master 1. The strip uses its channel number directly.
    if (core::IsModel412(k_.str_ProductID.get()))
        k_.C_ControlD.MakeCurrent(core::kTargetMaster, channel == 1 ? 0 : 1);
    else
        k_.C_ControlD.MakeCurrent(core::kTargetMaster, channel);
    if (onCurrentChannelChanged)
        onCurrentChannelChanged(channel);
    return 1;
}

void ChannelBar::showChannelImages(uint8_t channel)
{
    const bool is412 = core::IsModel412(m_product);
    for (int j = 0; j < m_count; ++j) {
        // Arrows have no selected state and are skipped.
        if (m_table[j].kind != kChannelKindButton)
            continue;
        const int buttonChannel = is412 ? j + 1 : j;
        m_buttons[size_t(j)]->SetCurrentImage(buttonChannel == channel ? 0 : 1);
    }
}

void ChannelBar::registerCommands(CommandTable& table)
{
    // The range ends just below the left arrow's id, so the arrows keep their own handlers.
    table.addCommandRange(kChannelFirstId, kChannelScrollLeftId - 1, [this](int id) { OnChannelButton(id); });
    table.addCommand(kChannelScrollLeftId, [this](int) { OnChannelScrollLeft(); });
    table.addCommand(kChannelScrollRightId, [this](int) { OnChannelScrollRight(); });
}

void ChannelBar::OnChannelButton(int controlId)
{
    const int channel = controlId - kChannelFirstId;
    // Ids in the registered range that lie above channel 16 are dropped; what remains fits the
    // uint8_t cast below.
    if (channel < 0 || channel > 16)
        return;
    // Both requests run off the GUI thread; the window keeps painting meanwhile. One
    // press tells one failure: a device that failed the slave list and then the
    // channel too (one that cannot be reached) brings up one box, not two.
    const bool slavesFailed = controls::runOffUiThread([this] { return RefreshPtzSlaveList(k_); }) == 0;
    if (slavesFailed && showMessage)
        showMessage(core::IDS_SEND_COMMAND_FAILED);
    // A refusal of the channel request is told apart from no answer.
    core::ReplyStatus status;
    // The status lives on this stack frame, which works because the call returns only with the
    // worker's result. A refusal recorded in it selects the message shown.
    if (controls::runOffUiThread([this, channel, &status] { return SetChannelOnDevice(uint8_t(channel), &status); })
            == 0
        && !slavesFailed && showMessage)
        showMessage(failedRequestMessage(status));
}

void ChannelBar::OnChannelScrollLeft()
{
    const int f = GetFirstVisible(m_scroll);
    const int s = GetScrollStep();
    // Moves back by a whole page only if one exists: in the small window f = 8 goes to 4, and f =
    // 0 stays.
    if (s != 0 && f >= s) {
        m_scroll = f - s;
        PlaceButtons();
    }
}

void ChannelBar::OnChannelScrollRight()
{
    const int f = GetFirstVisible(m_scroll);
    const int s = GetScrollStep();
    // The page start may equal the channel count, because channel numbers run from 0 up to and
    // including it. On a small 467E, f = 12 gives 16 <= 16 and moves on, while f = 16 gives 20 and
    // stays.
    if (s != 0 && f + s <= GetChannelCount()) {
        m_scroll = f + s;
        PlaceButtons();
    }
}

} // namespace viewer
