#pragma once
// The "Online User Info" page: the users connected to the device, read-only,
// with "Info Refresh".

#include <QWidget>

#include <functional>
#include <optional>

#include "config/model/OnlineUsersModel.h"

class QTreeWidget;

namespace config::gui {

class OnlineUsersPage : public QWidget {
public:
    OnlineUsersPage(bool showChannel, const OnlineUsersModel::Values& values, QWidget* parent = nullptr);
    void setValues(const OnlineUsersModel::Values& values);
    OnlineUsersModel::Values values() const { return values_; }
    // "Info Refresh": reads ONLINE again (off the UI thread) and gives the new
    // rows, or nothing when the read failed (message 4029, the list stays).
    std::function<std::optional<OnlineUsersModel::Values>()> refresh;
    void refreshNow();
    QTreeWidget* list() const { return list_; }

private:
    bool showChannel_;
    OnlineUsersModel::Values values_;
    QTreeWidget* list_;
};

} // namespace config::gui
