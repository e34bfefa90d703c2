#pragma once
// The "Search List" page and the "Full List" dialog.
//
//   auto* page = new config::gui::CEventPage(context, kernel, [sheet] { /* show the backup page */ });
//
// "Download HDD List" downloads the chosen disk's list and opens the full list;
// its "Download" fills PendingBackupRequest and calls showBackupPage.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

#include "config/gui/ConfigPage.h"
#include "config/model/SearchList.h"
#include "config/model/SearchListFormat.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTreeWidget;

namespace core {
struct AppKernel;
}

namespace config::gui {

class FullListDialog : public QDialog {
public:
    FullListDialog(std::vector<SearchListEntry> entries, const QString& title, int listType, uint8_t diskIndex,
                   std::function<void()> showBackupPage, QWidget* parent = nullptr);
    QTreeWidget* list() const { return list_; }
    void toggle(FullListModel::Filter f);
    // "Download" (and a double click): hands the row over; false with no row.
    bool download(int row);

private:
    void refill();
    FullListModel model_;
    std::function<void()> showBackupPage_;
    QTreeWidget* list_;
    QCheckBox* boxes_[FullListModel::FilterCount];
};

class CEventPage : public ConfigPage {
public:
    CEventPage(const PageContext& context, core::AppKernel& kernel, std::function<void()> showBackupPage,
               QWidget* parent = nullptr);
    void applyLocal() override { applySettings(); }
    // A disk list the page could not read is told the first time the page is current.
    void activated() override;

    void initialise();
    // The sheet's Apply: the changed choices into the settings.
    void applySettings();
    void setSheetProgress(std::function<void(int, int)> f) { sheetProgress_ = std::move(f); }
    // "Download HDD List"; runs the full list modally (tests read it before it runs).
    void downloadList();
    std::function<void(FullListDialog&)> beforeFullList; // for tests and screenshots

protected:
    void showEvent(QShowEvent* event) override;

private:
    SearchListPageModel model_;
    std::function<void()> showBackupPage_;
    std::function<void(int, int)> sheetProgress_;
    bool initialised_ = false;
    bool disksUnread_ = false;     // "/GetDvrHDD.cgi" failed and the operator was not told yet
    bool diskListMissing_ = false; // "/GetDvrHDD.cgi" failed: the page has no disk list
    QComboBox* disk_;
    QComboBox* type_;
    QSpinBox* max_;
};

} // namespace config::gui
