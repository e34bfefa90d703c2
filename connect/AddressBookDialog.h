#pragma once
// The address book window: four linked columns (user, address, port, comment) over
// the entries of "IPRecord.dat", an edit row for ADD and EDIT, DELETE, SELECT and
// CANCEL. The whole book is read when the window opens and written back when the
// window is closed (SELECT, CANCEL, Escape), while it is still open: a save that
// fails is told with its reason and the window stays open with its entries, unless
// the operator chooses to close it without them. A file that could not be read is
// never written. The save reads the file again: a book another program (a second
// run of this one) saved meanwhile gets this window's changes on top of its own, so
// neither loses the other's entries.

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "connect/model/AddressBook.h"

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
    // Writes what was not written yet (the program ended while the window was open).
    ~CAddressBookDialog() override;

    int exec() override;
    // Every way of closing the window ends here: the book is saved first, and the
    // window stays open when that fails and the operator keeps it.
    void done(int result) override;

    // The edit row's texts and, after SELECT, the chosen entry.
    QString m_strUserName, m_strAddress, m_strPortText, m_strComment;
    int m_iMajorPort = 0;

    // Tests replace them; default: a modal box, and a question whose Yes closes the
    // window without saving.
    std::function<void(const QString&)> showMessage;
    std::function<bool(const QString&)> askCloseWithoutSaving;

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
    // Writes the book now when it differs from the file (a book that was missing and
    // is still empty is not created); false, with the reason in *reason, when the
    // write failed or the file cannot be read now. When another program has saved the
    // book since this window read it, this window's changes are made to that book
    // (addressbook::applyChanges), which the window then shows.
    bool rewrite(std::string* reason = nullptr);

protected:
    void reject() override; // Escape ends the window with 2

private:
    bool OnInitDialog();
    void setBrowsing(bool browsing);
    void appendRow(const QString& user, const QString& address, const QString& port, const QString& comment);
    void updateScroll(int position);
    addressbook::Entry entryAt(int row) const;
    void message(uint32_t id);
    void message(const QString& text);
    int plainBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons);

    std::string m_path;
    bool m_fOpen = false; // the file was read: the book is written back
    bool m_fLoadFailed = false;
    std::string m_strLoadError;                 // why the file could not be read
    std::vector<uint8_t> m_fileContent;         // what the file holds as far as this window knows
    std::vector<addressbook::Change> m_changes; // the operator's changes not yet saved, in order
    int m_nEditMode = 0;                        // 1 add, 2 edit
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
