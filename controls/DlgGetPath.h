#pragma once
// The folder chooser: a tree of this PC's folders, filled as nodes are opened. The
// top level holds "/", the home folder and the mounted volumes (network shares
// mounted on this PC are among them); there is no network neighbourhood and there
// are no drive letters. The chosen folder ends with '/'.

#include <QDialog>
#include <QString>

#include <optional>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace controls {

class CDlgGetPath : public QDialog {
public:
    // mountsFile: where the mounted volumes are read (tests give their own table).
    explicit CDlgGetPath(QWidget* parent = nullptr, std::string mountsFile = "/proc/self/mounts");

    void SetFolderPath(const QString& path) { m_strFolderPath = path; }
    // The selected folder after OK or CANCEL; the preset text unchanged when nothing
    // was selected.
    QString GetFolderPath() const { return m_strFolderPath; }

    QTreeWidget* tree() const { return m_treeFolders; }
    QPushButton* okButton() const { return m_btnOk; }
    // The item's folder (ends with '/').
    static QString GetItemPath(const QTreeWidgetItem* item);
    // Fills an item with its sub-folders once; false when it has none.
    bool PopulateTree(QTreeWidgetItem* item);
    // Opens the tree at path as far as the items exist and selects the deepest one.
    void openAt(const QString& path);

    void done(int result) override;

private:
    QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const QString& text, const QString& path);

    QTreeWidget* m_treeFolders;
    QPushButton* m_btnOk;
    QString m_strFolderPath;
};

// Runs the folder chooser modally with parent, its folder preset to start and the
// tree opened there: the chosen folder after OK, nothing after CANCEL.
std::optional<QString> RunFolderChooser(QWidget* parent, const QString& start);

} // namespace controls
