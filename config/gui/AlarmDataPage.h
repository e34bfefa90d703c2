#pragma once
// The "Alarm List" page over the local alarm database.
//
//   auto* page = new config::gui::AlarmDataPage(context, database, programFolder);
//
// database: the video pipeline's alarm database object (the one the alarm recorder
// appends through); programFolder: where the playback program lives (ends with '/').

#include <memory>
#include <string>

#include "config/gui/ConfigPage.h"
#include "config/model/AlarmListModel.h"

class QLineEdit;
class QTreeWidget;

namespace config::gui {

class AlarmDataPage : public ConfigPage {
public:
    AlarmDataPage(const PageContext& context, media::SystemConfig& database, std::string programFolder,
                  QWidget* parent = nullptr);
    // Without the recorder's database object the sheet's page keeps one of its own
    // (no recorder appends then); it outlives the page's model.
    AlarmDataPage(const PageContext& context, std::unique_ptr<media::SystemConfig> ownDatabase,
                  std::string programFolder, QWidget* parent = nullptr);

    QTreeWidget* list() const { return list_; }
    AlarmListModel& model() { return model_; }
    void refresh();
    void deleteSelected();
    void clearAll();
    void play(const std::string& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showModel();
    std::unique_ptr<media::SystemConfig> ownDatabase_;
    AlarmListModel model_;
    std::string programFolder_;
    bool loaded_ = false;
    QTreeWidget* list_;
    QLineEdit* path_;
};

} // namespace config::gui
