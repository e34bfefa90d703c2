#pragma once
// The "Alarm List" page over the local alarm database.
//
//   auto* page = new config::gui::AlarmDataPage(database, programFolder);
//
// database: the video pipeline's alarm database object (the one the alarm recorder
// appends through); programFolder: where the playback program lives (ends with '/').

#include <QWidget>

#include <string>

#include "config/model/AlarmListModel.h"

class QLineEdit;
class QTreeWidget;

namespace config::gui {

class AlarmDataPage : public QWidget {
public:
    AlarmDataPage(media::SystemConfig& database, std::string programFolder, QWidget* parent = nullptr);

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
    AlarmListModel model_;
    std::string programFolder_;
    bool loaded_ = false;
    QTreeWidget* list_;
    QLineEdit* path_;
};

} // namespace config::gui
