#pragma once
// The address book window: four linked columns (user, address, port, comment) over
// the entries of "IPRecord.dat", an edit row for ADD and EDIT, DELETE, SELECT and
// CANCEL. The whole book is read when the window opens and written back when it is
// destroyed, unless the file could not be read.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace connection {

inline constexpr int IDC_BOOK_ADD = 1118;
inline constexpr int IDC_BOOK_DELETE = 1117;
inline constexpr int IDC_BOOK_EDIT = 1119;
inline constexpr int IDC_BOOK_SELECT = 1029;
inline constexpr int IDC_BOOK_COMMIT = 1244;
inline constexpr int IDC_BOOK_CANCEL = 1;
inline constexpr int IDC_BOOK_USER_EDIT = 1238;
inline constexpr int IDC_BOOK_ADDRESS_EDIT = 1042;
inline constexpr int IDC_BOOK_PORT_EDIT = 1240;
inline constexpr int IDC_BOOK_COMMENT_EDIT = 1239;

// exec() results besides 1 (CANCEL) and 2 (Escape).
inline constexpr int kAddressBookSelected = 100;
inline constexpr int kAddressBookFailed = -1;

class CAddressBookDialog : public QDialog {
public:
    // path: the book's file; empty for the program folder's "IPRecord.dat".
    explicit CAddressBookDialog(QWidget* parent = nullptr, std::string path = {});
    ~CAddressBookDialog() override; // rewrites the file

    int exec() override;

    // The edit row's texts and, after SELECT, the chosen entry.
    QString m_strUserName, m_strAddress, m_strPortText, m_strComment;
    int m_iMajorPort = 0;

    // Tests replace it; default: a modal box.
    std::function<void(const QString&)> showMessage;

    void OnAdd();
    void OnEditButton();
    void OnDeleteButton();
    void OnSelect();
    void OnCommitButton();
    void selectRow(int row);

    int entryCount() const { return static_cast<int>(m_aUsers.size()); }
    int selectedRow() const;
    bool isEditRowShown() const;
    bool isScrollEnabled() const;
    bool loadFailed() const { return m_fLoadFailed; }
    QLineEdit* edit(int controlId) const;
    QPushButton* button(int controlId) const;
    QListWidget* column(int index) const { return m_lists[index]; }
    // Writes the book now (the destructor does it as well); false when the write failed.
    bool rewrite();

protected:
    void reject() override; // Escape ends the window with 2

private:
    bool OnInitDialog();
    void setBrowsing(bool browsing);
    void appendRow(const QString& user, const QString& address, const QString& port, const QString& comment);
    void updateScroll(int position);
    void message(uint32_t id);
    void message(const QString& text);

    std::string m_path;
    bool m_fOpen = false; // the file was read: the destructor writes it back
    bool m_fLoadFailed = false;
    int m_nEditMode = 0; // 1 add, 2 edit
    int m_nEditIndex = -1;
    QStringList m_aUsers, m_aAddresses, m_aPorts, m_aComments;
    QListWidget* m_lists[4];
    QScrollBar* m_scroll;
    QLineEdit* m_editUser;
    QLineEdit* m_editAddress;
    QLineEdit* m_editPort;
    QLineEdit* m_editComment;
    QPushButton* m_btnCommit;
    QPushButton* m_btnAdd;
    QPushButton* m_btnDelete;
    QPushButton* m_btnEdit;
    QPushButton* m_btnSelect;
    QPushButton* m_btnCancel;
};

} // namespace connection
