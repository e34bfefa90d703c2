#pragma once
// A property sheet that shows its pages through a tree: the tree "PageTree" at the
// left, the page frame with its caption bar at the right, and a band at the bottom
// with the device-model title box, the progress bar and the sheet's buttons.
// Pages are created when first shown (createPage); until then they have no widget.

#include <QDialog>
#include <QTreeWidget>

#include <memory>
#include <vector>

#include "config/gui/PageFrame.h"
#include "config/gui/SheetProgress.h"

namespace config {

// A caption path names tree items from the top down, its parts joined by "::";
// "\::" stands for a "::" inside a part and "\\" for one backslash.
struct CaptionSplit {
    QString component; // the first part, unescaped
    QString rest;      // what follows the first unescaped "::" (empty without one)
    bool operator==(const CaptionSplit&) const = default;
};
CaptionSplit SplitCaptionPath(const QString& path);

class TreePropSheet : public QDialog {
public:
    explicit TreePropSheet(const QString& caption, QWidget* parent = nullptr);
    ~TreePropSheet() override;

    // Wide enough for the longest caption ("Server Time Config") in the default font.
    static constexpr int kTreePaneWidth = 180;
    static constexpr int kBandHeight = 80;

    // Adds a page at the end of the tree order: under the item of parentCaption when
    // that exists (else under a group item made for it), at the top otherwise.
    int addPage(const QString& caption, const QString& parentCaption, const QString& frameCaption);
    int pageCount() const { return int(entries_.size()); }
    // The page's widget, or null while it was never shown.
    QWidget* pageWidget(int index) const;
    int currentPage() const { return current_; }
    // Makes the page current (creating it when first shown); false when the current
    // page refuses to be left.
    bool setCurrentPage(int index);
    // Steps through the tree in its order, with wrap-around (Ctrl+Tab, Ctrl+Shift+Tab).
    void selectNextItem(bool backwards);

    QTreeWidget* tree() { return tree_; }
    PageFrame* frame() { return frame_; }
    SheetProgress& progress() { return progress_; }
    // The way to progress() that the sheet hands to its pages' workers.
    const std::shared_ptr<SheetProgressLink>& progressLink() const { return progressLink_; }
    // Text shown in the frame for a page without a widget: format with "%1" for the caption.
    void setEmptyPageFormat(const QString& format) { emptyPageFormat_ = format; }
    void setTitleText(const QString& text)
    {
        titleText_ = text;
        update();
    }

    QRect titleBoxRect() const;
    QRect progressRect() const;

protected:
    // Builds the widget of a page the first time it is shown.
    virtual QWidget* createPage(int index) = 0;
    // Asked before the current page is left; false keeps it.
    virtual bool mayLeavePage(int /*index*/) { return true; }
    // After a page became the current one.
    virtual void pageActivated(int /*index*/) {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Lays out the band's buttons (the sheet places its own).
    virtual void layoutBand() {}

private:
    struct Entry {
        QString caption;
        QString frameCaption;
        QTreeWidgetItem* item = nullptr;
        QWidget* widget = nullptr;
    };
    // Finds or makes the items of a caption path below parent (the top level when
    // null); group items made on the way hold -1. Returns the last item.
    QTreeWidgetItem* InsertPagePath(const QString& path, QTreeWidgetItem* parent);
    void onCurrentItemChanged(QTreeWidgetItem* item, QTreeWidgetItem* previous);
    void refreshFrameCaption();

    std::vector<Entry> entries_;
    QTreeWidget* tree_;
    PageFrame* frame_;
    QWidget* emptyPage_;
    SheetProgress progress_;
    std::shared_ptr<SheetProgressLink> progressLink_ = std::make_shared<SheetProgressLink>();
    int current_ = -1;
    bool guard_ = false;
    QString emptyPageFormat_;
    QString titleText_;
};

} // namespace config
