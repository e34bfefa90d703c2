/*
 * Shows an address book as four lists side by side that act as one table, lets the user change it
 * and saves it on closing. Each column's text is kept twice, in a string list and in a list
 * widget, and one row number must fit them all. The constructor loads the file, and every change
 * made by a button is also recorded in m_changes. The buttons that close the window go through
 * done, which calls rewrite to save. m_fOpen, set after a successful load, is the condition for
 * any writing.
 */
#include "connect/AddressBookDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdlib>

#include "connect/StringText.h"
#include "connect/model/AddressBook.h"
#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "guisupport/OffUiCall.h"

namespace connection {

namespace {

// With more than this many entries the scroll bar is usable.
constexpr int kVisibleRows = 10;
constexpr int kPageStep = 5;

QPushButton* makeButton(QWidget* parent, const char* text, int id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setProperty("controlId", id);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text field
    // would then press one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// An empty path selects the default book. The file is read at the end of construction, not when
// the window is shown.
CAddressBookDialog::CAddressBookDialog(QWidget* parent, std::string path)
    : QDialog(parent), m_path(path.empty() ? addressbook::defaultPath() : std::move(path))
{
    setWindowTitle(QStringLiteral("IP Address Book"));

    auto* table = new QGridLayout;
    table->setHorizontalSpacing(0);
    const char* headings[] = {"User", "IP Address", "Port", "Comment"};
    const int ids[] = {1232, 1233, 1242, 1235};
    const int widths[] = {110, 150, 60, 150};
    for (int i = 0; i < 4; ++i) {
        auto* heading = new QLabel(QString::fromLatin1(headings[i]), this);
        heading->setFrameShape(QFrame::Panel);
        heading->setFrameShadow(QFrame::Raised);
        table->addWidget(heading, 0, i);
        m_lists[i] = new QListWidget(this);
        m_lists[i]->setProperty("controlId", ids[i]);
        // The lists have no scroll bars of their own; the shared one at the right moves them
        // together through selectRow.
        m_lists[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[i]->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_lists[i]->setFixedWidth(widths[i]);
        m_lists[i]->setMinimumHeight(200);
        table->addWidget(m_lists[i], 1, i);
        // A click in any column selects the same row in the other three.
        connect(m_lists[i], &QListWidget::currentRowChanged, this, [this](int row) { selectRow(row); });
    }
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setProperty("controlId", 1234);
    m_scroll->setPageStep(kPageStep);
    m_scroll->setSingleStep(1);
    table->addWidget(m_scroll, 1, 4);
    // The bar's value is a row number, so moving it changes the selection and not just the view.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) { selectRow(v); });

    m_editUser = new QLineEdit(this);
    m_editUser->setMaxLength(15);
    m_editUser->setFixedWidth(widths[0]);
    m_editAddress = new QLineEdit(this);
    m_editAddress->setMaxLength(int(addressbook::kMaxTextLength));
    m_editAddress->setFixedWidth(widths[1]);
    m_editPort = new QLineEdit(this);
    // Nine digits at most keep a typed port within int, to which OnCommitButton converts it.
    m_editPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), m_editPort));
    m_editPort->setFixedWidth(widths[2]);
    m_editComment = new QLineEdit(this);
    m_editComment->setMaxLength(int(addressbook::kMaxTextLength));
    // The 40 left out here is the width of the OK button, so the row is as wide as the columns:
    // 110 + 150 + 60 + 110 + 40 = 470.
    m_editComment->setFixedWidth(widths[3] - 40);
    m_editUser->setProperty("controlId", IDC_BOOK_USER_EDIT);
    m_editAddress->setProperty("controlId", IDC_BOOK_ADDRESS_EDIT);
    m_editPort->setProperty("controlId", IDC_BOOK_PORT_EDIT);
    m_editComment->setProperty("controlId", IDC_BOOK_COMMENT_EDIT);
    m_btnCommit = makeButton(this, "OK", IDC_BOOK_COMMIT);
    m_btnCommit->setFixedWidth(40);
    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_editUser, m_editAddress, m_editPort, m_editComment, m_btnCommit})
        editRow->addWidget(w);
    editRow->addStretch();

    m_btnAdd = makeButton(this, "ADD", IDC_BOOK_ADD);
    m_btnDelete = makeButton(this, "DELETE", IDC_BOOK_DELETE);
    m_btnEdit = makeButton(this, "EDIT", IDC_BOOK_EDIT);
    m_btnSelect = makeButton(this, "SELECT", IDC_BOOK_SELECT);
    m_btnCancel = makeButton(this, "CANCEL", IDC_BOOK_CANCEL);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_btnAdd, m_btnDelete, m_btnEdit, m_btnSelect})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(table);
    layout->addLayout(editRow);
    layout->addLayout(buttons);

    connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDeleteButton(); });
    connect(m_btnEdit, &QPushButton::clicked, this, [this] { OnEditButton(); });
    connect(m_btnSelect, &QPushButton::clicked, this, [this] { OnSelect(); });
    connect(m_btnCommit, &QPushButton::clicked, this, [this] { OnCommitButton(); });
    // CANCEL does not undo anything: done still saves the changes made in the window. The caller
    // gets the texts of the edit fields and the result 1 instead of a selected entry.
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        m_strUserName = m_editUser->text();
        m_strAddress = m_editAddress->text();
        m_strPortText = m_editPort->text();
        m_strComment = m_editComment->text();
        done(1);
    });

    // Must come last, since it shows, hides and fills the widgets created above.
    OnInitDialog();
}

CAddressBookDialog::~CAddressBookDialog()
{
    // Reached with changes not yet written only when the window did not close (the
    // program ended while it was open): no box any more, the trace keeps the failure.
    std::string reason;
    // m_fOpen is false after a failed load and after the operator gave up the changes, and nothing
    // is written in either case.
    if (m_fOpen && !rewrite(&reason))
        core::TraceLogWrite("The address book \"" + m_path + "\" could not be saved (" + reason + ")");
}

// The constructor just notes a failed load; the user is told here, and the caller gets
// kAddressBookFailed without the window having been shown.
int CAddressBookDialog::exec()
{
    if (m_fLoadFailed) {
        message(QStringLiteral("The address book \"%1\" cannot be read (%2); it is left as it is.")
                    .arg(QString::fromStdString(m_path), QString::fromStdString(m_strLoadError)));
        return kAddressBookFailed;
    }
    return QDialog::exec();
}

// Escape and the window's close button arrive here in Qt. Result 2 tells them apart from CANCEL,
// and the changes are saved just the same.
void CAddressBookDialog::reject() { done(2); }

// Saves before it closes. If the save fails and the operator does not want to lose the changes, it
// returns without closing, so callers cannot count on the window being gone.
void CAddressBookDialog::done(int result)
{
    std::string reason;
    if (m_fOpen && !rewrite(&reason)) {
        const std::string text =
            "The address book \"" + m_path + "\" could not be saved (" + reason + "); the file is left as it was.";
        core::TraceLogWrite(text);
        // The program's quit asks nothing: the window goes, the trace keeps the failure.
        bool close = controls::offUiCallsQuit();
        if (!close) {
            const QString question = QString::fromStdString(text)
                + QStringLiteral("\n\nClose the address book anyway and lose the changes made in it?");
            // A handler set in askCloseWithoutSaving answers in place of the box.
            close = askCloseWithoutSaving
                ? askCloseWithoutSaving(question)
                : plainBox(QMessageBox::Question, question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        }
        if (!close)
            return;      // the entries stay, for another try
        // Clearing the flag also keeps the destructor from trying the save again.
        m_fOpen = false; // the operator gave them up: nothing is written any more
    }
    QDialog::done(result);
}

void CAddressBookDialog::message(uint32_t id) { message(stringText(id)); }

// A handler set in showMessage takes the text in place of the box.
void CAddressBookDialog::message(const QString& text)
{
    if (showMessage)
        showMessage(text);
    else
        plainBox(QMessageBox::Warning, text, QMessageBox::Ok);
}

int CAddressBookDialog::plainBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    // Plain text: the book's path is shown as written, never read as markup. A
    // question's default is No.
    QMessageBox box(icon, windowTitle(), text, buttons, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
    return box.exec();
}

bool CAddressBookDialog::OnInitDialog()
{
    m_scroll->setEnabled(false);
    setBrowsing(true);
    std::vector<addressbook::Entry> entries;
    // Besides the entries this keeps the file's raw content, which rewrite compares later to
    // notice that another program has saved the book.
    const auto result = addressbook::loadFile(m_path, entries, &m_strLoadError, &m_fileContent);
    if (result != addressbook::LoadResult::Ok) {
        // Nothing is written back: the file stays as it was.
        m_fLoadFailed = true;
        core::TraceLogWrite("The address book \"" + m_path + "\" could not be read (" + m_strLoadError + ")");
        return false;
    }
    // From here on done and the destructor write the book back.
    m_fOpen = true;
    for (const auto& e : entries)
        appendRow(QString::fromStdString(e.user), QString::fromStdString(e.address), QString::number(e.port),
                  QString::fromStdString(e.comment));
    if (!entries.empty())
        selectRow(entryCount() - 1);
    return true;
}

// The one place that adds a row: the four string lists and the four widgets grow together, so row
// numbers stay the same in all of them.
void CAddressBookDialog::appendRow(const QString& user, const QString& address, const QString& port,
                                   const QString& comment)
{
    m_aUsers << user;
    m_aAddresses << address;
    m_aPorts << port;
    m_aComments << comment;
    m_lists[0]->addItem(user);
    m_lists[1]->addItem(address);
    m_lists[2]->addItem(port);
    m_lists[3]->addItem(comment);
    updateScroll(entryCount() - 1);
}

void CAddressBookDialog::updateScroll(int position)
{
    // Without the blocker, setting the range or the value would emit valueChanged and run
    // selectRow, which calls this method again.
    const QSignalBlocker block(m_scroll);
    // The highest value is the last row: 12 entries give 0 to 11. An empty book gives 0 to 0
    // rather than a negative end.
    m_scroll->setRange(0, std::max(0, entryCount() - 1));
    m_scroll->setValue(position);
    m_scroll->setEnabled(entryCount() > kVisibleRows);
}

// Either the edit row or the five buttons are visible, so DELETE, SELECT or a second EDIT cannot
// be pressed while an entry is being typed.
void CAddressBookDialog::setBrowsing(bool browsing)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_editUser, m_editAddress, m_editPort, m_editComment, m_btnCommit})
        w->setVisible(!browsing);
    for (QPushButton* b : {m_btnAdd, m_btnDelete, m_btnEdit, m_btnSelect, m_btnCancel})
        b->setVisible(browsing);
}

// The first list speaks for all four, as selectRow keeps their rows equal; -1 means no selection.
int CAddressBookDialog::selectedRow() const { return m_lists[0]->currentRow(); }
// isHidden asks about the field itself; isVisible would also be false while the dialog has not
// been shown yet.
bool CAddressBookDialog::isEditRowShown() const { return !m_editUser->isHidden(); }
bool CAddressBookDialog::isScrollEnabled() const { return m_scroll->isEnabled(); }

// Finds a field by the controlId property set in the constructor; an unknown id gives nullptr,
// which the caller has to handle.
QLineEdit* CAddressBookDialog::edit(int id) const
{
    for (QLineEdit* e : {m_editUser, m_editAddress, m_editPort, m_editComment})
        if (e->property("controlId").toInt() == id)
            return e;
    return nullptr;
}

QPushButton* CAddressBookDialog::button(int id) const
{
    for (QPushButton* b : {m_btnAdd, m_btnDelete, m_btnEdit, m_btnSelect, m_btnCancel, m_btnCommit})
        if (b->property("controlId").toInt() == id)
            return b;
    return nullptr;
}

// Clicks, the scroll bar and the code's own selections meet here. A row outside the book is
// ignored, including the -1 a list reports when it has no current row.
void CAddressBookDialog::selectRow(int row)
{
    if (row < 0 || row >= entryCount())
        return;
    for (QListWidget* list : m_lists) {
        // Keeps each list's currentRowChanged from calling selectRow again for every column.
        const QSignalBlocker block(list);
        list->setCurrentRow(row);
    }
    updateScroll(row);
}

void CAddressBookDialog::OnAdd()
{
    // Mode 1 makes OnCommitButton append a new entry; mode 2, set by OnEditButton, makes it
    // overwrite one.
    m_nEditMode = 1;
    m_editUser->clear();
    m_editAddress->clear();
    m_editPort->clear();
    m_editComment->clear();
    setBrowsing(false);
    m_editUser->setFocus();
}

void CAddressBookDialog::OnEditButton()
{
    const int row = selectedRow();
    if (row < 0) {
        message(core::IDS_SELECT_SETTING);
        return;
    }
    m_nEditMode = 2;
    // The row is remembered because the scroll bar can still move the selection during the edit.
    m_nEditIndex = row;
    m_editUser->setText(m_aUsers[row]);
    m_editAddress->setText(m_aAddresses[row]);
    // A port text that is not a number shows as 0.
    m_editPort->setText(QString::number(m_aPorts[row].toInt()));
    m_editComment->setText(m_aComments[row]);
    setBrowsing(false);
    // The lists stay disabled until OnCommitButton enables them again.
    for (QListWidget* list : m_lists)
        list->setEnabled(false);
}

void CAddressBookDialog::OnCommitButton()
{
    // The edit row closes before any check, so after a refused ADD the user has to start again
    // with empty fields.
    setBrowsing(true);
    const QString user = m_editUser->text();
    const QString address = m_editAddress->text();
    // An empty field converts to 0, which the range check of ADD refuses and an edit stores as
    // "0".
    const long long port = m_editPort->text().toLongLong();
    const QString comment = m_editComment->text();
    if (m_nEditMode == 1) {
        m_nEditMode = 0;
        if (user.isEmpty() || address.isEmpty()) {
            message(core::IDS_NAME_AND_ADDRESS_EMPTY);
            return;
        }
        if (port < 1 || port > 65535) {
            message(core::IDS_PORT_OUT_OF_RANGE);
            return;
        }
        appendRow(user, address, QString::number(port), comment);
        // Recorded after the row is appended, because entryAt reads the new entry back from the
        // string lists.
        m_changes.push_back({addressbook::Change::Kind::Add, {}, entryAt(entryCount() - 1)});
        selectRow(entryCount() - 1);
        return;
    }
    if (m_nEditMode == 2) {
        // Editing takes the values as typed, without the checks of ADD.
        m_nEditMode = 0;
        const int row = m_nEditIndex;
        for (QListWidget* list : m_lists)
            list->setEnabled(true);
        if (row < 0 || row >= entryCount())
            return;
        const QString portText = QString::number(int(port));
        // The old entry has to be taken before the lists are overwritten; the recorded change
        // carries both old and new values.
        const addressbook::Entry before = entryAt(row);
        m_aUsers[row] = user;
        m_aAddresses[row] = address;
        m_aPorts[row] = portText;
        m_aComments[row] = comment;
        m_lists[0]->item(row)->setText(user);
        m_lists[1]->item(row)->setText(address);
        m_lists[2]->item(row)->setText(portText);
        m_lists[3]->item(row)->setText(comment);
        m_changes.push_back({addressbook::Change::Kind::Edit, before, entryAt(row)});
        selectRow(row);
    }
}

void CAddressBookDialog::OnDeleteButton()
{
    const int row = selectedRow();
    if (row < 0) {
        message(core::IDS_SELECT_SETTING);
        return;
    }
    // Recorded first, while the row can still be read.
    m_changes.push_back({addressbook::Change::Kind::Delete, entryAt(row), {}});
    m_aUsers.removeAt(row);
    m_aAddresses.removeAt(row);
    m_aPorts.removeAt(row);
    m_aComments.removeAt(row);
    for (QListWidget* list : m_lists) {
        // Removing the current item emits currentRowChanged, which would realign the columns while
        // some of them still hold the deleted row.
        const QSignalBlocker block(list);
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete list->takeItem(row);
    }
    // The last entry is selected after a deletion, not the neighbour. For an empty book selectRow
    // would return at once, so the scroll bar is reset directly.
    if (entryCount() > 0)
        selectRow(entryCount() - 1);
    else
        updateScroll(0);
}

// An empty book closes the window with kAddressBookFailed, while a missing selection leaves it
// open for another try.
void CAddressBookDialog::OnSelect()
{
    if (entryCount() == 0) {
        message(core::IDS_NOTHING_SELECTED);
        done(kAddressBookFailed);
        return;
    }
    const int row = selectedRow();
    if (row < 0) {
        message(core::IDS_SELECT_ITEM);
        return;
    }
    // The result fields must be filled before done, since the caller reads them once the window
    // has closed.
    m_strUserName = m_aUsers[row];
    m_strComment = m_aComments[row];
    m_strAddress = m_aAddresses[row];
    m_strPortText = m_aPorts[row];
    // atoi turns a text without leading digits into 0, and an edited entry may hold any number, so
    // the port is not certain to be in 1 to 65535.
    m_iMajorPort = std::atoi(m_strPortText.toLatin1().constData());
    done(kAddressBookSelected);
}

// The order is user, address, comment, port, which differs from the order of the columns.
addressbook::Entry CAddressBookDialog::entryAt(int row) const
{
    return {m_aUsers[row].toStdString(), m_aAddresses[row].toStdString(), m_aComments[row].toStdString(),
            int32_t(std::atoi(m_aPorts[row].toLatin1().constData()))};
}

// Saves the book and returns true on success. On failure the entries and m_changes stay as they
// are, so the save can be repeated.
bool CAddressBookDialog::rewrite(std::string* reason)
{
    if (!m_fOpen)
        return false;
    // The book as it stands now, not as this window read it: another program may have
    // saved its own changes meanwhile, and a book that cannot be read now is not
    // written over. Read and written under the book's lock.
    bool changedElsewhere = false;
    std::vector<addressbook::Entry> entries;
    // Decides what is saved from the content found under the lock. If it equals what this window
    // last knew, the window's rows replace the book; if not, the recorded changes are applied to
    // the other program's entries, so an entry added there is not lost to this window's older
    // list. It captures local variables by reference, so it must not run after this method has
    // returned.
    const auto change = [&](std::vector<addressbook::Entry> current, const std::vector<uint8_t>& currentContent) {
        changedElsewhere = currentContent != m_fileContent;
        // This window's changes go onto the other program's book.
        if (changedElsewhere)
            return addressbook::applyChanges(std::move(current), m_changes);
        std::vector<addressbook::Entry> own;
        for (int i = 0; i < entryCount(); ++i)
            own.push_back(entryAt(i));
        return own;
    };
    // Off the window's thread: another run of the program may hold the book's lock for
    // as long as its wait, and the window goes on painting meanwhile.
    if (!controls::runOffUiThread([&] { return addressbook::updateFile(m_path, change, &entries, reason); }))
        return false;
    // Remembers the saved bytes, so the next rewrite does not take this save for another
    // program's.
    m_fileContent = addressbook::encodeBook(entries);
    // These changes are in the file now; keeping them would apply them a second time if the book
    // changes elsewhere.
    m_changes.clear();
    if (changedElsewhere) {
        // The window shows the book as it is now saved.
        m_aUsers.clear();
        m_aAddresses.clear();
        m_aPorts.clear();
        m_aComments.clear();
        for (QListWidget* list : m_lists) {
            // Clearing a list can report a changed row while the other columns are still filled.
            const QSignalBlocker block(list);
            list->clear();
        }
        for (const auto& e : entries)
            appendRow(QString::fromStdString(e.user), QString::fromStdString(e.address), QString::number(e.port),
                      QString::fromStdString(e.comment));
        if (entryCount() > 0)
            selectRow(entryCount() - 1);
    }
    return true;
}

} // namespace connection
