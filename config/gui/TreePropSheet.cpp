/*
 * Runs a dialog with a tree on the left and one page at a time on the right. addPage() turns a
 * "::" path into tree items and records an entry; the page's widget is created when it is first
 * selected. Selection comes from the tree or from setCurrentPage(), and guard_ keeps the two from
 * calling each other in a circle. An item's user data links it to entries_, with -1 for an item
 * that only groups others. The band at the bottom paints a title and the progress state that other
 * threads set.
 */
#include "config/gui/TreePropSheet.h"

#include <QHeaderView>
#include <QPainter>
#include <QShortcut>

#include "config/model/ProgressMath.h"

namespace config {

// Cuts off the first part of a path at the first unescaped "::" and resolves its escapes. The rest
// keeps its escapes for the next call.
CaptionSplit SplitCaptionPath(const QString& path)
{
    qsizetype at = path.indexOf(QLatin1String("::"));
    while (at >= 0) {
        // An odd run of backslashes escapes the "::", an even run is made of escaped backslashes.
        // A\::B is one part, "A::B"; A\\::B splits into "A\" and "B".
        qsizetype backslashes = 0;
        while (at - backslashes > 0 && path[at - backslashes - 1] == QLatin1Char('\\'))
            ++backslashes;
        if (backslashes % 2 == 0)
            break;
        at = path.indexOf(QLatin1String("::"), at + 1); // escaped: look one character further
    }
    const QString raw = at >= 0 ? path.left(at) : path;
    CaptionSplit split;
    split.rest = at >= 0 ? path.mid(at + 2) : QString();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\') && i + 1 < raw.size() && raw[i + 1] == QLatin1Char('\\')) {
            split.component += QLatin1Char('\\');
            ++i;
        } else if (raw[i] == QLatin1Char('\\') && raw.mid(i + 1, 2) == QLatin1String("::")) {
            split.component += QLatin1String("::");
            i += 2;
        } else {
            // A backslash before anything else is kept as it is, so A\B stays A\B.
            split.component += raw[i];
        }
    }
    return split;
}

TreePropSheet::TreePropSheet(const QString& caption, QWidget* parent)
    : QDialog(parent), tree_(new QTreeWidget(this)), frame_(new PageFrame(this)), emptyPage_(new QWidget),
      progress_(this)
{
    setWindowTitle(caption);
    tree_->setObjectName("PageTree");
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->setColumnCount(1);
    frame_->pages()->addWidget(emptyPage_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &TreePropSheet::onCurrentItemChanged);
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // Shift+Tab reaches Qt as Backtab on some platforms and as Tab with Shift on others, so both
    // are registered.
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    auto* previous2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] { selectNextItem(false); });
    connect(previous, &QShortcut::activated, this, [this] { selectNextItem(true); });
    connect(previous2, &QShortcut::activated, this, [this] { selectNextItem(true); });
    resize(720, 540);
}

// The record is a member of the sheet, so it must leave the link before it is destroyed;
// withdraw() also waits for a command still running.
TreePropSheet::~TreePropSheet() { progressLink_->withdraw(&progress_); }

// Returns the page's index, which setCurrentPage() and pageWidget() take. The first page becomes
// current at once, so its widget is created within this call.
int TreePropSheet::addPage(const QString& caption, const QString& parentCaption, const QString& frameCaption)
{
    QTreeWidgetItem* parent = nullptr;
    if (!parentCaption.isEmpty()) {
        // Searches from the bottom, so the latest of several top-level items with the same caption
        // becomes the parent.
        for (int i = tree_->topLevelItemCount() - 1; i >= 0 && parent == nullptr; --i)
            if (tree_->topLevelItem(i)->text(0) == parentCaption)
                parent = tree_->topLevelItem(i);
        if (parent == nullptr) {
            // A group item that only holds others.
            parent = new QTreeWidgetItem(tree_, QStringList{parentCaption});
            parent->setData(0, Qt::UserRole, -1);
        }
    }
    QTreeWidgetItem* item = InsertPagePath(caption, parent);
    const int index = int(entries_.size());
    // Replaces the -1 set by InsertPagePath(); an existing group with this path becomes a page in
    // the same way.
    item->setData(0, Qt::UserRole, index);
    entries_.push_back({caption, frameCaption.isEmpty() ? caption : frameCaption, item, nullptr});
    if (current_ < 0) {
        // The guard keeps the tree's signal from selecting the page; the call below does it once,
        // after the entry is stored.
        guard_ = true;
        tree_->setCurrentItem(item);
        guard_ = false;
        setCurrentPage(index);
    }
    return index;
}

// Walks the path down from parent, reusing an item with the same caption and creating it
// otherwise. "Network::DDNS" gives DDNS under Network, and a later "Network::Mail" joins the same
// group. A path without a named part, such as "::", still yields an item with an empty caption, so
// the result is not null.
QTreeWidgetItem* TreePropSheet::InsertPagePath(const QString& path, QTreeWidgetItem* parent)
{
    QString rest = path;
    QTreeWidgetItem* item = nullptr;
    // Every pass takes at least the "::" off the rest, so the walk ends.
    do {
        const CaptionSplit split = SplitCaptionPath(rest);
        rest = split.rest;
        if (split.component.isEmpty() && (item != nullptr || !rest.isEmpty()))
            continue; // an empty part (a leading or doubled "::") names no item
        const int count = parent ? parent->childCount() : tree_->topLevelItemCount();
        item = nullptr;
        for (int i = 0; i < count && item == nullptr; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : tree_->topLevelItem(i);
            if (child->text(0) == split.component)
                item = child;
        }
        if (item == nullptr) {
            item = parent ? new QTreeWidgetItem(parent, QStringList{split.component})
                          : new QTreeWidgetItem(tree_, QStringList{split.component});
            item->setData(0, Qt::UserRole, -1);
        }
        // Groups show their pages; expanding only the new item's parent keeps adding
        // a page cheap (a whole-tree expansion after every page is not).
        if (parent != nullptr)
            parent->setExpanded(true);
        parent = item;
    } while (!rest.isEmpty());
    return item;
}

// Null for an index out of range and for a page whose widget has not been created.
QWidget* TreePropSheet::pageWidget(int index) const
{
    return index >= 0 && index < pageCount() ? entries_[size_t(index)].widget : nullptr;
}

// False means the index is out of range or the current page refused to be left. Both are settled
// before anything changes, so a refusal leaves the shown page as it was.
bool TreePropSheet::setCurrentPage(int index)
{
    if (index < 0 || index >= pageCount())
        return false;
    if (index == current_)
        return true;
    if (current_ >= 0 && entries_[size_t(current_)].widget != nullptr && !mayLeavePage(current_))
        return false;
    // This reference points into entries_, so createPage() must not add pages: a growing vector
    // would move the entries.
    Entry& entry = entries_[size_t(index)];
    // A widget is kept once created. If createPage() gives none, the empty page is shown and the
    // next selection tries again.
    if (entry.widget == nullptr) {
        entry.widget = createPage(index);
        if (entry.widget != nullptr)
            frame_->pages()->addWidget(entry.widget);
    }
    current_ = index;
    frame_->pages()->setCurrentWidget(entry.widget ? entry.widget : emptyPage_);
    // The tree has to follow before refreshFrameCaption(), which reads the tree's current item.
    // From a click in the tree the item is already current.
    if (tree_->currentItem() != entry.item) {
        guard_ = true;
        tree_->setCurrentItem(entry.item);
        guard_ = false;
    }
    refreshFrameCaption();
    pageActivated(index);
    return true;
}

// The tree has already moved when this runs, so a refusal is undone by moving it back. A group
// item leaves current_ unchanged, but the page still gets its say.
void TreePropSheet::onCurrentItemChanged(QTreeWidgetItem* item, QTreeWidgetItem* previous)
{
    if (guard_ || item == nullptr)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    bool ok = true;
    if (index >= 0) {
        ok = setCurrentPage(index);
    } else if (current_ >= 0 && entries_[size_t(current_)].widget != nullptr) {
        ok = mayLeavePage(current_);
    }
    if (!ok && previous != nullptr) {
        // Without the guard, moving back would enter this handler again and ask the page a second
        // time.
        guard_ = true;
        tree_->setCurrentItem(previous);
        guard_ = false;
    }
    if (index < 0 && ok)
        refreshFrameCaption();
}

void TreePropSheet::refreshFrameCaption()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (item == nullptr)
        return;
    const int index = item->data(0, Qt::UserRole).toInt();
    const QString caption = index >= 0 ? entries_[size_t(index)].frameCaption : item->text(0);
    const bool pageShown = index >= 0 && entries_[size_t(index)].widget != nullptr;
    // The message stands in for a missing page: it appears for groups and for pages without a
    // widget, and is empty otherwise.
    frame_->setMessage(pageShown || emptyPageFormat_.isEmpty() ? QString() : emptyPageFormat_.arg(caption));
    frame_->setCaption(caption);
}

// Steps through the rows as the tree shows them, skipping children of collapsed items, and wraps
// round at both ends.
void TreePropSheet::selectNextItem(bool backwards)
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (tree_->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* next = nullptr;
    if (item != nullptr)
        next = backwards ? tree_->itemAbove(item) : tree_->itemBelow(item);
    if (next == nullptr) {
        if (backwards) {
            // The last row is the last child of the last child, down to an item without children.
            next = tree_->topLevelItem(tree_->topLevelItemCount() - 1);
            while (next->childCount() > 0)
                next = next->child(next->childCount() - 1);
        } else {
            next = tree_->topLevelItem(0);
        }
    }
    // Not guarded, so the step takes the same path as a click and a page can refuse it.
    tree_->setCurrentItem(next);
}

QRect TreePropSheet::titleBoxRect() const
{
    const int contentBottom = height() - kBandHeight;
    return QRect(10, contentBottom + 8, kTreePaneWidth - 9, 34);
}

// Begins at kTreePaneWidth + 18 and ends 15 pixels before the right edge, so it grows with the
// window.
QRect TreePropSheet::progressRect() const
{
    const int contentBottom = height() - kBandHeight;
    const int left = 8 + kTreePaneWidth - 5 + 15;
    return QRect(left, contentBottom + 12, width() - 15 - left, 25);
}

// The tree ends 5 pixels before the frame, and the frame ends 8 pixels before the right edge. The
// bottom kBandHeight pixels stay free for the title and the bar.
void TreePropSheet::resizeEvent(QResizeEvent*)
{
    const int contentBottom = height() - kBandHeight;
    tree_->setGeometry(8, 8, kTreePaneWidth - 5, contentBottom - 8);
    frame_->setGeometry(8 + kTreePaneWidth, 8, width() - kTreePaneWidth - 16, contentBottom - 8);
    layoutBand();
}

void TreePropSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = titleBoxRect();
    p.fillRect(box, QColor(0, 50, 128));
    p.setPen(QColor(0, 100, 230));
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(QColor(0, 25, 64));
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
    if (!titleText_.isEmpty()) {
        QFont font("Times New Roman");
        font.setStyleHint(QFont::Serif);
        font.setItalic(true);
        font.setPixelSize(std::max(8, box.height() * 7 / 10));
        p.setFont(font);
        p.setPen(QColor(255, 255, 0));
        p.drawText(box.adjusted(0, 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop, titleText_);
    }

    // One copy taken under the record's lock, so the values painted belong together even while a
    // worker sends more.
    const SheetProgress::State state = progress_.state();
    if (!state.visible)
        return;
    const QRect r = progressRect();
    p.fillRect(r, QColor(0, 100, 255));
    p.setPen(QColor(0, 25, 64));
    // A one-pixel outline drawn by QPainter reaches one pixel past the rectangle's width and
    // height, hence the reduction.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const auto draw = progressDraw(r.width(), state.current, state.total);
    // Puts back the dialog's font after the title's.
    p.setFont(font());
    // Without a drawable result there is no fill, just the 0 % text, padded like the percentage
    // below.
    if (!draw) {
        p.setPen(QColor(196, 255, 0));
        p.drawText(QRect(r.left() + 4, r.top() + 3, 60, r.height() - 6), Qt::AlignVCenter, "  0 %");
        return;
    }
    const QRect bar(r.left() + 2, r.top() + 3, draw->fill, r.height() - 6);
    p.fillRect(bar, QColor(196, 255, 0));
    p.setPen(QColor(100, 128, 0));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const QString percent = QString("%1 %").arg(draw->percent, 3);
    // The text sits inside the end of the bar or just after it. With a fill of 200 it starts 157
    // pixels from the left edge inside, or 204 outside. Its colour changes with the place, to
    // stand out from what lies behind it.
    const int x = draw->textInsideBar ? r.left() + draw->fill - 43 : r.left() + draw->fill + 4;
    p.setPen(draw->textInsideBar ? QColor(0, 100, 255) : QColor(196, 255, 0));
    p.drawText(QRect(x, r.top() + 3, 60, r.height() - 6), Qt::AlignVCenter, percent);
}

} // namespace config
