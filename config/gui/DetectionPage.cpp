/*
 * Shows the motion detection values of each channel in a list and edits one row at a time in a
 * dialog, with a grid editor over the live picture. Editing a row first brings its channel onto
 * the live view, then runs the dialog on a copy; a confirmed copy goes into the page model and at
 * once into the sheet's sections. The editor polls a hand-over on a timer: it requests a frame,
 * takes it on a later tick, reduces it and draws the mask over it. Mouse positions are converted
 * from widget to picture coordinates before they reach the grid.
 */
#include "config/gui/DetectionPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

// The starting cell size matches the fixed widget size: 320 / 16 = 20 wide, and 276 / 12 = 23 high
// for PAL or 228 / 12 = 19 otherwise. pollFrame replaces it once a picture is there.
MotionAreaEditor::MotionAreaEditor(MotionFrameSource* frames, bool pal, QWidget* parent)
    : QWidget(parent), frames_(frames), pal_(pal), grid_(20, pal ? 23 : 19)
{
    // Without tracking, Qt sends move events only while a button is held, and grid_ would not
    // learn of plain pointer movement.
    setMouseTracking(true);
    setFixedSize(sizeHint());
    // Looks for a picture up to 25 times a second.
    timer_.setInterval(40);
    connect(&timer_, &QTimer::timeout, this, [this] { pollFrame(); });
}

// Without a frame source the timer never starts and the editor stays black. The first request is
// made here because pollFrame makes the next one only after it has taken a frame.
void MotionAreaEditor::start()
{
    if (frames_ == nullptr)
        return;
    frames_->requestFrame();
    timer_.start();
}

void MotionAreaEditor::stop() { timer_.stop(); }

bool MotionAreaEditor::pollFrame()
{
    if (frames_ == nullptr)
        return false;
    auto frame = frames_->takeFrame();
    if (!frame)
        return false;
    // Requested before the reduction, so a frame that cannot be reduced does not end the flow of
    // pictures; the previous picture stays on view.
    frames_->requestFrame();
    auto reduced = reduceForEditor(*frame);
    if (!reduced)
        return false;
    picture_ = std::move(*reduced);
    shown_ = true;
    // Cells follow the reduced picture, not the widget: 320 x 228 gives cells of 20 x 19. The
    // minimum of 1 keeps a very small picture from giving cells of size zero.
    grid_.setCellSize(std::max(1, picture_.width / 16), std::max(1, picture_.height / 12));
    update();
    return true;
}

QImage MotionAreaEditor::composed() const
{
    if (!shown_)
        return {};
    const auto rgb = composeMotionOverlay(picture_, grid_.mask, grid_.marks, grid_.cellWidth(), grid_.cellHeight());
    // QImage only wraps the buffer it is given, and rgb ends with this method, so copy() makes an
    // image that owns its pixels. The line length is passed because QImage otherwise expects lines
    // padded to 4 bytes: a width of 322 has 966 bytes here, not 968.
    return QImage(rgb.data(), picture_.width, picture_.height, picture_.width * 3, QImage::Format_RGB888).copy();
}

void MotionAreaEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!shown_) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Stretches the picture to the widget, which is why toPicture has to scale mouse positions
    // back.
    painter.drawImage(rect(), composed());
}

// Scales by the ratio of picture to widget: with a picture 352 wide in a widget 320 wide, x = 160
// becomes 176. Before the first picture there is nothing to map to, and the result is (-1, -1).
QPoint MotionAreaEditor::toPicture(const QPoint& p) const
{
    if (!shown_ || width() == 0 || height() == 0)
        return {-1, -1};
    return {p.x() * picture_.width / width(), p.y() * picture_.height / height()};
}

void MotionAreaEditor::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = toPicture(e->position().toPoint());
    // Clicks before the first picture are ignored, so a mask that cannot be seen is not changed by
    // the mouse.
    if (shown_ && grid_.press(p.x(), p.y()))
        update();
}

void MotionAreaEditor::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = toPicture(e->position().toPoint());
    if (shown_ && grid_.move(p.x(), p.y()))
        update();
}

void MotionAreaEditor::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = toPicture(e->position().toPoint());
    if (shown_ && grid_.release(p.x(), p.y()))
        update();
}

void MotionAreaEditor::leaveEvent(QEvent*)
{
    // Leaving the widget is passed on as a move to a point outside the picture.
    if (shown_ && grid_.move(-1, -1))
        update();
}

DetectionEditDialog::DetectionEditDialog(int row, const DetectionModel::Row& values, const DetectionContext& context,
                                         QWidget* parent)
    : QDialog(parent), row_(values)
{
    setWindowTitle("Edit");
    auto* layout = new QVBoxLayout(this);
    auto* strip = new QGridLayout;
    layout->addLayout(strip);
    const QStringList labels = {"NO.",      text(8550), text(8551), text(8552),
                                text(8553), text(8554), text(8555), text(8556)};
    for (int i = 0; i < labels.size(); ++i)
        strip->addWidget(new QLabel(labels[i], this), 0, i);
    strip->addWidget(new QLabel(QString("%1").arg(row + 1, 2), this), 1, 0);
    detect_ = new QComboBox(this);
    detect_->addItems({"OFF", "ON"});
    // A value other than 1 shows as OFF, and row() then returns 0 for it.
    detect_->setCurrentIndex(values.detect == 1 ? 1 : 0);
    strip->addWidget(detect_, 1, 1);
    setup_ = new QPushButton("Setup", this);
    strip->addWidget(setup_, 1, 2);
    auto number = [&](uint8_t v, int column) {
        auto* edit = makeByteEdit(v, this);
        strip->addWidget(edit, 1, column);
        return edit;
    };
    ls_ = number(values.ls, 3);
    ss_ = number(values.ss, 4);
    ts_ = number(values.ts, 5);
    re_ = number(values.re, 6);
    alarm_ = new QComboBox(this);
    for (const auto& label : DetectionModel::alarmInputLabels(context.capability80))
        alarm_->addItem(QString::fromStdString(label));
    // Values above 2 select entry 2, so an input of 5 comes back as 2 if the dialog is confirmed.
    alarm_->setCurrentIndex(values.alarmInput > 2 ? 2 : values.alarmInput);
    strip->addWidget(alarm_, 1, 7);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    strip->addWidget(ok, 1, 8);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    area_ = new QWidget(this);
    auto* areaLayout = new QHBoxLayout(area_);
    editor_ = new MotionAreaEditor(context.frames, context.pal, area_);
    // Loaded even though the editor is still hidden: row() always takes the mask from the grid, so
    // OK without Setup returns it unchanged.
    editor_->grid().mask = values.mask;
    areaLayout->addStretch();
    areaLayout->addWidget(editor_);
    auto* buttons = new QVBoxLayout;
    auto* selectAll = new QPushButton("( + )\nSELECT\nALL", area_);
    auto* clearAll = new QPushButton("( - )\nCLEAR\nALL", area_);
    for (auto* b : {selectAll, clearAll}) {
        b->setFixedSize(65, 60);
        buttons->addWidget(b);
    }
    areaLayout->addLayout(buttons);
    areaLayout->addStretch();
    layout->addWidget(area_);
    area_->hide();
    connect(selectAll, &QPushButton::clicked, this, [this] {
        editor_->grid().mask.selectAll();
        editor_->update();
    });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        editor_->grid().mask.clearAll();
        editor_->update();
    });
    connect(setup_, &QPushButton::clicked, this, [this] { setup(); });
}

// The child widgets are deleted later, by the base class destructor, so editor_ still exists here.
DetectionEditDialog::~DetectionEditDialog() { editor_->stop(); }

void DetectionEditDialog::setup()
{
    setup_->setEnabled(false); // once per dialog
    // Shown before adjustSize, because a layout leaves hidden widgets out of its size.
    area_->show();
    adjustSize();
    editor_->start();
}

// Starts from the row given at construction, so anything without a control here keeps its value.
DetectionModel::Row DetectionEditDialog::row() const
{
    DetectionModel::Row r = row_;
    r.detect = uint8_t(detect_->currentIndex() == 1 ? 1 : 0);
    r.ls = byteEditValue(ls_, r.ls);
    r.ss = byteEditValue(ss_, r.ss);
    r.ts = byteEditValue(ts_, r.ts);
    r.re = byteEditValue(re_, r.re);
    // A combo box without a selection reports -1, which would turn into 255 as a byte.
    r.alarmInput = uint8_t(std::max(0, alarm_->currentIndex()));
    r.mask = editor_->grid().mask;
    return r;
}

namespace {

// Without a setup the defaults remain: no picture source and no channel request, yet the rows can
// still be edited.
DetectionContext detectionContext(const SheetSetup* setup, QWidget* page)
{
    DetectionContext detection;
    if (setup == nullptr)
        return detection;
    detection.capability80 = setup->capability80;
    detection.pal = setup->pal;
    detection.frames = setup->motionFrames;
    // The camera command and the channel request may each wait 40 s: off the
    // user-interface thread; a channel request that got no answer shows 4064, one the
    // device refused 4065.
    if (setup->showChannel)
        detection.showChannel = [show = setup->showChannel, page](int channel) {
            // show may be captured by reference since this call returns only with its result. The
            // messages then appear back on the calling thread.
            const int shown = controls::runOffUiThread([&show, channel] { return show(channel); });
            if (shown == 0)
                showConfigMessage(page, core::IDS_SEND_COMMAND_TIMEOUT);
            else if (shown < 0)
                showConfigMessage(page, core::IDS_SEND_COMMAND_FAILED);
        };
    return detection;
}

} // namespace

// values_ refers to the model's own rows, so an edit changes the model directly and takeValues has
// nothing left to collect. The page pointer given to detectionContext is only stored here, not
// used, as the page is still being built.
DetectionPage::DetectionPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), detection_(detectionContext(context.setup, this)),
      values_(valuesOf<DetectionModel>(context))
{
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    list_ = makeReportList({{"NO.", 35},
                            {text(8550), 60},
                            {text(8552), 30},
                            {text(8553), 30},
                            {text(8554), 30},
                            {text(8555), 30},
                            {text(8556), 60}},
                           body);
    addEditableList(
        layout, list_, body, [this] { editSelected(); }, [this](int row) { editRow(row); });
    // A cancelled dialog returns false and leaves r untouched; editRow relies on that answer to
    // drop the edit.
    rowEditor = [this](int row, DetectionModel::Row& r) {
        DetectionEditDialog dialog(row, r, detection_, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        r = dialog.row();
        return true;
    };
    // Passes both the old and the new row to writeRow, and stores the edit in the sheet's sections
    // without waiting for APPLY.
    rowConfirmed = [this](int n, const DetectionModel::Row& before, const DetectionModel::Row& after) {
        keepAtOnce([&](SectionSet& s) { return DetectionModel::writeRow(n, after, before, s); });
    };
    showValues();
}

void DetectionPage::setValues(const DetectionModel::Values& values)
{
    // Assigns through the reference, so the page model itself is overwritten.
    values_ = values;
    showValues();
}

void DetectionPage::showValues()
{
    list_->clear();
    for (int n = 0; n < channelCount(context_.device); ++n)
        showRow(n);
}

// n is not checked here; callers keep it from 0 up to one less than the channel count. The list
// shows it from 1.
void DetectionPage::showRow(int n)
{
    const auto& r = values_.rows[size_t(n)];
    setRowTexts(list_, n,
                {QString("%1").arg(n + 1, 2), QString::fromStdString(DetectionModel::detectText(r.detect)),
                 QString::number(r.ls), QString::number(r.ss), QString::number(r.ts), QString::number(r.re),
                 QString::fromStdString(DetectionModel::alarmInputText(r.alarmInput, detection_.capability80))});
}

void DetectionPage::editSelected()
{
    editSelectedRow(this, list_, [this](int row) { editRow(row); });
}

void DetectionPage::editRow(int row)
{
    if (row < 0 || row >= channelCount(context_.device))
        return;
    // Done before the dialog so that the live picture belongs to the edited row; row 0 asks for
    // channel 1. A failed request shows its message, and the edit goes on all the same.
    if (detection_.showChannel)
        detection_.showChannel(row + 1);
    DetectionModel::Row edited = values_.rows[size_t(row)];
    if (!rowEditor(row, edited))
        return;
    // The old row has to be saved before the next line overwrites it, because rowConfirmed
    // receives both.
    const auto before = values_.rows[size_t(row)];
    values_.rows[size_t(row)] = edited;
    showRow(row);
    if (rowConfirmed)
        rowConfirmed(row, before, edited);
}

} // namespace config::gui

namespace config {

ConfigPage* makeDetectionPage(const PageContext& context, QWidget* parent)
{
    return new gui::DetectionPage(context, parent);
}

} // namespace config
