#include "config/gui/OnlineUsersPage.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "core/SectionTransport.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "guisupport/OffUiCall.h"

#include <algorithm>
#include <cmath>

namespace config::gui {

namespace {

bool palOf(const PageContext& context) { return context.setup != nullptr && context.setup->pal; }
bool multiChannelOf(const PageContext& context) { return context.setup != nullptr && context.setup->multiChannel; }

} // namespace

OnlineUsersPage::OnlineUsersPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent),
      showChannel_(OnlineUsersModel::showsChannel(context.device, multiChannelOf(context))),
      values_(valuesOf<OnlineUsersModel>(context))
{
    if (context.sheet != nullptr)
        refresh = [this]() -> std::optional<OnlineUsersModel::Values> {
            SectionSet read = *context_.sections;
            if (!controls::runOffUiThread([&read] { return refreshOnlineUsers(read, core::sectionTransport()); }))
                return std::nullopt;
            if (context_.setup != nullptr && context_.setup->storeSection)
                context_.setup->storeSection(read, core::kSysCfgONLINE);
            return OnlineUsersModel::load(read, context_.device, palOf(context_), multiChannelOf(context_));
        };
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    const auto columns = OnlineUsersModel::columns(showChannel_);
    std::vector<std::pair<QString, int>> headers;
    for (const auto& c : columns)
        headers.push_back({text(c.textId), c.width});
    list_ = makeReportList(headers, body);
    // The widths are pixels at the device dialogs' small font, where "SUPERVISOR"
    // fits the level column. At this font every column grows in the same ratio
    // until it fits here too, so the level is never cut.
    const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    const int levelNeeds = QFontMetrics(list_->font()).horizontalAdvance(text(3011)) + margins;
    const double scale = std::max(1.0, double(levelNeeds) / columns[OnlineUsersModel::kLevelColumn].width);
    for (const auto& c : columns)
        widths_.push_back(int(std::ceil(c.width * scale)));
    layout->addWidget(list_);
    auto* refreshButton = new QPushButton("Info \nRefresh", body);
    layout->addWidget(refreshButton, 0, Qt::AlignRight);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refreshNow(); });
    showValues();
}

void OnlineUsersPage::setValues(const OnlineUsersModel::Values& values)
{
    values_ = values;
    list_->clear();
    for (size_t i = 0; i < values.rows.size(); ++i) {
        const auto& r = values.rows[i];
        QStringList texts = {QString::fromStdString(r.name), QString::fromStdString(r.address),
                             QString::fromStdString(r.level), QString::fromStdString(r.resolution),
                             QString::fromStdString(r.quality)};
        if (showChannel_)
            texts << QString::fromStdString(r.channel);
        setRowTexts(list_, int(i), texts);
    }
    // The widths keep their ratios, but a column never cuts what it lists: a user
    // name such as "admin" is wider than the name column's 40 pixels at this font.
    // The last column stretches over the rest of the list.
    const QAbstractItemView* view = list_; // the tree's own hint, public through its base
    for (size_t i = 0; i < widths_.size(); ++i)
        list_->setColumnWidth(
            int(i), i + 1 < widths_.size() ? std::max(widths_[i], view->sizeHintForColumn(int(i))) : widths_[i]);
}

void OnlineUsersPage::refreshNow()
{
    if (!refresh)
        return;
    if (const auto fresh = refresh())
        setValues(*fresh);
    else
        showMessage(this, core::IDS_GET_CONFIG_FAILED);
}

} // namespace config::gui

namespace config {

// The list is read with the sheet's sections at the video standard and stream of
// the login; showing it is no edit.
ConfigPage* makeOnlineUsersPage(const PageContext& context, QWidget* parent)
{
    setBaseline<OnlineUsersModel>(
        context,
        OnlineUsersModel::load(*context.sections, context.device, gui::palOf(context), gui::multiChannelOf(context)));
    return new gui::OnlineUsersPage(context, parent);
}

} // namespace config
