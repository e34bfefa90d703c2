#pragma once
// The frame around the sheet's pages: a caption bar with the page's name (a
// gradient from the inactive caption colour to the background, text cut with an
// ellipsis), a message line for an empty page, and the page area below.

#include <QIcon>
#include <QStackedWidget>
#include <QWidget>

namespace config {

class PageFrame : public QWidget {
public:
    explicit PageFrame(QWidget* parent = nullptr);

    void setShowCaption(bool show);
    bool showCaption() const { return showCaption_; }
    void setCaptionHeight(int height);
    int captionHeight() const { return captionHeight_; }
    void setCaption(const QString& text, const QIcon& icon = {});
    QString caption() const { return caption_; }
    void setMessage(const QString& text);
    QString message() const { return message_; }

    QRect captionRect() const;
    // Below the caption (one pixel more below it than the caption's height).
    QRect messageRect() const;

    QStackedWidget* pages() { return pages_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool showCaption_ = true;
    int captionHeight_ = 0;
    QString caption_;
    QIcon icon_;
    QString message_;
    QStackedWidget* pages_;
};

} // namespace config
