/*
 * Edits three colour values held in shown_, which the sliders and number fields only mirror. The
 * constructor converts the device's values by family into shown_; a slider move or a typed number
 * then goes through setShown, and pushToControls writes all three rows back so that slider and
 * field agree. OnOK runs the opposite conversion into device_ and sends it. Row index 0, 1 or 2
 * means brightness, contrast or hue in the icons, sliders, fields and shownRef alike, so those
 * orders must change together.
 */
#include "viewer/ImageAdjustDialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSlider>
#include <QWindow>

#include "controls/MessageBox.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "viewer/CommandSupport.h"

namespace viewer {

namespace {

constexpr int kWidth = 304;
constexpr int kHeight = 196;

// Skin pictures in load order and where each is drawn.
struct SkinPlace {
    const char* file;
    QRect place;
};
// The constructor fills skin_ by the same index that paintEvent draws with, so a new picture needs
// both array sizes raised. The places tile the 304 x 196 frame: 10 + 284 + 10 across and 32 + 151
// + 13 down.
const std::array<SkinPlace, 9> kSkin = {{
    {"BMP\\TitleLeft.bmp", QRect(0, 0, 10, 32)},
    {"BMP\\TitleRight.bmp", QRect(294, 0, 10, 32)},
    {"BMP\\TilteBar_ess.bmp", QRect(10, 0, 284, 32)},
    {"BMP\\LeftSide_ess.bmp", QRect(0, 32, 10, 151)},
    {"BMP\\RightSide_ess.bmp", QRect(294, 32, 10, 151)},
    {"BMP\\BottomLeft.bmp", QRect(0, 183, 10, 13)},
    {"BMP\\BottomRight.bmp", QRect(294, 183, 10, 13)},
    {"BMP\\Bottom_ess.bmp", QRect(10, 183, 284, 13)},
    {"BMP\\Player_Logo.bmp", QRect(10, 7, 21, 15)},
}};

struct IconRow {
    QRect rect;
    uint16_t id;
    const char* image;
};
const std::array<IconRow, 3> kIcons = {{
    {QRect(15, 47, 20, 20), 8523, "BMP\\Dialog_Brightness.bmp"},
    {QRect(15, 87, 20, 20), 8524, "BMP\\Dialog_Contrast.bmp"},
    {QRect(15, 127, 20, 20), 8525, "BMP\\Dialog_Hue.bmp"},
}};

// Top of each row, equal to the icon tops in kIcons, so that icon, slider, signs and field line
// up.
constexpr std::array<int, 3> kRowTop = {47, 87, 127};

// The resource text comes as a string_view, so its length is passed along instead of relying on a
// terminating zero.
QString adjustText(uint32_t id)
{
    const std::string_view t = core::LoadResourceString(id);
    return QString::fromUtf8(t.data(), int(t.size()));
}

} // namespace

ImageAdjustDialog::ImageAdjustDialog(const ColourValues& device, ColourFamily family, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), family_(family), device_(device)
{
    setModal(true);
    setFixedSize(kWidth, kHeight);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 2.5, 2.5);
    // The frameless window is cut to the rounded outline; without the mask its corners would stay
    // square.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        move((work.width() - kWidth) >> 1, (work.height() - kHeight) >> 1);
    }
    setFont(QFont(QStringLiteral("Arial"), 9));

    // No reply buffer is passed, because only success and the status matter for a set request.
    send = [](const core::CgiRequest& request, core::ReplyStatus& status) {
        return sendCommandRequest(request, nullptr, &status);
    };
    // open() returns at once, unlike exec(), so the box must live on the heap and delete itself
    // when closed.
    showMessage = [this](uint32_t id) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), adjustText(id), QMessageBox::Ok, this);
        controls::fitTitle(*box);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };

    for (size_t i = 0; i < kSkin.size(); ++i)
        skin_[i] = controls::loadSkinImage(kSkin[i].file);

    // One picture serves as both the second and the third state of the button.
    const auto makeButton = [this](const QRect& r, const char* flat, const char* over, uint16_t style, uint32_t tip) {
        auto* b = new CVtxButton(this);
        b->setGeometry(r);
        b->LoadButtonBitmap(flat, over, over, style);
        if (tip != 0)
            b->setToolTip(adjustText(tip));
        return b;
    };
    apply_ = makeButton(QRect(125, 160, 88, 25), "BMP\\Dialog_apply.bmp", "BMP\\Dialog_apply_over.bmp", VBS_PUSH, 0);
    close_ = makeButton(QRect(216, 160, 44, 25), "BMP\\Dialog_ok.bmp", "BMP\\Dialog_ok_over.bmp", VBS_PUSH, 0);
    default_ =
        makeButton(QRect(34, 160, 88, 25), "BMP\\Dialog_default.bmp", "BMP\\Dialog_default_over.bmp", VBS_PUSH, 0);
    titleClose_ =
        makeButton(QRect(280, 8, 13, 13), "BMP\\Title_Bar_Close.bmp", "BMP\\Title_Bar_Close_a.bmp", VBS_HOVER, 0);
    titleClose_->LoadButtonBitmap("BMP\\Title_Bar_Close.bmp", "BMP\\Title_Bar_Close_a.bmp",
                                  "BMP\\Title_Bar_Close_a.bmp", VBS_HOVER);
    connect(apply_, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(default_, &QAbstractButton::clicked, this, [this] { OnDefaultButton(); });
    connect(titleClose_, &QAbstractButton::clicked, this, [this] { reject(); });

    // The icons are buttons only for their picture and tool-tip: no click is connected, and
    // without a focus policy the Tab key passes them by.
    for (size_t i = 0; i < kIcons.size(); ++i) {
        auto* icon = new CVtxButton(this);
        icon->setGeometry(kIcons[i].rect);
        icon->LoadButtonBitmap(kIcons[i].image, VBS_SINGLE);
        icon->setToolTip(adjustText(kIcons[i].id));
        icon->setFocusPolicy(Qt::NoFocus);
    }

    for (int i = 0; i < 3; ++i) {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setGeometry(60, kRowTop[size_t(i)], 150, 20);
        s->setRange(0, 255);
        s->setPageStep(10);
        s->setSingleStep(1);
        sliders_[size_t(i)] = s;
        auto* e = new QLineEdit(this);
        e->setGeometry(240, kRowTop[size_t(i)], 40, 20);
        edits_[size_t(i)] = e;
        // valueChanged also fires when pushToControls moves the slider; updating_ keeps such moves
        // from starting another push inside the running one.
        connect(s, &QSlider::valueChanged, this, [this, i](int v) {
            if (!updating_)
                setShown(i, v);
        });
        // textEdited fires for typing but not for setText, so the field needs no updating_ check.
        // The value now shown is handed to editedColour along with the text.
        connect(e, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { setShown(i, editedColour(text.toStdString(), shownRef(i))); });
    }

    // Must stay after the loop above: pushToControls uses every slider and field pointer.
    shown_ = deviceToShown(device_, family_);
    pushToControls();
}

// Returns a reference into shown_, so callers can read or assign through it. Any index other than
// 0 or 1 selects hue.
int& ImageAdjustDialog::shownRef(int index)
{
    return index == 0 ? shown_.brightness : index == 1 ? shown_.contrast : shown_.hue;
}

// The value is clamped before it is stored, and the push then corrects the control it came from as
// well as its partner.
void ImageAdjustDialog::setShown(int index, int value)
{
    shownRef(index) = clampColour(value);
    pushToControls();
}

void ImageAdjustDialog::pushToControls()
{
    updating_ = true;
    for (int i = 0; i < 3; ++i) {
        const int v = shownRef(i);
        sliders_[size_t(i)]->setValue(v);
        const QString text = QString::number(v);
        // setText moves the caret to the end, so a field that already holds the right digits is
        // left alone. Someone typing in the middle of a number keeps their place.
        if (edits_[size_t(i)]->text() != text)
            edits_[size_t(i)]->setText(text);
    }
    updating_ = false;
}

// Replaces all three values at once; device_ keeps its old values until OnOK.
void ImageAdjustDialog::OnDefaultButton()
{
    shown_ = defaultShown(family_);
    pushToControls();
}

// device_ takes the converted values before the request goes out, so it holds what was last sent,
// whatever the result. send must be set, while an empty showMessage just leaves a failure
// unreported.
void ImageAdjustDialog::OnOK()
{
    device_ = shownToDevice(shown_, family_);
    core::ReplyStatus status;
    if (send(setColorRequest(device_, core::CurrentCookie()), status) == 0 && showMessage)
        showMessage(failedRequestMessage(status));
}

void ImageAdjustDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor grey(221, 221, 221);
    p.fillRect(rect(), grey);
    // A picture that failed to load is skipped, and the grey filled in first shows in its place.
    for (size_t i = 0; i < kSkin.size(); ++i)
        if (!skin_[i].isNull())
            p.drawImage(kSkin[i].place, skin_[i]);
    // Repaints the area inside the frame, x 10 to 294 and y 32 to 183, after the skin so that no
    // picture shows under the controls.
    p.fillRect(QRect(10, 32, 284, 151), grey);
    p.setPen(Qt::black);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    // The signs flank the slider, which spans x 60 to 210: minus ends at 58 and plus starts at
    // 212.
    for (int top : kRowTop) {
        p.drawText(QRect(48, top, 10, 20), Qt::AlignCenter, QStringLiteral("-"));
        p.drawText(QRect(212, top, 12, 20), Qt::AlignCenter, QStringLiteral("+"));
    }
}

void ImageAdjustDialog::mousePressEvent(QMouseEvent* e)
{
    // Any empty spot drags the dialog.
    drag_.press(*e);
    QDialog::mousePressEvent(e);
}

void ImageAdjustDialog::mouseMoveEvent(QMouseEvent* e)
{
    drag_.move(*e);
    QDialog::mouseMoveEvent(e);
}

void ImageAdjustDialog::mouseReleaseEvent(QMouseEvent* e)
{
    drag_.release();
    QDialog::mouseReleaseEvent(e);
}

void ImageAdjustDialog::keyPressEvent(QKeyEvent* e)
{
    // Enter applies (and the dialog stays); Esc closes. The repeats of a key held
    // down never get here (guisupport/HeldKeys.h).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnOK();
        e->accept();
        return;
    }
    // Enter has returned by now, so QDialog never gets to click a default button for it; Esc still
    // reaches QDialog, which rejects.
    QDialog::keyPressEvent(e);
}

} // namespace viewer
