/*
 * Frames a stack of pages with an optional caption bar on top, holding an icon and a title.
 * captionRect and messageRect derive the two areas from the widget's size, showCaption_ and
 * captionHeight_, and both layout and painting rely on them. Setters that move the border between
 * the areas lay out the pages again, while those for caption and message only repaint their own
 * area.
 */
#include "config/gui/PageFrame.h"

#include <QPainter>
#include <QPalette>

namespace config {

PageFrame::PageFrame(QWidget* parent) : QWidget(parent), pages_(new QStackedWidget(this))
{
    setObjectName("Page Frame");
    captionHeight_ = fontMetrics().height() + 8;
}

void PageFrame::setShowCaption(bool show)
{
    showCaption_ = show;
    // The widget's size has not changed, so Qt sends no resize event; the direct call moves the
    // pages. Null is allowed because resizeEvent ignores its argument.
    resizeEvent(nullptr);
    update();
}

void PageFrame::setCaptionHeight(int height)
{
    captionHeight_ = std::max(0, height);
    resizeEvent(nullptr);
    update();
}

void PageFrame::setCaption(const QString& text, const QIcon& icon)
{
    caption_ = text;
    icon_ = icon;
    update(captionRect());
}

void PageFrame::setMessage(const QString& text)
{
    message_ = text;
    update(messageRect());
}

QRect PageFrame::captionRect() const
{
    QRect r = rect();
    r.setHeight(showCaption_ ? captionHeight_ : 0);
    return r;
}

QRect PageFrame::messageRect() const
{
    QRect r = rect();
    // One pixel row stays free below the caption: with a height of 24 it covers rows 0 to 23, and
    // the pages start at 25.
    if (showCaption_)
        r.setTop(r.top() + captionHeight_ + 1);
    return r;
}

void PageFrame::resizeEvent(QResizeEvent*) { pages_->setGeometry(messageRect()); }

void PageFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (showCaption_ && captionHeight_ > 0) {
        const QRect r = captionRect();
        QLinearGradient gradient(r.topLeft(), r.topRight());
        gradient.setColorAt(0, palette().color(QPalette::Inactive, QPalette::Highlight));
        gradient.setColorAt(1, palette().color(QPalette::Window));
        p.fillRect(r, gradient);
        int left = r.left() + 3;
        if (!icon_.isNull()) {
            const int size = std::min(16, r.height());
            icon_.paint(&p, QRect(left, r.center().y() - size / 2, size, size));
            left += size + 3;
        }
        // With an icon of 16 pixels the text starts at 3 + 16 + 3 + 2 = 24, without one at 5.
        left += 2;
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Inactive, QPalette::HighlightedText));
        const QRect textRect(left, r.top(), r.right() - left, r.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetrics(bold).elidedText(caption_, Qt::ElideRight, textRect.width()));
    }
    if (!message_.isEmpty()) {
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(messageRect(), Qt::AlignCenter | Qt::TextSingleLine, message_);
    }
}

} // namespace config
