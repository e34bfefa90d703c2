#include "config/gui/OnlineUsersPage.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "core/StringTable.h"

#include <algorithm>
#include <cmath>

namespace config::gui {

OnlineUsersPage::OnlineUsersPage(bool showChannel, const OnlineUsersModel::Values& values, QWidget* parent)
    : QWidget(parent), showChannel_(showChannel)
{
    auto* layout = new QVBoxLayout(this);
    const auto columns = OnlineUsersModel::columns(showChannel);
    std::vector<std::pair<QString, int>> headers;
    for (const auto& c : columns)
        headers.push_back({text(c.textId), c.width});
    list_ = makeReportList(headers, this);
    // The widths are pixels at the device dialogs' small font, where "SUPERVISOR"
    // fits the level column. At this font every column grows in the same ratio
    // until it fits here too, so the level is never cut.
    const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
    const int levelNeeds = QFontMetrics(list_->font()).horizontalAdvance(text(3011)) + margins;
    const double scale = std::max(1.0, double(levelNeeds) / columns[OnlineUsersModel::kLevelColumn].width);
    for (size_t i = 0; i < columns.size(); ++i)
        list_->setColumnWidth(int(i), int(std::ceil(columns[i].width * scale)));
    layout->addWidget(list_);
    auto* refreshButton = new QPushButton("Info \nRefresh", this);
    layout->addWidget(refreshButton, 0, Qt::AlignRight);
    connect(refreshButton, &QPushButton::clicked, this, [this] { refreshNow(); });
    setValues(values);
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
