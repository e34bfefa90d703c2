#pragma once
// The "Online User Info" page: the users connected to the device, read-only,
// with "Info Refresh".

#include <functional>
#include <optional>
#include <vector>

#include "config/gui/ConfigPage.h"
#include "config/model/OnlineUsersModel.h"

class QTreeWidget;

namespace config::gui {

class OnlineUsersPage : public ConfigPage {
public:
    // The channel column is shown for a 467E-family device whose setup reports a
    // multi-channel stream.
    OnlineUsersPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override { setValues(values_); }
    void takeValues() override {} // a refresh is in the values already
    OnlineUsersModel::Values values() const { return values_; }
    void setValues(const OnlineUsersModel::Values& values);
    // "Info Refresh": reads ONLINE again (off the UI thread) and gives the new
    // rows, or nothing when the read failed (message 4029, the list stays). In
    // the sheet the new section also goes into the program's shared record.
    std::function<std::optional<OnlineUsersModel::Values>()> refresh;
    void refreshNow();
    QTreeWidget* list() const { return list_; }

private:
    bool showChannel_;
    OnlineUsersModel::Values& values_; // the page model's
    QTreeWidget* list_;
    std::vector<int> widths_; // of the columns at this font, before their contents widen them
};

} // namespace config::gui
