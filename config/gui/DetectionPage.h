#pragma once
// The "Detection" page: per channel the motion detection values and alarm input,
// edited in a dialog that also holds the motion-area editor over the live picture.

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "config/gui/ConfigPage.h"
#include "config/model/DetectionModel.h"
#include "config/model/MotionFrameSource.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace config::gui {

// What the page needs of the program around it.
struct DetectionContext {
    bool capability80 = false;                    // alarm input labels N.O./N.C. instead of LOW/HIGH
    bool pal = false;                             // rows of 23 picture lines instead of 19
    MotionFrameSource* frames = nullptr;          // the painter's hand-over (none: no picture)
    std::function<void(int channel)> showChannel; // brings a channel (from 1) onto the live view
};

// The live picture with the 16 x 12 grid; the mouse marks and flips cells.
class MotionAreaEditor : public QWidget {
public:
    MotionAreaEditor(MotionFrameSource* frames, bool pal, QWidget* parent = nullptr);
    // Starts asking the painter for pictures (Setup).
    void start();
    void stop();
    // Takes a picture handed over since the last request, if any, and asks for the next.
    bool pollFrame();
    bool pictureShown() const { return shown_; }
    MotionAreaGrid& grid() { return grid_; }
    QImage composed() const;
    QSize sizeHint() const override { return {320, pal_ ? 276 : 228}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QPoint toPicture(const QPoint& p) const;

    MotionFrameSource* frames_;
    bool pal_;
    bool shown_ = false;
    MotionFrame picture_;
    MotionAreaGrid grid_;
    QTimer timer_;
};

class DetectionEditDialog : public QDialog {
public:
    DetectionEditDialog(int row, const DetectionModel::Row& values, const DetectionContext& context,
                        QWidget* parent = nullptr);
    ~DetectionEditDialog() override;
    DetectionModel::Row row() const;
    void setup(); // grows the dialog and starts the live picture
    MotionAreaEditor* editor() const { return editor_; }
    QPushButton* setupButton() const { return setup_; }

private:
    DetectionModel::Row row_;
    QComboBox* detect_;
    QComboBox* alarm_;
    QLineEdit* ls_;
    QLineEdit* ss_;
    QLineEdit* ts_;
    QLineEdit* re_;
    QPushButton* setup_;
    QWidget* area_;
    MotionAreaEditor* editor_;
};

class DetectionPage : public ConfigPage {
public:
    // The picture, the channel request and the alarm input labels come from the
    // sheet's setup; a confirmed row edit goes into the sheet's section copy at once.
    DetectionPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override {} // each confirmed row edit is in the values already
    DetectionModel::Values values() const { return values_; }
    void setValues(const DetectionModel::Values& values);
    void editSelected();
    void editRow(int row);
    QTreeWidget* list() const { return list_; }
    // Runs the edit dialog; replaced by tests.
    std::function<bool(int row, DetectionModel::Row& row_values)> rowEditor;
    // After an edit was confirmed: the row as it was and as it is now.
    std::function<void(int row, const DetectionModel::Row& before, const DetectionModel::Row& after)> rowConfirmed;

private:
    void showRow(int row);

    DetectionContext detection_;
    DetectionModel::Values& values_; // the page model's
    QTreeWidget* list_;
};

} // namespace config::gui
