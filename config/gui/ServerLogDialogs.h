#pragma once
// The server log's viewers and the unopened server log list dialog.
//
// The General page downloads the log (ServerLogDownload) and, when entries
// arrived, calls
//   config::gui::showServerLogViewer(page, productId, cookie, entries);
// which runs the viewer of the device's model modally.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "config/model/ServerLogFormat.h"

class QCheckBox;
class QTreeWidget;

namespace core {
struct AppKernel;
}

namespace config::gui {

// What both viewers share: the list and a check box per event kind.
class ServerLogViewerDialog : public QDialog {
public:
    // clearLog: sends "/ClearLog.cgi" (the second viewer's "CLEAR SERVER LOG"); 0
    // when the device took it, else the string that tells why not (clearServerLog).
    ServerLogViewerDialog(LogViewerModel::Kind kind, std::vector<LogEntry> entries, std::function<uint32_t()> clearLog,
                          QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }
    void toggleFilter(size_t filter);

private:
    void refill();
    LogViewerModel model_;
    void clear();
    std::function<uint32_t()> clearLog_;
    QTreeWidget* list_;
    std::vector<QCheckBox*> boxes_;
};

// The 467E family's viewer ("OK" only, a "CH" column).
class DvrServerLogDialog : public ServerLogViewerDialog {
public:
    explicit DvrServerLogDialog(std::vector<LogEntry> entries, QWidget* parent = nullptr)
        : ServerLogViewerDialog(LogViewerModel::Kind::Dvr, std::move(entries), {}, parent)
    {}
};

// Every other model's viewer, which also clears the device's log.
class ServerLogDialog : public ServerLogViewerDialog {
public:
    ServerLogDialog(std::vector<LogEntry> entries, std::function<uint32_t()> clearLog, QWidget* parent = nullptr)
        : ServerLogViewerDialog(LogViewerModel::Kind::Plain, std::move(entries), std::move(clearLog), parent)
    {}
};

// "Server Log List": a list and four check boxes; only "OK" closes it.
class ServerLogListDialog : public QDialog {
public:
    explicit ServerLogListDialog(QWidget* parent = nullptr);

protected:
    void reject() override {} // "CLEAR ALL", Escape and the close button do nothing
};

void showServerLogViewer(QWidget* parent, const std::string& productId, const std::string& cookie,
                         std::vector<LogEntry> entries);

} // namespace config::gui
