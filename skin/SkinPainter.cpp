/*
 * Paints each skin bitmap from code, choosing the drawing by the entry's look, state, glyph and
 * host. paintSkinBitmap hands over to paintEntry, which first lays down the piece of host surface
 * the bitmap will lie on and then draws the look over it, since the results carry no transparency.
 * Keys get their face from drawKey, which returns the colour for the symbol, and most symbols go
 * through glyph to small drawing functions scaled to a box. Window frames are painted whole and
 * cut into pieces, so that the pieces join. The helpers share one QPainter and leave pen, brush
 * and antialiasing changed for whatever is drawn next.
 */
#include "skin/SkinPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <map>
#include <mutex>

namespace skin {

namespace {

// ---- palette: graphite panels, one azure accent ----
const QColor kTitleTop(0x3d, 0x44, 0x4c);
const QColor kTitleBottom(0x1f, 0x23, 0x28);
const QColor kStrip(0x27, 0x2c, 0x32);
const QColor kPanel(0x2b, 0x30, 0x36);
const QColor kWell(0x0b, 0x0d, 0x0f);
const QColor kEdgeDark(0x10, 0x12, 0x15);
const QColor kEdgeLight(0x4a, 0x52, 0x5b);
const QColor kAccent(0x2f, 0xa4, 0xe7);
const QColor kAccentDeep(0x1a, 0x6c, 0xa6);
const QColor kAccentLight(0x8c, 0xd2, 0xf7);
const QColor kText(0xdf, 0xe5, 0xea);
const QColor kTextDim(0x93, 0x9d, 0xa6);
const QColor kRed(0xe5, 0x48, 0x3d);
const QColor kAmber(0xf2, 0xa9, 0x2f);
const QColor kLcdTop(0xd8, 0xe0, 0xe6);
const QColor kLcdBottom(0xb4, 0xc0, 0xca);
const QColor kDialogBody(221, 221, 221);
const QColor kCmosBar(0x1d, 0x21, 0x25);
// Used both for the tray in the login composite and as the host fill of entries lying on it. The
// two have to stay equal, or a visible rectangle appears around those buttons.
const QColor kLoginTray(0x18, 0x1c, 0x20);
// Shared by the about window's background and by the pictures placed on it, so that their edges do
// not show.
const QColor kAboutBody(0xe6, 0xea, 0xed);
// Equals the fill that the login preview gives the progress bar, so the ends of the runner picture
// merge into the bar.
const QColor kRunnerBar(157, 216, 244);

// Blends linearly from a at t = 0 to b at t = 1. Values outside that range are clamped, so a row
// function asked for a row past its band returns the end colour. Alpha is not carried over: the
// result is opaque.
QColor mix(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Title bands: the same vertical gradient over 32 rows for the main window and dialogs.
QColor titleRow(int y) { return mix(kTitleTop, kTitleBottom, y / 31.0); }
// Row 0 is the top colour and row 19 the bottom one. The status bar and the icons lying on it both
// use this, which is why their backgrounds line up.
QColor lcdRow(int y) // y within the 20-row status line
{
    return mix(kLcdTop, kLcdBottom, y / 19.0);
}
// Divides by 33, the last of the 34 rows, so the band reaches its bottom colour exactly on that
// row.
QColor loginTopRow(int y) // y within the 34-row top band of the login window
{
    return mix(kTitleTop, kTitleBottom, y / 33.0);
}
// Takes window coordinates, not rows of the body: y = 34 gives the top colour, and the last body
// row, 318, comes to 284 / 285 of the way down.
QColor loginBodyRow(int y) { return mix(QColor(0x2e, 0x34, 0x3a), QColor(0x1e, 0x22, 0x26), (y - 34) / 285.0); }

// The size is rounded to whole pixels, so 9.5 and 10 give the same font. The weight arrives as int
// and is cast for setWeight.
QFont sans(double px, int weight = QFont::Normal, bool narrow = false)
{
    QFont f(narrow ? "Liberation Sans Narrow" : "Liberation Sans");
    f.setPixelSize(static_cast<int>(std::lround(px)));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Text centred in a rectangle, shrunk until it fits.
void fitText(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, double px, int weight,
             bool narrow = true)
{
    // The width has to leave 2 pixels free. Steps are half a pixel but fonts are whole pixels, so
    // starting from 10 the first step to 9.5 still measures the 10-pixel font and the next one
    // reaches 9. At 6 the shrinking ends, even if the text is still too wide.
    QFont f = sans(px, weight, narrow);
    while (px > 6 && QFontMetricsF(f).horizontalAdvance(text) > r.width() - 2) {
        px -= 0.5;
        f = sans(px, weight, narrow);
    }
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------- backgrounds of hosts

void fillRows(QPainter& p, const QRect& r, const std::function<QColor(int)>& row, int y0)
{
    // Each row is one fill, coloured by its position in the host. With y0 = 8 the first row gets
    // row(8), so a picture placed 8 pixels down continues the gradient of the band around it.
    for (int y = 0; y < r.height(); ++y)
        p.fillRect(QRect(r.left(), r.top() + y, r.width(), 1), row(y0 + y));
}

QImage loginComposite(); // below

// Reproduces the part of the surface under the entry, using e.x and e.y as its position there.
// Everything a look leaves unpainted, such as rounded key corners, shows this background, so it
// has to follow the same colours and row functions as the composite it imitates.
void paintHost(QPainter& p, const SkinBitmap& e)
{
    const QRect all(0, 0, e.width, e.height);
    switch (e.host) {
    case Host::MainTitle:
    case Host::DialogTitle: fillRows(p, all, titleRow, e.y); break;
    case Host::StatusBar: fillRows(p, all, lcdRow, e.y); break;
    case Host::MainStrip: p.fillRect(all, kStrip); break;
    case Host::DialogBody: p.fillRect(all, kDialogBody); break;
    case Host::CmosBar: p.fillRect(all, kCmosBar); break;
    case Host::LoginTray: p.fillRect(all, kLoginTray); break;
    case Host::AboutBody: p.fillRect(all, kAboutBody); break;
    // Gradient and tray belong to one finished picture here, so the area at e.x, e.y is copied
    // from the composite instead of being calculated again.
    case Host::LoginTop:
    case Host::LoginBody: p.drawImage(0, 0, loginComposite(), e.x, e.y, e.width, e.height); break;
    case Host::Panel:
    case Host::None: p.fillRect(all, kPanel); break;
    }
}

// ---------------------------------------------------------------- key faces

struct FaceColours {
    QColor top, bottom, border, glyph;
    // Selects a dark inner line instead of a light one in drawKey. Only the Down state sets it;
    // the other initialisers leave it out and get false.
    bool sunken = false;
};

// Gives the four colours for a state. Normal breaks out of the switch to the return at the end,
// which also serves as the result for a value that has no case.
FaceColours faceFor(State s)
{
    switch (s) {
    case State::Hover:
        return {QColor(0x5a, 0x64, 0x6e), QColor(0x3b, 0x42, 0x4a), QColor(0x1d, 0x5f, 0x8f), kAccentLight};
    case State::Down:
        return {QColor(0x1c, 0x20, 0x24), QColor(0x2c, 0x32, 0x38), QColor(0x08, 0x0a, 0x0c), kAccent, true};
    case State::Disabled:
        return {QColor(0x33, 0x38, 0x3e), QColor(0x2e, 0x33, 0x39), QColor(0x1f, 0x23, 0x27), QColor(0x5d, 0x65, 0x6d)};
    case State::On: return {QColor(0x3b, 0xae, 0xee), kAccentDeep, QColor(0x0e, 0x3c, 0x5e), Qt::white};
    case State::OnHover:
        return {QColor(0x6c, 0xc4, 0xf5), QColor(0x24, 0x86, 0xc6), QColor(0x14, 0x4f, 0x7a), Qt::white};
    case State::Turbo: return {QColor(0x48, 0x50, 0x59), QColor(0x2d, 0x33, 0x39), QColor(0x12, 0x15, 0x18), kAmber};
    case State::TurboHover:
        return {QColor(0x66, 0x5a, 0x44), QColor(0x44, 0x3a, 0x2a), QColor(0x5c, 0x3d, 0x0c), QColor(0xff, 0xd0, 0x7a)};
    case State::Normal: break;
    }
    return {QColor(0x49, 0x51, 0x5a), QColor(0x2d, 0x33, 0x39), QColor(0x12, 0x15, 0x18), kText};
}

// A raised (or sunken) rounded key filling r; returns the glyph colour.
QColor drawKey(QPainter& p, const QRectF& r, State s, double radius)
{
    // The caller must not have set a brush yet, because drawPath would fill the outline with it
    // and cover the gradient. Antialiasing stays on afterwards.
    const FaceColours c = faceFor(s);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.top);
    g.setColorAt(1, c.bottom);
    QPainterPath path;
    // Half a pixel of inset puts the one-pixel outline on pixel centres, which keeps its straight
    // sides sharp under antialiasing.
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, g);
    p.setPen(QPen(c.border, 1));
    p.drawPath(path);
    // A highlight along the top edge of a raised key, a shadow inside a sunken one.
    QPainterPath inner;
    // One pixel inside the border, with a radius one smaller so the two curves run parallel; max
    // stops it from going below zero for square keys.
    inner.addRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
    p.setPen(QPen(c.sunken ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, s == State::Disabled ? 12 : 38), 1));
    p.save();
    // The whole inner outline is drawn, but the clip lets only its upper half through, which turns
    // it into an edge lit from above. save and restore keep the clip from affecting the symbol
    // drawn next.
    p.setClipRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.5));
    p.drawPath(inner);
    p.restore();
    return c.glyph;
}

// ---------------------------------------------------------------- icons (drawn in a box)

void triangle(QPainter& p, const QPointF& a, const QPointF& b, const QPointF& c, const QColor& col)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, col);
}

// Round caps reach half the pen width past each end point, so symbols drawn with this pen need a
// little room inside their box.
QPen pen(const QColor& c, double w)
{
    QPen pn(c, w);
    pn.setCapStyle(Qt::RoundCap);
    pn.setJoinStyle(Qt::RoundJoin);
    return pn;
}

// Accepts the capitals used by the joystick keys and the mixed case used by the channel arrows.
// Every other text, not just a name for down, draws the downward arrow.
void arrow(QPainter& p, const QRectF& r, const std::string& dir, const QColor& col)
{
    const QPointF c = r.center();
    // Half the shorter side. In the 9 x 12 box of the channel arrows it is 4.5, so the tip lies
    // 3.15 pixels from the centre and the base 2.25 on the other side.
    const double s = std::min(r.width(), r.height()) / 2;
    if (dir == "LEFT" || dir == "Left")
        triangle(p, {c.x() - s * 0.7, c.y()}, {c.x() + s * 0.5, c.y() - s * 0.8}, {c.x() + s * 0.5, c.y() + s * 0.8},
                 col);
    else if (dir == "RIGHT" || dir == "Right")
        triangle(p, {c.x() + s * 0.7, c.y()}, {c.x() - s * 0.5, c.y() - s * 0.8}, {c.x() - s * 0.5, c.y() + s * 0.8},
                 col);
    else if (dir == "UP")
        triangle(p, {c.x(), c.y() - s * 0.7}, {c.x() - s * 0.8, c.y() + s * 0.5}, {c.x() + s * 0.8, c.y() + s * 0.5},
                 col);
    else
        triangle(p, {c.x(), c.y() + s * 0.7}, {c.x() - s * 0.8, c.y() - s * 0.5}, {c.x() + s * 0.8, c.y() - s * 0.5},
                 col);
}

// sign decides what stands in the lens: 0 leaves it empty, a negative value draws a minus, a
// positive one adds the upright stroke for a plus.
void magnifier(QPainter& p, const QRectF& r, const QColor& col, int sign)
{
    const double s = std::min(r.width(), r.height());
    const QPointF c(r.left() + s * 0.42, r.top() + s * 0.42);
    const double rad = s * 0.3;
    p.setPen(pen(col, std::max(1.2, s / 9)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
    // The handle starts 0.72 radii right and down of the centre, a diagonal distance of about 1.02
    // radii, which is just on the ring.
    p.drawLine(QPointF(c.x() + rad * 0.72, c.y() + rad * 0.72), QPointF(r.left() + s * 0.92, r.top() + s * 0.92));
    if (sign != 0) {
        p.setPen(pen(col, std::max(1.0, s / 12)));
        p.drawLine(QPointF(c.x() - rad * 0.5, c.y()), QPointF(c.x() + rad * 0.5, c.y()));
        if (sign > 0)
            p.drawLine(QPointF(c.x(), c.y() - rad * 0.5), QPointF(c.x(), c.y() + rad * 0.5));
    }
}

void gear(QPainter& p, const QRectF& r, const QColor& col)
{
    const QPointF c = r.center();
    const double ro = std::min(r.width(), r.height()) * 0.48, ri = ro * 0.72;
    QPainterPath path;
    const int teeth = 8;
    // Four points per tooth make 32 points, 11.25 degrees apart. Two on the outer radius followed
    // by two on the inner one form a tooth and the gap after it.
    for (int i = 0; i < teeth * 4; ++i) {
        const double a = i * M_PI * 2 / (teeth * 4);
        const double rad = (i % 4 == 0 || i % 4 == 1) ? ro : ri;
        const QPointF pt(c.x() + std::cos(a) * rad, c.y() + std::sin(a) * rad);
        i == 0 ? path.moveTo(pt) : path.lineTo(pt);
    }
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, ro * 0.3, ro * 0.3);
    // The hole is cut out of the shape instead of being painted, so the key face shows through
    // whatever its state.
    p.fillPath(path.subtracted(hole), col);
}

void camera(QPainter& p, const QRectF& r, const QColor& col)
{
    const double w = r.width(), h = r.height();
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w, h * 0.62), 2, 2);
    QPainterPath hump;
    hump.addRoundedRect(QRectF(r.left() + w * 0.3, r.top() + h * 0.1, w * 0.4, h * 0.25), 1, 1);
    QPainterPath lens;
    lens.addEllipse(QPointF(r.center().x(), r.top() + h * 0.56), w * 0.22, w * 0.22);
    QPainterPath lensIn;
    lensIn.addEllipse(QPointF(r.center().x(), r.top() + h * 0.56), w * 0.12, w * 0.12);
    // The order of the operations makes the lens: the larger circle is cut out of the body and the
    // smaller one put back, which leaves a ring of background around a solid centre.
    p.fillPath(body.united(hump).subtracted(lens).united(lensIn), col);
}

void powerSymbol(QPainter& p, const QRectF& r, const QColor& col)
{
    const QPointF c = r.center();
    const double rad = std::min(r.width(), r.height()) * 0.4;
    p.setPen(pen(col, std::max(1.6, rad / 3.5)));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right. Starting at
    // 120 and sweeping 300 ends at 60, which leaves a 60-degree opening at the top for the stroke
    // drawn next.
    p.drawArc(QRectF(c.x() - rad, c.y() - rad + 1, 2 * rad, 2 * rad), 120 * 16, 300 * 16);
    p.drawLine(QPointF(c.x(), c.y() - rad - 0.5), QPointF(c.x(), c.y() + 0.5));
}

void chain(QPainter& p, const QRectF& r, const QColor& col, bool broken)
{
    const double s = std::min(r.width(), r.height());
    p.setPen(pen(col, std::max(1.6, s / 8)));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(r.center());
    p.rotate(-45);
    const double lw = s * 0.46, lh = s * 0.28;
    // Without a gap the links run from -0.34 s to 0.12 s and from -0.12 s to 0.34 s, so they
    // overlap. With the gap of 0.16 s they end at -0.04 s and begin at 0.04 s, clearly apart.
    const double gap = broken ? s * 0.16 : 0;
    p.drawRoundedRect(QRectF(-lw - gap + s * 0.12, -lh / 2, lw, lh), lh / 2, lh / 2);
    p.drawRoundedRect(QRectF(gap - s * 0.12, -lh / 2, lw, lh), lh / 2, lh / 2);
    // Undoes the shift and the 45-degree turn before the red marks, whose coordinates are those of
    // the untransformed box.
    p.restore();
    if (broken) {
        p.setPen(pen(kRed, std::max(1.2, s / 10)));
        const QPointF c = r.center();
        p.drawLine(QPointF(c.x() - s * 0.1, c.y() - s * 0.42), QPointF(c.x() - s * 0.02, c.y() - s * 0.22));
        p.drawLine(QPointF(c.x() + s * 0.1, c.y() + s * 0.42), QPointF(c.x() + s * 0.02, c.y() + s * 0.22));
    }
}

void person(QPainter& p, const QRectF& r, const QColor& col)
{
    const double w = r.width(), h = r.height();
    QPainterPath path;
    // Both radii come from the width, so the head stays round in a box that is not square.
    path.addEllipse(QPointF(r.center().x(), r.top() + h * 0.3), w * 0.2, w * 0.2);
    QPainterPath body;
    body.addRoundedRect(QRectF(r.left() + w * 0.15, r.top() + h * 0.55, w * 0.7, h * 0.45), w * 0.3, w * 0.3);
    p.fillPath(path.united(body), col);
}

void bell(QPainter& p, const QRectF& r, const QColor& col)
{
    const double w = r.width(), h = r.height();
    QPainterPath path;
    // The outline starts at the crown, runs down the right side, along the rim and back up the
    // left side. The control points mirror each other about the middle, so moving one means moving
    // its partner.
    path.moveTo(r.left() + w * 0.5, r.top() + h * 0.1);
    path.cubicTo(r.left() + w * 0.85, r.top() + h * 0.1, r.left() + w * 0.8, r.top() + h * 0.55, r.left() + w,
                 r.top() + h * 0.75);
    path.lineTo(r.left(), r.top() + h * 0.75);
    path.cubicTo(r.left() + w * 0.2, r.top() + h * 0.55, r.left() + w * 0.15, r.top() + h * 0.1, r.left() + w * 0.5,
                 r.top() + h * 0.1);
    path.addEllipse(QPointF(r.center().x(), r.top() + h * 0.86), w * 0.14, w * 0.14);
    p.fillPath(path, col);
}

void keyIcon(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    p.setPen(pen(col, s / 7));
    p.setBrush(Qt::NoBrush);
    const QPointF c(r.left() + s * 0.32, r.top() + s * 0.5);
    p.drawEllipse(c, s * 0.2, s * 0.2);
    p.drawLine(QPointF(c.x() + s * 0.2, c.y()), QPointF(r.left() + s * 0.95, c.y()));
    // The two teeth differ in length, 0.2 s and 0.15 s, and hang from the shaft drawn just before.
    p.drawLine(QPointF(r.left() + s * 0.8, c.y()), QPointF(r.left() + s * 0.8, c.y() + s * 0.2));
    p.drawLine(QPointF(r.left() + s * 0.65, c.y()), QPointF(r.left() + s * 0.65, c.y() + s * 0.15));
}

void globe(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    const double rad = s * 0.44;
    p.setPen(pen(col, std::max(1.2, s / 14)));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
    // A narrow ellipse of full height reads as a meridian on the sphere.
    p.drawEllipse(c, rad * 0.42, rad);
    p.drawLine(QPointF(c.x() - rad, c.y()), QPointF(c.x() + rad, c.y()));
    // At half the radius a chord of the circle is about 0.87 radii to each side, so 0.85 ends the
    // parallels just inside the outline.
    p.drawLine(QPointF(c.x() - rad * 0.85, c.y() - rad * 0.5), QPointF(c.x() + rad * 0.85, c.y() - rad * 0.5));
    p.drawLine(QPointF(c.x() - rad * 0.85, c.y() + rad * 0.5), QPointF(c.x() + rad * 0.85, c.y() + rad * 0.5));
}

void plug(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    const double x = r.left(), y = r.top();
    QPainterPath path;
    path.addRoundedRect(QRectF(x + s * 0.22, y + s * 0.3, s * 0.56, s * 0.36), s * 0.08, s * 0.08);
    path.addRect(QRectF(x + s * 0.32, y + s * 0.08, s * 0.09, s * 0.24));
    path.addRect(QRectF(x + s * 0.59, y + s * 0.08, s * 0.09, s * 0.24));
    path.addRect(QRectF(x + s * 0.44, y + s * 0.64, s * 0.12, s * 0.3));
    p.fillPath(path, col);
}

void book(QPainter& p, const QRectF& r, const QColor& col)
{
    const double w = r.width(), h = r.height();
    QPainterPath cover;
    cover.addRoundedRect(QRectF(r.left() + w * 0.18, r.top() + h * 0.08, w * 0.66, h * 0.84), 2, 2);
    QPainterPath inner;
    inner.addEllipse(QPointF(r.left() + w * 0.53, r.top() + h * 0.38), w * 0.12, w * 0.12);
    inner.addRoundedRect(QRectF(r.left() + w * 0.35, r.top() + h * 0.55, w * 0.36, h * 0.2), w * 0.1, w * 0.1);
    // The small figure is subtracted from the cover, so it takes on the colour of the key
    // underneath.
    p.fillPath(cover.subtracted(inner), col);
    // rings of the binding
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRectF(r.left() + w * 0.1, r.top() + h * (0.22 + i * 0.22), w * 0.14, h * 0.07), col);
}

void radar(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    const QPointF c(r.left() + s * 0.5, r.top() + s * 0.55);
    p.setPen(pen(col, std::max(1.4, s / 12)));
    p.setBrush(Qt::NoBrush);
    // Each arc covers 90 degrees from 45 to 135, so the waves open upwards; the three radii share
    // the centre of the dot below.
    for (double k : {0.16, 0.3, 0.44})
        p.drawArc(QRectF(c.x() - s * k, c.y() - s * k, 2 * s * k, 2 * s * k), 45 * 16, 90 * 16);
    p.setBrush(col);
    p.setPen(Qt::NoPen);
    p.drawEllipse(c, s * 0.07, s * 0.07);
    // The dot was drawn with no pen, so the pen has to be set again or the mast would not appear.
    p.setPen(pen(col, std::max(1.4, s / 12)));
    p.drawLine(c, QPointF(c.x(), r.top() + s * 0.95));
}

void playInFrame(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    p.setPen(pen(col, std::max(1.4, s / 12)));
    p.setBrush(Qt::NoBrush);
    // Needs the empty brush set above, otherwise the frame would be filled and hide the triangle
    // of the same colour.
    p.drawRoundedRect(QRectF(r.left() + s * 0.08, r.top() + s * 0.18, s * 0.84, s * 0.64), 2, 2);
    triangle(p, {r.left() + s * 0.4, r.top() + s * 0.33}, {r.left() + s * 0.68, r.top() + s * 0.5},
             {r.left() + s * 0.4, r.top() + s * 0.67}, col);
}

void copyIcon(QPainter& p, const QRectF& r, const QColor& col, const QColor& back)
{
    const double s = std::min(r.width(), r.height());
    const QRectF a(r.left() + s * 0.14, r.top() + s * 0.08, s * 0.5, s * 0.62);
    const QRectF b(r.left() + s * 0.36, r.top() + s * 0.3, s * 0.5, s * 0.62);
    p.setPen(pen(col, std::max(1.4, s / 12)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(a, 1.5, 1.5);
    // The front sheet is filled with the colour of the key behind the icon, so it hides the corner
    // of the rear sheet. That is why the sheets are drawn in this order and why the caller passes
    // a colour taken from the face.
    p.setBrush(back);
    p.drawRoundedRect(b, 1.5, 1.5);
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(b.left() + s * 0.1, b.top() + s * (0.16 + i * 0.13)),
                   QPointF(b.right() - s * 0.1, b.top() + s * (0.16 + i * 0.13)));
}

void chipDownload(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    const QRectF chip(r.left() + s * 0.24, r.top() + s * 0.46, s * 0.52, s * 0.38);
    p.setPen(pen(col, std::max(1.3, s / 13)));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(chip, 1.5, 1.5);
    for (int i = 0; i < 3; ++i) {
        // The pins stand at 0.22, 0.50 and 0.78 of the chip's width, evenly around its middle.
        const double x = chip.left() + chip.width() * (0.22 + i * 0.28);
        p.drawLine(QPointF(x, chip.bottom()), QPointF(x, chip.bottom() + s * 0.08));
    }
    p.drawLine(QPointF(r.center().x(), r.top() + s * 0.06), QPointF(r.center().x(), r.top() + s * 0.36));
    // The tip ends at 0.44 s, just above the chip's top edge at 0.46 s, so arrow and chip do not
    // run together.
    triangle(p, {r.center().x() - s * 0.14, r.top() + s * 0.28}, {r.center().x() + s * 0.14, r.top() + s * 0.28},
             {r.center().x(), r.top() + s * 0.44}, col);
}

void enterIcon(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    p.setPen(pen(col, std::max(1.8, s / 9)));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(r.left() + s * 0.15, r.center().y()), QPointF(r.left() + s * 0.62, r.center().y()));
    p.drawLine(QPointF(r.left() + s * 0.44, r.center().y() - s * 0.18), QPointF(r.left() + s * 0.62, r.center().y()));
    p.drawLine(QPointF(r.left() + s * 0.44, r.center().y() + s * 0.18), QPointF(r.left() + s * 0.62, r.center().y()));
    // The path is left open on the left, where the arrow goes in. drawPath would fill it as if
    // closed, so it relies on the brush being empty.
    QPainterPath door;
    door.moveTo(r.left() + s * 0.5, r.top() + s * 0.16);
    door.lineTo(r.left() + s * 0.84, r.top() + s * 0.16);
    door.lineTo(r.left() + s * 0.84, r.top() + s * 0.84);
    door.lineTo(r.left() + s * 0.5, r.top() + s * 0.84);
    p.drawPath(door);
}

// Strokes reach to the corners of r and a little beyond through the round caps, so callers pass a
// box smaller than the key. Antialiasing is left as the caller set it.
void cross(QPainter& p, const QRectF& r, const QColor& col, double width)
{
    p.setPen(pen(col, width));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void padlock(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    const QRectF body(r.center().x() - s * 0.32, r.top() + s * 0.45, s * 0.64, s * 0.48);
    p.setPen(pen(col, std::max(1.3, s / 9)));
    p.setBrush(Qt::NoBrush);
    // Only the upper half of the ellipse is drawn. Its box starts at 0.08 s and is 0.6 s high, so
    // the half ends at 0.38 s, where the two legs take over down to the body.
    p.drawArc(QRectF(r.center().x() - s * 0.2, r.top() + s * 0.08, s * 0.4, s * 0.6), 0, 180 * 16);
    p.drawLine(QPointF(r.center().x() - s * 0.2, r.top() + s * 0.38), QPointF(r.center().x() - s * 0.2, body.top()));
    p.drawLine(QPointF(r.center().x() + s * 0.2, r.top() + s * 0.38), QPointF(r.center().x() + s * 0.2, body.top()));
    QPainterPath b;
    b.addRoundedRect(body, 1.5, 1.5);
    p.fillPath(b, col);
}

void sun(QPainter& p, const QRectF& r, const QColor& col)
{
    const QPointF c = r.center();
    const double s = std::min(r.width(), r.height());
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, s * 0.2, s * 0.2);
    p.setPen(pen(col, std::max(1.2, s / 12)));
    for (int i = 0; i < 8; ++i) {
        // Eight rays, 45 degrees apart, run from 0.31 s to 0.45 s. The disc ends at 0.2 s, which
        // leaves a clear ring between disc and rays.
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + std::cos(a) * s * 0.31, c.y() + std::sin(a) * s * 0.31),
                   QPointF(c.x() + std::cos(a) * s * 0.45, c.y() + std::sin(a) * s * 0.45));
    }
}

void contrast(QPainter& p, const QRectF& r, const QColor& col)
{
    const QPointF c = r.center();
    const double rad = std::min(r.width(), r.height()) * 0.42;
    p.setPen(pen(col, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
    QPainterPath half;
    half.moveTo(c);
    // Sweeps 180 degrees anticlockwise from the top, so the left half is the filled one.
    half.arcTo(QRectF(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad), 90, 180);
    half.closeSubpath();
    p.fillPath(half, col);
}

void hueWheel(QPainter& p, const QRectF& r)
{
    const QPointF c = r.center();
    const double rad = std::min(r.width(), r.height()) * 0.45;
    QConicalGradient g(c, 90);
    // Seven stops for six hues: the last is 360 % 360 = 0, the same red as the first, so the ring
    // shows no seam where the gradient closes. Stop 2 lies at a third of the turn with hue 120.
    for (int i = 0; i <= 6; ++i)
        g.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 210, 235));
    QPainterPath ring;
    ring.addEllipse(c, rad, rad);
    QPainterPath hole;
    hole.addEllipse(c, rad * 0.42, rad * 0.42);
    p.fillPath(ring.subtracted(hole), g);
    p.setPen(pen(QColor(0x40, 0x46, 0x4d), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, rad, rad);
}

void drop(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    QPainterPath path;
    path.moveTo(r.center().x(), r.top() + s * 0.08);
    path.cubicTo(r.center().x() + s * 0.1, r.top() + s * 0.3, r.center().x() + s * 0.34, r.top() + s * 0.45,
                 r.center().x() + s * 0.34, r.top() + s * 0.62);
    // The negative sweep goes clockwise from the right through the bottom to the left, joining the
    // two curved sides. The next curve mirrors the first one back to the tip.
    path.arcTo(QRectF(r.center().x() - s * 0.34, r.top() + s * 0.28, s * 0.68, s * 0.66), 0, -180);
    path.cubicTo(r.center().x() - s * 0.34, r.top() + s * 0.45, r.center().x() - s * 0.1, r.top() + s * 0.3,
                 r.center().x(), r.top() + s * 0.08);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, col.lighter(140));
    g.setColorAt(1, col);
    p.fillPath(path, g);
}

// The program's emblem: an aperture ring with a lens dot.
void emblem(QPainter& p, const QRectF& r, const QColor& ring, const QColor& dot)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = r.center();
    const double rad = std::min(r.width(), r.height()) / 2;
    QPainterPath outer;
    outer.addEllipse(c, rad, rad);
    QPainterPath inner;
    inner.addEllipse(c, rad * 0.62, rad * 0.62);
    // an opening on the right makes the ring read as a "C"
    QPainterPath gap;
    gap.moveTo(c);
    // The wedge runs from 32 degrees below to 32 degrees above the horizontal. Its radius is 1.1
    // times that of the ring, so it cuts right through the outer edge and leaves no thin rim.
    gap.arcTo(QRectF(c.x() - rad * 1.1, c.y() - rad * 1.1, rad * 2.2, rad * 2.2), -32, 64);
    gap.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, ring.lighter(125));
    g.setColorAt(1, ring.darker(125));
    p.fillPath(outer.subtracted(inner).subtracted(gap), g);
    // The centre of the highlight is moved up and to the left, in line with the ring's gradient,
    // which is also lightest there.
    QRadialGradient rg(c - QPointF(rad * 0.12, rad * 0.12), rad * 0.4);
    rg.setColorAt(0, dot.lighter(160));
    rg.setColorAt(1, dot);
    QPainterPath lens;
    lens.addEllipse(c, rad * 0.34, rad * 0.34);
    p.fillPath(lens, rg);
}

// Wordmark "CORVEXA" with a little letter spacing; returns its right end.
double wordmark(QPainter& p, const QPointF& baseline, double px, const QColor& col)
{
    // The spacing is part of the font, so the measurement at the end includes it. Measuring
    // against the painter's device keeps the returned position valid for what was just drawn; the
    // window background places its separator by it.
    QFont f = sans(px, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, px * 0.12);
    p.setFont(f);
    p.setPen(col);
    p.drawText(baseline, "CORVEXA");
    return baseline.x() + QFontMetricsF(f, p.device()).horizontalAdvance("CORVEXA");
}

void qualityBars(QPainter& p, const QRectF& r, int level, const QColor& col, const QColor& dim)
{
    // Bars are a quarter of the width and 1.4 bars apart. Their heights are 0.4, 0.7 and 1.0 of
    // the box, all standing on its lower edge. The first level bars are bright, so level 2 leaves
    // only the tallest dim.
    const double bw = r.width() / 4;
    for (int i = 0; i < 3; ++i) {
        const double h = r.height() * (0.4 + 0.3 * i);
        const QRectF bar(r.left() + i * bw * 1.4 + bw * 0.2, r.bottom() - h, bw, h);
        p.fillRect(bar, i < level ? col : dim);
    }
}

void sliders(QPainter& p, const QRectF& r, const QColor& col)
{
    const double s = std::min(r.width(), r.height());
    p.setPen(pen(col, std::max(1.2, s / 12)));
    for (int i = 0; i < 3; ++i) {
        const double y = r.top() + s * (0.2 + i * 0.3);
        p.drawLine(QPointF(r.left() + s * 0.08, y), QPointF(r.right() - s * 0.08, y));
        // The knobs are placed differently on the three tracks so the symbol reads as settings and
        // not as a list.
        const double kx = r.left() + s * (i == 0 ? 0.3 : i == 1 ? 0.68 : 0.45);
        p.setBrush(col);
        p.drawEllipse(QPointF(kx, y), s * 0.1, s * 0.1);
    }
}

void mediaGlyph(QPainter& p, const QRectF& r, const std::string& g, const QColor& col)
{
    const QPointF c = r.center();
    // Half the shorter side, so the factors below count from the centre outwards. A name without a
    // branch draws nothing.
    const double s = std::min(r.width(), r.height()) * 0.5;
    if (g == "play")
        triangle(p, {c.x() - s * 0.45, c.y() - s * 0.6}, {c.x() + s * 0.6, c.y()}, {c.x() - s * 0.45, c.y() + s * 0.6},
                 col);
    else if (g == "stop")
        p.fillRect(QRectF(c.x() - s * 0.5, c.y() - s * 0.5, s, s), col);
    else if (g == "pause") {
        p.fillRect(QRectF(c.x() - s * 0.55, c.y() - s * 0.55, s * 0.38, s * 1.1), col);
        p.fillRect(QRectF(c.x() + s * 0.17, c.y() - s * 0.55, s * 0.38, s * 1.1), col);
    } else if (g == "ff" || g == "rew") {
        // d mirrors the figure. For "ff" the triangles span -0.95 s to -0.05 s and -0.1 s to 0.8 s
        // and point right; for "rew" the same numbers change sign and they point left.
        const double d = g == "ff" ? 1 : -1;
        for (double off : {-0.5, 0.35})
            triangle(p, {c.x() + d * (off - 0.45) * s, c.y() - s * 0.55}, {c.x() + d * (off + 0.45) * s, c.y()},
                     {c.x() + d * (off - 0.45) * s, c.y() + s * 0.55}, col);
    } else if (g == "slow") {
        triangle(p, {c.x() - s * 0.65, c.y() - s * 0.55}, {c.x() + s * 0.25, c.y()},
                 {c.x() - s * 0.65, c.y() + s * 0.55}, col);
        p.fillRect(QRectF(c.x() + s * 0.35, c.y() - s * 0.55, s * 0.3, s * 1.1), col);
    } else if (g == "recdot") {
        p.setPen(Qt::NoPen);
        // The record dot ignores col and stays red in every state of the key.
        p.setBrush(kRed);
        p.drawEllipse(c, s * 0.55, s * 0.55);
    }
}

// ---------------------------------------------------------------- glyph dispatcher

void glyph(QPainter& p, const QRectF& r, const std::string& g, const QColor& col, State s, double textPx = 10)
{
    // Glyph names with a prefix carry a parameter and are handled first, each returning at once;
    // plain names follow. A name that matches nothing draws nothing, so a misspelt glyph leaves a
    // bare key.
    p.setRenderHint(QPainter::Antialiasing, true);
    if (g.rfind("text:", 0) == 0) {
        fitText(p, r, QString::fromStdString(g.substr(5)), col, textPx, QFont::Bold);
        return;
    }
    if (g.rfind("quality:", 0) == 0) {
        // Takes the level from the last character, so "quality:2" lights two bars. Only a single
        // digit works.
        qualityBars(p, r, g.back() - '0', col, mix(col, QColor(0x30, 0x36, 0x3c), 0.7));
        return;
    }
    if (g.rfind("zoom:", 0) == 0 || g.rfind("focus:", 0) == 0) {
        // The name is read by its parts: "focus:out:turbo" is not zoom, not in, and turbo, which
        // gives the caption FAR.
        const bool zoom = g[0] == 'z';
        const bool in = g.find(":in") != std::string::npos;
        const bool turbo = g.find(":turbo") != std::string::npos;
        // Amber replaces the caption colour only in the Normal state. In the other states the
        // colour from the key face stays, so hover and pressed keys still look different.
        const QColor c = turbo && s == State::Normal ? kAmber : col;
        // The caption alone, over the whole key: on a 36 x 18 key an icon beside it
        // left the words too small to read.
        const QString label = zoom ? (in ? "TELE" : "WIDE") : (in ? "NEAR" : "FAR");
        fitText(p, r, label, c, textPx, QFont::Bold);
        if (turbo) // turbo keys carry an amber underline
            p.fillRect(QRectF(r.left() + 5, r.bottom() - 1.2, r.width() - 10, 1.2), kAmber);
        return;
    }
    const double side = std::min(r.width(), r.height());
    // The largest square centred in the box, so round symbols are not stretched on wide keys: a 32
    // x 14 box gives 14 x 14.
    const QRectF sq(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    if (g == "link")
        chain(p, sq, col, false);
    else if (g == "link_off")
        chain(p, sq, col, true);
    else if (g == "camera")
        camera(p, sq.adjusted(0, 1, 0, 1), col);
    else if (g == "gear")
        gear(p, sq, col);
    else if (g == "adjust")
        sliders(p, sq, col);
    else if (g == "power")
        powerSymbol(p, sq, col);
    else if (g == "record") {
        p.setPen(pen(col, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(sq.center(), side * 0.44, side * 0.44);
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawEllipse(sq.center(), side * 0.28, side * 0.28);
    } else if (g == "rec") {
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        // This key combines a symbol with a word, so it uses the full box r and not the square.
        // The dot is centred 8 pixels from the left and the word gets the width from 12 on.
        p.drawEllipse(QPointF(r.left() + 8, r.center().y()), 3.5, 3.5);
        fitText(p, QRectF(r.left() + 12, r.top(), r.width() - 13, r.height()), "REC", col, 10, QFont::Bold);
    } else if (g == "lock") {
        // The padlock takes a square of the key's height on the left, less a margin, and the word
        // fills what remains.
        padlock(p, QRectF(r.left() + 3, r.top() + 2, r.height() - 4, r.height() - 4), col);
        fitText(p, QRectF(r.left() + r.height() - 1, r.top(), r.width() - r.height(), r.height()), "LOCK", col, 9,
                QFont::Bold);
    } else if (g == "search")
        magnifier(p, sq.adjusted(1, 1, -1, -1), col, 0);
    else if (g == "plus" || g == "minus") {
        p.setPen(pen(col, 2));
        p.drawLine(QPointF(sq.left() + side * 0.28, sq.center().y()),
                   QPointF(sq.right() - side * 0.28, sq.center().y()));
        if (g == "plus")
            p.drawLine(QPointF(sq.center().x(), sq.top() + side * 0.28),
                       QPointF(sq.center().x(), sq.bottom() - side * 0.28));
    } else if (g == "play" || g == "stop" || g == "pause" || g == "ff" || g == "rew" || g == "slow" || g == "recdot")
        mediaGlyph(p, r, g, col);
    else if (g == "user")
        person(p, sq, col);
    else if (g == "alarm")
        bell(p, sq, col);
    else if (g == "Brightness")
        sun(p, sq, col);
    else if (g == "Contrast")
        contrast(p, sq, col);
    else if (g == "Hue")
        hueWheel(p, sq);
    else if (g == "Saturation")
        drop(p, sq, QColor(0xd9, 0x3b, 0x6a));
}

// ---------------------------------------------------------------- composites

struct Slot {
    // Pixel measures of one window layout. "In" values apply while the control panel is folded in,
    // "Out" values while it is open; the remaining positions serve both, since opening the panel
    // adds height only at the bottom. The brace lists in slotOf follow this order, so a new field
    // has to be added in both places.
    int width, heightIn, heightOut, wellBottom, foldInY, foldOutY, foldX, infoX, titleButtonsX;
    // Chooses the larger wordmark and the extra "Live View" caption, for which the narrow windows
    // have no room.
    bool large;
};
// Compares the name with three layouts and returns the fourth for anything else, so an unknown
// name is drawn as a 370-pixel window without any error.
Slot slotOf(const std::string& skin)
{
    if (skin == "N_VGA")
        return {722, 608, 680, 568, 571, 643, 345, 542, 663, true};
    if (skin == "P_VGA")
        return {722, 705, 776, 665, 668, 740, 345, 542, 663, true};
    if (skin == "N_QVGA")
        return {370, 366, 461, 327, 329, 424, 166, 190, 311, false};
    return {370, 414, 509, 375, 377, 472, 166, 190, 311, false};
}

void bevelRect(QPainter& p, const QRect& r, const QColor& dark, const QColor& light)
{
    // Antialiasing goes off and stays off, so callers that draw curves afterwards have to switch
    // it on again. The light lines come second and own the lower-left and upper-right corners.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Paints a whole main window from back to front: panel colour, title band, info box, button strip,
// status groove, video well, fold line and finally the outline. Positions come from slotOf, so the
// same code serves every layout in both heights.
QImage windowBackground(const std::string& skin, bool expanded)
{
    const Slot s = slotOf(skin);
    const int h = expanded ? s.heightOut : s.heightIn;
    QImage img(s.width, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), kPanel);
    // title band
    fillRows(p, QRect(0, 0, s.width, 32), titleRow, 0);
    p.setRenderHint(QPainter::Antialiasing);
    emblem(p, QRectF(12, 6, 19, 19), kAccent, QColor(0x9f, 0xe0, 0xff));
    // The separator and caption are placed from the measured end of the wordmark, so they move
    // along if its size or font changes.
    const double markEnd = wordmark(p, QPointF(38, 21), s.large ? 15 : 14, kText);
    if (s.large) {
        p.setPen(QColor(0x5a, 0x63, 0x6c));
        p.drawLine(QPointF(markEnd + 8.5, 10), QPointF(markEnd + 8.5, 23));
        p.setFont(sans(11));
        p.setPen(kTextDim);
        p.drawText(QPointF(markEnd + 16, 21), "Live View");
    }
    // the info box well (device name, clock or address in yellow / cyan)
    p.setRenderHint(QPainter::Antialiasing, false);
    // For N_VGA the box covers x = 537 to 660 and the title buttons start at 663; in the narrow
    // layouts it covers 185 to 308 with the buttons at 311.
    const QRect info(s.infoX - 5, 5, 124, 18); // ends before the title-bar buttons
    p.fillRect(info, QColor(0x0e, 0x11, 0x13));
    bevelRect(p, info, QColor(0x0a, 0x0b, 0x0d), kEdgeLight);
    // band between the title and the button strip
    p.setPen(kEdgeDark);
    p.drawLine(0, 31, s.width, 31);
    p.fillRect(QRect(0, 32, s.width, 30), kStrip);
    p.setPen(QColor(0x33, 0x39, 0x40));
    p.drawLine(0, 32, s.width, 32);
    // status line groove (the status bar picture is drawn over 6, 63 .. right - 8, 83)
    p.fillRect(QRect(0, 62, s.width, 22), kPanel);
    bevelRect(p, QRect(5, 62, s.width - 12, 21), kEdgeDark, kEdgeLight);
    // the screen well around every video rectangle of the slot
    const QRect well(4, 84, s.width - 9, s.wellBottom - 84);
    p.fillRect(well, kWell);
    bevelRect(p, well, QColor(0x05, 0x06, 0x07), kEdgeLight);
    {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(well.center().x() - 34, well.center().y() - 34, 68, 68);
        // The emblem is only a faint watermark. The opacity has to go back to 1 afterwards, or the
        // footer and the outline would be just as faint.
        p.setOpacity(0.10);
        emblem(p, mark, kText, kText);
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing, false);
    }
    // footer or folded-out control panel
    const int foldY = expanded ? s.foldOutY : s.foldInY;
    p.setPen(kEdgeLight);
    p.drawLine(6, s.wellBottom + 1, s.width - 7, s.wellBottom + 1);
    if (expanded) {
        // a slim accent rule under the keys and a grip line at the fold button
        p.fillRect(QRect(14, h - 7, s.width - 28, 1), kAccentDeep);
    }
    p.setPen(QColor(0x3a, 0x41, 0x48));
    // The fold button is 32 pixels wide with its middle 16 down, so the grip line runs through its
    // centre. It stops 10 pixels before the button and resumes at 42, which is 10 pixels after it.
    const int gy = foldY + 16;
    p.drawLine(24, gy, s.foldX - 10, gy);
    p.drawLine(s.foldX + 42, gy, s.width - 25, gy);
    p.setPen(kEdgeDark);
    p.drawLine(24, gy + 1, s.foldX - 10, gy + 1);
    p.drawLine(s.foldX + 42, gy + 1, s.width - 25, gy + 1);
    // window outline (the window region rounds the corners)
    p.setRenderHint(QPainter::Antialiasing);
    // The outline goes on last, over the bands that reach the window edge. The second, translucent
    // line one pixel further in gives a light inner rim on any colour below it.
    p.setPen(QPen(QColor(0x0a, 0x0c, 0x0e), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width - 1, h - 1), 9, 9);
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, s.width - 3, h - 3), 8, 8);
    return img;
}

QImage statusBar(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    // Uses the same row function as paintHost does for the StatusBar host, so icons placed on the
    // bar blend in when their e.y is the row within the bar.
    fillRows(p, img.rect(), lcdRow, 0);
    bevelRect(p, img.rect().adjusted(0, 0, -1, -1), QColor(0x6d, 0x7a, 0x85), QColor(0xee, 0xf2, 0xf5));
    // the channel and alarm boxes at the right end (13 x 16, 2 below the top)
    p.setPen(QColor(0x9a, 0xa7, 0xb2));
    // Keeps 66 pixels at the right end for the boxes, measured from the right, so a bar of another
    // width only changes the part on the left.
    const int split = w - 66;
    p.drawLine(split, 3, split, h - 4);
    return img;
}

// The whole login window; its eleven skin pieces are cut from it so that they join seamlessly.
QImage buildLoginComposite()
{
    // Every coordinate below is one of the login window, and the piece table in paintEntry cuts
    // along the same lines: 21 and 278 across, 34 and 319 down. Moving an edge here means changing
    // that table too.
    QImage img(304, 341, QImage::Format_RGB32);
    QPainter p(&img);
    // Passes 34 as the first row because loginBodyRow counts from the top of the window, unlike
    // the functions for the bands.
    fillRows(p, QRect(0, 34, 304, 285), loginBodyRow, 34);
    // top band
    fillRows(p, QRect(0, 0, 304, 34), loginTopRow, 0);
    p.setPen(kEdgeDark);
    p.drawLine(0, 33, 304, 33);
    p.setRenderHint(QPainter::Antialiasing);
    emblem(p, QRectF(24, 7, 20, 20), kAccent, QColor(0x9f, 0xe0, 0xff));
    wordmark(p, QPointF(50, 23), 15, kText);
    p.setFont(sans(10));
    p.setPen(kTextDim);
    p.drawText(QPointF(171, 28), "v");
    // side frames and footer
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 34; y < 319; ++y) {
        // Darkens the body colour of the same row, so the side frames follow the gradient of the
        // body instead of being flat.
        const QColor c = loginBodyRow(y).darker(118);
        p.fillRect(QRect(0, y, 21, 1), c);
        p.fillRect(QRect(278, y, 26, 1), c);
    }
    p.setPen(kEdgeDark);
    p.drawLine(20, 34, 20, 318);
    p.drawLine(278, 34, 278, 318);
    p.setPen(QColor(0x41, 0x48, 0x50));
    p.drawLine(21, 34, 21, 318);
    p.drawLine(279, 34, 279, 318);
    fillRows(
        p, QRect(0, 319, 304, 22),
        [](int y) { return mix(QColor(0x22, 0x26, 0x2b), QColor(0x16, 0x19, 0x1c), y / 21.0); }, 0);
    p.setPen(kEdgeDark);
    p.drawLine(0, 319, 304, 319);
    p.setFont(sans(10));
    p.setPen(QColor(0x6f, 0x79, 0x82));
    p.drawText(QRect(25, 319, 255, 22), Qt::AlignCenter, "Network Video Client");

    // tool tray behind the five tool buttons (30..264, 50..84)
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tray;
    // Edges on half pixels again, for a sharp outline. The side padding leaves the tray's own
    // colour visible around the tool buttons.
    tray.addRoundedRect(QRectF(24.5, 44.5, 251, 46), 6, 6);
    p.fillPath(tray, kLoginTray);
    p.setPen(QPen(QColor(0x0c, 0x0e, 0x10), 1));
    p.drawPath(tray);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.drawLine(QPointF(30, 91.5), QPointF(270, 91.5));

    // fields: icon at x 30, caption, and the frame around the edit at x 93 (28 high)
    const char* captions[] = {"USER", "PASS", "HOST", "PORT"};
    for (int i = 0; i < 4; ++i) {
        const int y = 100 + i * 36;
        // The fourth field, for the port, is 100 pixels wide and the others 180.
        const int w = i == 3 ? 100 : 180;
        fitText(p, QRectF(59, y, 31, 28), captions[i], kTextDim, 9, QFont::Bold);
        QPainterPath frame;
        // Lies 2.5 pixels outside the edit field on the left and above, so the native edit does
        // not cover the line. For the port this gives a frame from x = 90.5 to 195.5.
        frame.addRoundedRect(QRectF(90.5, y - 2.5, w + 5, 32), 3, 3);
        p.fillPath(frame, QColor(0x14, 0x17, 0x1a));
        p.setPen(QPen(QColor(0x4f, 0x5a, 0x64), 1));
        p.drawPath(frame);
        p.setPen(QPen(kAccentDeep, 1));
        p.drawLine(QPointF(92, y + 28.5), QPointF(92 + w + 2, y + 28.5));
    }
    // message well: the progress bar (74, 245)-(254, 257) and the failure text at (74, 245)
    QPainterPath msg;
    // Begins 4.5 pixels left of and above the progress bar, so bar and text have a light margin
    // around them.
    msg.addRoundedRect(QRectF(69.5, 240.5, 192, 22), 3, 3);
    p.fillPath(msg, QColor(0xe3, 0xe9, 0xee));
    p.setPen(QPen(QColor(0x0c, 0x0e, 0x10), 1));
    p.drawPath(msg);
    // separator and captions of Connect (50, 275) and Cancel (215, 275)
    p.setPen(QPen(kEdgeDark, 1));
    p.drawLine(QPointF(30, 268.5), QPointF(270, 268.5));
    p.setPen(QPen(QColor(0x40, 0x47, 0x4f), 1));
    p.drawLine(QPointF(30, 269.5), QPointF(270, 269.5));
    p.setFont(sans(12, QFont::Bold));
    p.setPen(kText);
    p.drawText(QRectF(88, 275, 80, 32), Qt::AlignLeft | Qt::AlignVCenter, "Connect");
    // Right-aligned so the word ends at x = 209, just before its button at 215, while "Connect"
    // follows its button on the right.
    p.drawText(QRectF(130, 275, 79, 32), Qt::AlignRight | Qt::AlignVCenter, "Cancel");
    return img;
}

QImage loginComposite()
{
    // The composite is needed for each login piece and each host background, so it is painted
    // once, on the first call. call_once lets several threads ask at the same time, and returning
    // a QImage by value shares the pixels instead of copying them.
    static std::once_flag once;
    static QImage image;
    std::call_once(once, [] { image = buildLoginComposite(); });
    return image;
}

// The image-adjust dialog frame; the eight frame pieces are cut from it.
QImage dialogComposite()
{
    // The size is the sum of the pieces cut from it: 10 + 284 + 10 across and 32 + 151 + 13 down.
    // The light body in the middle belongs to no piece.
    QImage img(304, 196, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), kDialogBody);
    fillRows(p, QRect(0, 0, 304, 32), titleRow, 0);
    p.setPen(kEdgeDark);
    p.drawLine(0, 31, 304, 31);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sans(13, QFont::Bold));
    p.setPen(kText);
    p.drawText(QPointF(38, 20), "Image Adjustment");
    p.setRenderHint(QPainter::Antialiasing, false);
    // The side borders are 10 pixels wide and take the bottom colour of the title band, so band
    // and border meet without a step.
    for (int y = 32; y < 183; ++y) {
        p.fillRect(QRect(0, y, 10, 1), kTitleBottom);
        p.fillRect(QRect(294, y, 10, 1), kTitleBottom);
    }
    p.setPen(QColor(0x9a, 0xa1, 0xa8));
    p.drawLine(9, 32, 9, 182);
    p.drawLine(294, 32, 294, 182);
    fillRows(
        p, QRect(0, 183, 304, 13),
        [](int y) { return mix(QColor(0x26, 0x2b, 0x30), QColor(0x18, 0x1b, 0x1e), y / 12.0); }, 0);
    p.setPen(QColor(0x9a, 0xa1, 0xa8));
    p.drawLine(10, 183, 293, 183);
    p.fillRect(QRect(120, 189, 64, 2), kAccentDeep);
    return img;
}

QImage cmosBackground()
{
    QImage img(45, 300, QImage::Format_RGB32);
    QPainter p(&img);
    fillRows(
        p, img.rect(), [](int y) { return mix(QColor(0x36, 0x3d, 0x44), QColor(0x22, 0x26, 0x2b), y / 299.0); }, 0);
    // The inner bar has the colour paintHost uses for the CmosBar host, so buttons lying on it
    // show no edge.
    p.fillRect(QRect(3, 6, 39, 278), kCmosBar);
    bevelRect(p, QRect(3, 6, 38, 277), QColor(0x0a, 0x0c, 0x0e), kEdgeLight);
    p.setRenderHint(QPainter::Antialiasing);
    emblem(p, QRectF(15, 286, 12, 12), kAccent, QColor(0x9f, 0xe0, 0xff));
    return img;
}

QImage aboutBackground()
{
    QImage img(304, 238, QImage::Format_RGB32);
    QPainter p(&img);
    // The flat body colour is the one the AboutBody host uses, which lets the emblem and the
    // button be placed on it without a border.
    p.fillRect(img.rect(), kAboutBody);
    fillRows(p, QRect(0, 0, 304, 32), titleRow, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sans(13, QFont::Bold));
    p.setPen(kText);
    p.drawText(QPointF(14, 21), "About Corvexa");
    p.fillRect(QRect(0, 32, 304, 2), kAccent);
    // the emblem is drawn at (12, 38) 71 x 74; the version text in black at (160, 50)
    wordmark(p, QPointF(98, 96), 22, QColor(0x22, 0x28, 0x2e));
    p.setFont(sans(12));
    p.setPen(QColor(0x4a, 0x53, 0x5c));
    p.drawText(QPointF(99, 116), "Network Video Client");
    p.setPen(QColor(0xc4, 0xca, 0xd0));
    p.drawLine(QPointF(14, 150.5), QPointF(290, 150.5));
    p.setFont(sans(11));
    p.setPen(QColor(0x5a, 0x63, 0x6c));
    p.drawText(QRectF(14, 156, 276, 36), Qt::AlignLeft | Qt::TextWordWrap,
               "Live view, recording and remote set-up for network video recorders and cameras.");
    p.setPen(QColor(0x9a, 0xa1, 0xa8));
    p.drawRoundedRect(QRectF(0.5, 0.5, 303, 237), 5, 5);
    return img;
}

// ---------------------------------------------------------------- per look

QImage paintEntry(const SkinBitmap& e)
{
    QImage img(e.width, e.height, QImage::Format_RGB32);
    // A new image has undefined pixels; this fill gives each one a value before the host is
    // painted.
    img.fill(kPanel);
    QPainter p(&img);
    // Comes before the switch because every look draws on top of it. Looks that cover the full
    // area simply overwrite it.
    paintHost(p, e);
    const QRectF full(0, 0, e.width, e.height);
    p.setRenderHint(QPainter::TextAntialiasing);

    switch (e.look) {
    case Look::WindowBackground: {
        // The glyph has two parts: "N_VGA:out" means layout N_VGA with the panel open. Any other
        // second part means folded, and so does a missing colon, since npos + 1 wraps to 0 and
        // both parts are then the whole text.
        const auto colon = e.glyph.find(':');
        p.drawImage(0, 0, windowBackground(e.glyph.substr(0, colon), e.glyph.substr(colon + 1) == "out"));
        break;
    }
    case Look::StatusBar: p.drawImage(0, 0, statusBar(e.width, e.height)); break;
    case Look::StatusIcon:
        if (e.glyph == "alarm")
            bell(p, QRectF(1, 2, 11, 12), kRed);
        else
            person(p, QRectF(1.5, 2, 10, 12), QColor(0x2d, 0x4a, 0x63));
        break;
    case Look::TitleButton: {
        const bool hover = e.state == State::Hover;
        const bool close = e.glyph == "Close";
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath face;
        face.addRoundedRect(QRectF(0.5, 0.5, 12, 12), 3, 3);
        // Only the close button turns red under the mouse; the others take the accent colour.
        p.fillPath(face, hover ? (close ? QColor(0xd2, 0x3f, 0x35) : kAccentDeep) : QColor(0x2a, 0x2f, 0x35));
        p.setPen(QPen(hover ? QColor(255, 255, 255, 70) : QColor(0x55, 0x5e, 0x67), 1));
        p.drawPath(face);
        const QColor c = hover ? Qt::white : QColor(0xc9, 0xd1, 0xd8);
        if (e.glyph == "Hide") {
            p.fillRect(QRectF(3.5, 8, 6, 1.6), c);
        } else if (e.glyph == "Fullscreen") {
            p.setPen(pen(c, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(3.5, 3.5, 6, 6));
            p.drawLine(QPointF(3.5, 4.5), QPointF(9.5, 4.5));
        } else {
            // Reached for every name except the two above, so close is the fallback symbol.
            cross(p, QRectF(4, 4, 5, 5), c, 1.5);
        }
        break;
    }
    case Look::PowerButton: {
        // The symbol moves one pixel right and down while pressed. In the Normal state it is green
        // instead of the colour returned here; the other states use the returned one.
        const QColor c = drawKey(p, full.adjusted(1, 1, -1, -1), e.state, 5);
        powerSymbol(
            p, full.adjusted(6, 6, -6, -6).translated(e.state == State::Down ? 1 : 0, e.state == State::Down ? 1 : 0),
            e.state == State::Normal ? QColor(0x6f, 0xd3, 0x8a) : c);
        break;
    }
    case Look::FoldButton: {
        p.setRenderHint(QPainter::Antialiasing);
        const bool hover = e.state == State::Hover;
        // The bright centre sits at y = 12, four pixels above the middle of the circle, so the
        // button looks lit from above.
        QRadialGradient g(QPointF(16, 12), 18);
        g.setColorAt(0, hover ? QColor(0x5f, 0x6a, 0x75) : QColor(0x48, 0x50, 0x59));
        g.setColorAt(1, hover ? QColor(0x2f, 0x36, 0x3d) : QColor(0x25, 0x2a, 0x2f));
        p.setBrush(g);
        p.setPen(QPen(hover ? kAccent : QColor(0x12, 0x15, 0x18), 1));
        p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
        const QColor c = hover ? kAccentLight : kText;
        p.setPen(pen(c, 2.2));
        const bool open = e.glyph == "open"; // folds the panel out: chevrons pointing down
        for (int i = 0; i < 2; ++i) {
            // Open draws two chevrons at 11.5 and 16.5 with tips 4 lower; otherwise they start at
            // 20.5 and 15.5 with tips 4 higher.
            const double y = open ? 11.5 + i * 5 : 20.5 - i * 5;
            const double d = open ? 4 : -4;
            p.drawLine(QPointF(10, y), QPointF(16, y + d));
            p.drawLine(QPointF(16, y + d), QPointF(22, y));
        }
        break;
    }
    case Look::MainButton: {
        const QColor c = drawKey(p, full.adjusted(1, 1, -1, -1), e.state, 4);
        const double d = e.state == State::Down ? 1 : 0;
        // Adding d to all four sides moves the box without resizing it. On a 26-pixel key it
        // covers 5 to 21, and 6 to 22 while pressed.
        const QRectF box = full.adjusted(5 + d, 5 + d, -5 + d, -5 + d);
        if (e.glyph == "record" && (e.state == State::On || e.state == State::OnHover)) {
            // recording: a dark red key
            QPainterPath face;
            face.addRoundedRect(full.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            // This face is painted over the blue one that drawKey has just made for the On states,
            // so it has to come after that call.
            QLinearGradient rg(0, 1, 0, 25);
            rg.setColorAt(0, e.state == State::OnHover ? QColor(0x9a, 0x3a, 0x34) : QColor(0x7a, 0x2a, 0x26));
            rg.setColorAt(1, QColor(0x3e, 0x14, 0x12));
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(face, rg);
            p.setPen(QPen(QColor(0x24, 0x08, 0x07), 1));
            p.drawPath(face);
            // recording: a solid red dot with a halo
            p.setRenderHint(QPainter::Antialiasing);
            QRadialGradient halo(box.center(), 9);
            halo.setColorAt(0, QColor(255, 120, 110));
            halo.setColorAt(0.55, kRed);
            // The same red as kRed with alpha 0, so the halo fades out without shifting towards
            // another colour at its edge.
            halo.setColorAt(1, QColor(229, 72, 61, 0));
            p.setBrush(halo);
            p.setPen(Qt::NoPen);
            p.drawEllipse(box.center(), 9, 9);
            p.setBrush(Qt::white);
            p.drawEllipse(box.center(), 2, 2);
        } else if (e.glyph.rfind("text:", 0) == 0) {
            // Words need more width than symbols and get 3 extra pixels on each side before
            // fitText starts to shrink them.
            glyph(p, box.adjusted(-3, 0, 3, 0), e.glyph, c, e.state, 10);
        } else {
            glyph(p, box, e.glyph, c, e.state);
        }
        break;
    }
    case Look::ChannelTab: {
        p.setRenderHint(QPainter::Antialiasing);
        // Splits the state into two independent flags, so selected and hovered can be combined. A
        // state outside these four is drawn as a plain, unselected tab.
        const bool on = e.state == State::On || e.state == State::OnHover;
        const bool hover = e.state == State::Hover || e.state == State::OnHover;
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5, 2.5, e.width - 3, e.height - 4), 4, 4);
        QLinearGradient g(0, 2, 0, e.height);
        if (on) {
            g.setColorAt(0, hover ? QColor(0x6c, 0xc4, 0xf5) : QColor(0x3b, 0xae, 0xee));
            g.setColorAt(1, hover ? QColor(0x24, 0x86, 0xc6) : kAccentDeep);
        } else {
            g.setColorAt(0, hover ? QColor(0x56, 0x60, 0x6a) : QColor(0x3c, 0x43, 0x4b));
            g.setColorAt(1, hover ? QColor(0x38, 0x3f, 0x46) : QColor(0x2a, 0x2f, 0x35));
        }
        p.fillPath(tab, g);
        p.setPen(QPen(on ? QColor(0x0e, 0x3c, 0x5e) : QColor(0x14, 0x17, 0x1a), 1));
        p.drawPath(tab);
        const QColor c = on ? Qt::white : (hover ? kAccentLight : kTextDim);
        // The box is shorter at the bottom than at the top, which lifts the number clear of the
        // light line that marks the selected tab.
        fitText(p, QRectF(2, 3, e.width - 4, e.height - 7), QString::fromStdString(e.glyph), c, 11, QFont::Bold, false);
        if (on)
            p.fillRect(QRectF(8, e.height - 5, e.width - 16, 1.5), QColor(0xc8, 0xee, 0xff));
        break;
    }
    case Look::ChannelArrow: {
        p.setRenderHint(QPainter::Antialiasing);
        // Only Down changes the colour; hovering looks the same as Normal.
        arrow(p, QRectF(0, 2, 9, 12), e.glyph, e.state == State::Down ? kAccent : kTextDim);
        break;
    }
    case Look::PanelKey: {
        // On the control panel the face leaves the picture's top two rows to the panel:
        // the first key row starts two pixels below the largest video pictures.
        const QRectF face = e.host == Host::Panel ? full.adjusted(0, 2, 0, 0) : full;
        const QColor c = drawKey(p, face, e.state, 3);
        // The symbol is fitted into the face and not into the full bitmap, so it stays centred on
        // the visible key when the top rows are left free.
        glyph(p, face.adjusted(2, 1, -2, -1), e.glyph, c, e.state, 10);
        if (e.state == State::On || e.state == State::OnHover)
            p.fillRect(QRectF(3, e.height - 3, 4, 1.5), QColor(0xc8, 0xee, 0xff));
        break;
    }
    case Look::JoystickKey: {
        // The middle key gets rounder corners and a dot; the other keys carry an arrow named by
        // the glyph.
        const QColor c = drawKey(p, full, e.state, e.glyph == "MENU" ? 6 : 3);
        p.setRenderHint(QPainter::Antialiasing);
        if (e.glyph == "MENU") {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(full.center(), 3, 3);
        } else {
            const QRectF box = full.adjusted(4, 4, -4, -4);
            arrow(p, box, e.glyph, c);
            if (e.state == State::Turbo || e.state == State::TurboHover) {
                // turbo: a second, smaller arrow behind the first
                QPointF shift = e.glyph == "LEFT" ? QPointF(4, 0)
                    : e.glyph == "RIGHT"          ? QPointF(-4, 0)
                    : e.glyph == "UP"             ? QPointF(0, 3)
                                                  : QPointF(0, -3);
                // The shift goes against the arrow's direction, for LEFT 4 pixels to the right, so
                // the second arrow trails behind.
                arrow(p, box.adjusted(2, 2, -2, -2).translated(shift), e.glyph, c.darker(130));
                // Draws the main arrow once more, because the second one was painted over it.
                arrow(p, box, e.glyph, c);
            }
        }
        break;
    }
    case Look::DialogFrame: {
        // Painted on first use and kept, since all eight pieces are cut from the same picture.
        static const QImage frame = dialogComposite();
        static const std::map<std::string, QRect> pieces = {
            {"title_left", {0, 0, 10, 32}},       {"title_right", {294, 0, 10, 32}}, {"title_bar", {10, 0, 284, 32}},
            {"left", {0, 32, 10, 151}},           {"right", {294, 32, 10, 151}},     {"bottom_left", {0, 183, 10, 13}},
            {"bottom_right", {294, 183, 10, 13}}, {"bottom", {10, 183, 284, 13}}};
        // at throws std::out_of_range for a glyph that is not in the table, so a wrong name stops
        // the painting instead of giving an empty piece.
        const QRect r = pieces.at(e.glyph);
        p.drawImage(0, 0, frame, r.x(), r.y(), r.width(), r.height());
        break;
    }
    case Look::DialogLogo:
        p.setRenderHint(QPainter::Antialiasing);
        emblem(p, QRectF(3, 0, 15, 15), kAccent, QColor(0x9f, 0xe0, 0xff));
        break;
    case Look::DialogButton: {
        p.setRenderHint(QPainter::Antialiasing);
        // The button with this caption is the main one and gets the accent gradient; the rest are
        // grey. Both kinds react to hovering only.
        const bool primary = e.glyph == "Apply";
        const bool hover = e.state == State::Hover;
        QPainterPath face;
        face.addRoundedRect(QRectF(0.5, 0.5, e.width - 1, e.height - 1), 4, 4);
        QLinearGradient g(0, 0, 0, e.height);
        if (primary) {
            g.setColorAt(0, hover ? QColor(0x6c, 0xc4, 0xf5) : QColor(0x3b, 0xae, 0xee));
            g.setColorAt(1, hover ? QColor(0x24, 0x86, 0xc6) : kAccentDeep);
        } else {
            g.setColorAt(0, hover ? QColor(0x5a, 0x64, 0x6e) : QColor(0x49, 0x51, 0x5a));
            g.setColorAt(1, hover ? QColor(0x3b, 0x42, 0x4a) : QColor(0x2d, 0x33, 0x39));
        }
        p.fillPath(face, g);
        p.setPen(QPen(primary ? QColor(0x0e, 0x3c, 0x5e) : QColor(0x12, 0x15, 0x18), 1));
        p.drawPath(face);
        fitText(p, full, QString::fromStdString(e.glyph), Qt::white, 12, QFont::Bold, false);
        break;
    }
    case Look::DialogIcon: glyph(p, full.adjusted(1, 1, -1, -1), e.glyph, QColor(0x3a, 0x42, 0x4a), e.state); break;
    case Look::CmosBackground: p.drawImage(0, 0, cmosBackground()); break;
    case Look::CmosButton: {
        // The On state is deliberately not passed to drawKey: a chosen button keeps the normal
        // face and is marked by its frame, its filled part and the dot at the bottom.
        const QColor c = drawKey(p, full.adjusted(0, 0, 0, 0), e.state == State::Down ? State::Down : State::Normal, 4);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(6.5, 8.5, 17, 13);
        const bool chosen = e.state == State::On;
        // The two mirror buttons draw an axis with a shape and its fainter reflection, then leave
        // the switch. The code for a chosen button below therefore never applies to them.
        if (e.glyph == "hflip" || e.glyph == "vflip") {
            const bool h = e.glyph == "hflip";
            p.setPen(QPen(QColor(0x7d, 0x88, 0x92), 1, Qt::DashLine));
            if (h)
                p.drawLine(QPointF(15, 6), QPointF(15, 24));
            else
                p.drawLine(QPointF(6, 15), QPointF(24, 15));
            const QColor a = e.state == State::Down ? kAccentLight : c;
            if (h) {
                triangle(p, {13, 10}, {13, 20}, {6, 20}, a);
                // Mixing 45 percent of the bar colour into the reflection makes it look paler
                // without using transparency.
                triangle(p, {17, 10}, {17, 20}, {24, 20}, mix(a, kCmosBar, 0.45));
            } else {
                triangle(p, {10, 13}, {20, 13}, {20, 6}, a);
                triangle(p, {10, 17}, {20, 17}, {20, 24}, mix(a, kCmosBar, 0.45));
            }
            break;
        }
        p.setPen(QPen(chosen ? kAccentLight : QColor(0x9a, 0xa4, 0xad), 1));
        p.setBrush(QColor(0x15, 0x18, 0x1b));
        p.drawRect(frame);
        // Starts as the whole frame and is narrowed by the glyph, so a name without a branch fills
        // everything. The frame of 17 x 13 gives quarters of 8.5 x 6.5; the centred part has the
        // same size and starts 4.25 and 3.25 further in.
        QRectF part = frame;
        const double hw = frame.width() / 2, hh = frame.height() / 2;
        if (e.glyph == "lt")
            part = QRectF(frame.left(), frame.top(), hw, hh);
        else if (e.glyph == "rt")
            part = QRectF(frame.left() + hw, frame.top(), hw, hh);
        else if (e.glyph == "lb")
            part = QRectF(frame.left(), frame.top() + hh, hw, hh);
        else if (e.glyph == "rb")
            part = QRectF(frame.left() + hw, frame.top() + hh, hw, hh);
        else if (e.glyph == "cn")
            part = QRectF(frame.left() + hw / 2, frame.top() + hh / 2, hw, hh);
        p.fillRect(part.adjusted(1, 1, -1, -1), chosen ? kAccent : QColor(0x7d, 0x88, 0x92));
        if (chosen) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccentLight);
            p.drawEllipse(QPointF(15, 26), 1.5, 1.5);
        }
        break;
    }
    case Look::LoginPiece: {
        // The spacer is the complete window; the other pieces cover its edges without overlapping.
        // The top adds up to 21 + 257 + 26 = 304, the footer to 25 + 255 + 24 = 304, and the
        // heights to 34 + 285 + 22 = 341.
        static const std::map<std::string, QRect> pieces = {
            {"spacer", {0, 0, 304, 341}},         {"left_top", {0, 0, 21, 34}},
            {"right_top", {278, 0, 26, 34}},      {"top_middle1", {21, 0, 257, 12}},
            {"top_middle2", {21, 12, 257, 22}},   {"left_middle", {0, 34, 21, 285}},
            {"right_middle", {278, 34, 26, 285}}, {"left_down", {0, 319, 25, 22}},
            {"right_down", {280, 319, 24, 22}},   {"down_middle", {25, 319, 255, 22}}};
        // As with the dialog frame, an unknown name throws here.
        const QRect r = pieces.at(e.glyph);
        p.drawImage(0, 0, loginComposite(), r.x(), r.y(), r.width(), r.height());
        break;
    }
    case Look::LoginDigit: {
        QFont f = sans(16, QFont::DemiBold);
        p.setFont(f);
        p.setPen(kText);
        // Aligning to the bottom of a fixed box puts all characters on one baseline. The box is 10
        // wide, the spacing at which the login preview sets them side by side.
        p.drawText(QRectF(0, 0, 10, 20), Qt::AlignHCenter | Qt::AlignBottom, QString::fromStdString(e.glyph));
        break;
    }
    case Look::LoginRunner: {
        // Replaces the host background by the bar's colour, because the left end of the runner is
        // transparent and must show the bar.
        p.fillRect(full, kRunnerBar);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, e.width, 0);
        // The accent colour with alpha 0, so the tail dissolves into the bar and the strongest
        // colour lies towards the right, leading end.
        g.setColorAt(0, QColor(47, 164, 231, 0));
        g.setColorAt(0.6, kAccent);
        g.setColorAt(1, kAccentDeep);
        QPainterPath pill;
        pill.addRoundedRect(QRectF(0, 2, e.width, e.height - 4), 4, 4);
        p.fillPath(pill, g);
        break;
    }
    case Look::LoginTool:
    case Look::LoginAction: {
        const bool action = e.look == Look::LoginAction;
        // A separate copy for the face, since the main button swaps its states: Normal becomes On
        // and Hover becomes OnHover, while Down stays. The offset and the hover colour below still
        // look at e.state.
        State s = e.state;
        if (action && e.glyph == "enter") // the primary action carries the accent
            s = s == State::Normal ? State::On : s == State::Hover ? State::OnHover : s;
        const QColor c = drawKey(p, full.adjusted(1, 1, -1, -1), s, action ? 15 : 6);
        const double d = e.state == State::Down ? 1 : 0;
        // Larger margins than on the main buttons leave room for the round face; the radius of 15
        // makes the action buttons nearly circular.
        const QRectF box = full.adjusted(7 + d, 7 + d, -7 + d, -7 + d);
        p.setRenderHint(QPainter::Antialiasing);
        if (e.glyph == "address")
            book(p, box, c);
        else if (e.glyph == "search")
            radar(p, box, c);
        else if (e.glyph == "player")
            playInFrame(p, box, c);
        else if (e.glyph == "copy")
            copyIcon(p, box, c, faceFor(s).bottom.lighter(110));
        else if (e.glyph == "download")
            chipDownload(p, box, c);
        else if (e.glyph == "enter")
            enterIcon(p, box.adjusted(1, 1, -1, -1), c);
        else
            cross(p, box.adjusted(3, 3, -3, -3), e.state == State::Hover ? QColor(0xff, 0x8a, 0x80) : c, 2.4);
        break;
    }
    case Look::LoginLabel: {
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(11, 9), 18);
        g.setColorAt(0, QColor(0x3a, 0x4a, 0x58));
        g.setColorAt(1, QColor(0x1c, 0x2a, 0x36));
        p.setBrush(g);
        p.setPen(QPen(QColor(0x1a, 0x5d, 0x8c), 1));
        p.drawEllipse(QRectF(1.5, 1.5, 25, 25));
        // A square of 14 centred on the 28-pixel area that the circle occupies, small enough to
        // stay inside the circle.
        const QRectF box(7, 7, 14, 14);
        if (e.glyph == "name")
            person(p, box, kAccentLight);
        else if (e.glyph == "password")
            keyIcon(p, box, kAccentLight);
        else if (e.glyph == "ip")
            globe(p, box, kAccentLight);
        else
            plug(p, box, kAccentLight);
        break;
    }
    case Look::AppEmblem: {
        // Without a host there is no surface to imitate, so the emblem gets a gradient of its own
        // over the flat panel fill.
        if (e.host == Host::None) {
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 0, e.height);
            g.setColorAt(0, kTitleTop);
            g.setColorAt(1, kTitleBottom);
            p.fillRect(full, g);
        }
        // Takes 80 percent of the shorter side and centres it, so a picture of 71 x 74 holds an
        // emblem of 56.8 pixels, round and not stretched.
        const double s = std::min(e.width, e.height) * 0.8;
        emblem(p, QRectF((e.width - s) / 2, (e.height - s) / 2, s, s), kAccent, QColor(0x9f, 0xe0, 0xff));
        break;
    }
    case Look::LoginRadio: {
        // Covers the host background with one flat colour, that of window row 150 in the login
        // body, so the picture does not depend on e.y.
        p.fillRect(full, loginBodyRow(150));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x7d, 0x88, 0x92), 1));
        p.setBrush(QColor(0x14, 0x17, 0x1a));
        p.drawEllipse(QRectF(1.5, 1.5, 10, 10));
        if (e.state == State::On) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(QPointF(6.5, 6.5), 2.8, 2.8);
        }
        break;
    }
    case Look::AboutBackground: p.drawImage(0, 0, aboutBackground()); break;
    case Look::AboutButton: {
        // The face has the accent in every state. Only Hover brightens it, and a pressed state
        // looks like the normal one.
        drawKey(p, full, e.state == State::Hover ? State::OnHover : State::On, 4);
        fitText(p, full, "OK", Qt::white, 12, QFont::Bold, false);
        break;
    }
    case Look::CalendarIcon: {
        p.fillRect(full, QColor(255, 0, 0)); // the button's transparent colour
        // Smoothing has to be off: blended edge pixels would no longer be the exact transparent
        // red and would remain visible as a reddish fringe.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(1, 2, 14, 13), QColor(0xf4, 0xf6, 0xf8));
        p.fillRect(QRect(1, 2, 14, 4), kAccentDeep);
        p.setPen(QColor(0x2d, 0x33, 0x39));
        p.drawRect(QRect(1, 2, 13, 12));
        p.fillRect(QRect(4, 1, 1, 3), QColor(0x2d, 0x33, 0x39));
        p.fillRect(QRect(11, 1, 1, 3), QColor(0x2d, 0x33, 0x39));
        // Twelve days of 2 x 2 pixels with one pixel between them, at x = 3, 6, 9, 12 and y = 7,
        // 10, 13. The marked one is at (9, 10), and its kRed differs from the pure red above, so
        // it is not treated as transparent.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                p.fillRect(QRect(3 + c * 3, 7 + r * 2 + r, 2, 2), r == 1 && c == 2 ? kRed : QColor(0x7d, 0x88, 0x92));
        break;
    }
    }
    return img;
}

} // namespace

// The only function here that other files can call. It returns a new opaque image of exactly
// entry.width by entry.height on every call, and only the login composite, the dialog frame and
// the piece tables are kept between calls.
QImage paintSkinBitmap(const SkinBitmap& entry) { return paintEntry(entry); }

} // namespace skin
