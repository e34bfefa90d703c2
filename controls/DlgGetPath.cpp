/*
 * Shows a folder tree in a modal dialog and hands back the folder that was current when the dialog
 * closed. The constructor inserts just the top-level roots; PopulateTree reads the sub-folders of
 * a node when it is first expanded or when openAt walks through it. Each item carries its full
 * path as data, built from its parent's path, so no path has to be put together from the texts on
 * screen. RunFolderChooser gives the order of calls: preset the folder, open the tree there, then
 * run the dialog.
 */
#include "controls/DlgGetPath.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "controls/FolderTree.h"

namespace controls {

namespace {
constexpr int kPathRole = Qt::UserRole;
// Set once a node has been read, so that a node without sub-folders is told apart from one not
// read yet.
constexpr int kFilledRole = Qt::UserRole + 1;
} // namespace

CDlgGetPath::CDlgGetPath(QWidget* parent, std::string mountsFile) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Destination Path"));
    m_treeFolders = new QTreeWidget(this);
    m_treeFolders->setProperty("controlId", 1315);
    m_treeFolders->setHeaderHidden(true);
    m_treeFolders->setMinimumSize(320, 360);
    auto* buttons = new QDialogButtonBox(this);
    m_btnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_treeFolders);
    layout->addWidget(buttons);

    for (const FolderRoot& root : FolderRoots(mountsFile)) {
        QTreeWidgetItem* item =
            InsertItem(nullptr, QString::fromStdString(root.label), QString::fromStdString(root.path));
        // InsertItem has already given the plain folder icon, which a root replaces here.
        item->setIcon(0, style()->standardIcon(root.path == "/" ? QStyle::SP_DriveHDIcon : QStyle::SP_DirHomeIcon));
    }
    // A node is read the first time it is opened.
    connect(m_treeFolders, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        PopulateTree(item);
        // Opening a node also selects it, so OK straight afterwards returns the opened folder.
        if (m_treeFolders->currentItem() != item)
            m_treeFolders->setCurrentItem(item);
    });
}

QTreeWidgetItem* CDlgGetPath::InsertItem(QTreeWidgetItem* parent, const QString& text, const QString& path)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_treeFolders);
    item->setText(0, text);
    item->setData(0, kPathRole, path);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    // Every item shows an expand button until it is opened and found empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QString CDlgGetPath::GetItemPath(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kPathRole).toString() : QString();
}

bool CDlgGetPath::PopulateTree(QTreeWidgetItem* item)
{
    if (item->data(0, kFilledRole).toBool())
        return item->childCount() > 0;
    item->setData(0, kFilledRole, true);
    const QString path = GetItemPath(item);
    // The trailing '/' lets the next level simply append its name: "/" gives "/home/", which gives
    // "/home/op/".
    for (const std::string& name : ListSubfolders(path.toStdString()))
        InsertItem(item, QString::fromStdString(name), path + QString::fromStdString(name) + QLatin1Char('/'));
    if (item->childCount() == 0) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return false;
    }
    return true;
}

void CDlgGetPath::openAt(const QString& path)
{
    // The deepest root whose path starts the text, then its folders one by one.
    QTreeWidgetItem* best = nullptr;
    for (int i = 0; i < m_treeFolders->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = m_treeFolders->topLevelItem(i);
        const QString rootPath = GetItemPath(root);
        // Root paths end with '/', so the root "/home/op/" does not match "/home/oper/". For
        // "/home/op/docs/" both "/" and "/home/op/" match, and the longer one wins.
        if (path.startsWith(rootPath) && (!best || rootPath.size() > GetItemPath(best).size()))
            best = root;
    }
    if (!best)
        return;
    QTreeWidgetItem* item = best;
    const QStringList parts = path.mid(GetItemPath(best).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // The children must exist before they can be searched; the later expansion finds the node
        // already read.
        PopulateTree(item);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->text(0) == part)
                next = item->child(i);
        // A folder that is not in the listing ends the walk, and the last item found is selected.
        if (!next)
            break;
        item->setExpanded(true);
        item = next;
    }
    m_treeFolders->setCurrentItem(item);
}

// QDialog's accept() and reject() both end in done(), so this one override serves both buttons.
void CDlgGetPath::done(int result)
{
    // The selected item's folder is taken also after CANCEL; callers use it after OK only.
    if (QTreeWidgetItem* item = m_treeFolders->currentItem())
        m_strFolderPath = GetItemPath(item);
    QDialog::done(result);
}

std::optional<QString> RunFolderChooser(QWidget* parent, const QString& start)
{
    CDlgGetPath chooser(parent);
    chooser.SetFolderPath(start);
    // An empty start becomes "/" here, which opens the tree at the file system root.
    chooser.openAt(start.endsWith(QLatin1Char('/')) ? start : start + QLatin1Char('/'));
    if (chooser.exec() != QDialog::Accepted)
        return std::nullopt;
    return chooser.GetFolderPath();
}

} // namespace controls
