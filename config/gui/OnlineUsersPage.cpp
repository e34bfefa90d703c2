#include "config/gui/OnlineUsersPage.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"

namespace config::gui {

OnlineUsersPage::OnlineUsersPage(bool showChannel, const OnlineUsersModel::Values& values, QWidget* parent)
    : QWidget(parent), showChannel_(showChannel)
{
    auto* layout = new QVBoxLayout(this);
    // Wide enough for a name, an address and "SUPERVISOR" within the page.
    const int w = showChannel ? 80 : 90;
    std::vector<std::pair<QString, int>> columns = {{text(2100), 80},
                                                    {text(2101), 95},
                                                    {text(2102), w},
                                                    {text(2111), w - 10},
                                                    {text(2112), showChannel ? 50 : 60}};
    if (showChannel)
        columns.push_back({text(8572), 40});
    list_ = makeReportList(columns, this);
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
        showMessage(this, 4029);
}

} // namespace config::gui
