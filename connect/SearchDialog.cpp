/*
 * Runs a device search on a worker thread and lists each reply, then lets the user pick a device,
 * edit its network values and send them, or send a reset. Replies and the end of the search are
 * queued to the dialog's own thread, which alone touches the widgets and m_results. A selected row
 * becomes a key into m_results; its values go into the edits and from there, through readEdits(),
 * into the members from which requests and the final choice are built. APPLY and RESET DEFAULT
 * both pass through changeableSelection(), confirm() and sendNetworkRequest(), in that order. A
 * new search must stop the old thread before its stop event is replaced.
 */
#include "connect/SearchDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "connect/StringText.h"
#include "core/AppKernel.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace connection {

namespace {

// Passed to the thread's stop call together with the stop event, in milliseconds.
constexpr uint32_t kSearchStopWaitMs = 30;
constexpr int kSearchAnimatePeriodMs = 300;
// Longest user name or password. The credentials box limits typing to it, and confirm() checks it
// again because a confirmAuthority hook does not go through that box.
constexpr int kMaxCredential = 15;
const char* const kPreviousText = "PREVIOUS";
const char* const kSendFailedText = "SendBroadCast is wrong";
const char* const kBadAddressText = "IP Address is wrong.";

// true when the MAC's last two bytes are those stored by the last login.
bool isPreviousDevice(const core::CSettingINI& s, const discovery::MacBytes& mac)
{
    return mac[4] == s.m_wLastConnectionMAC1.load() && mac[5] == s.m_wLastConnectionMAC2.load();
}

// The controlId property set here is what SearchDialog::edit() compares, so an edit made without
// it could not be found by its number. The parent owns the edit.
QLineEdit* makeEdit(QWidget* parent, int id)
{
    auto* e = new QLineEdit(parent);
    e->setProperty("controlId", id);
    e->setMinimumWidth(150);
    return e;
}

} // namespace

// ---- ConfirmAuthorityDialog

ConfirmAuthorityDialog::ConfirmAuthorityDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Confirm Authority"));
    auto* form = new QFormLayout;
    m_user = new QLineEdit(this);
    m_user->setMaxLength(kMaxCredential);
    m_user->setProperty("controlId", 1040);
    m_password = new QLineEdit(this);
    m_password->setMaxLength(kMaxCredential);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setProperty("controlId", 1043);
    form->addRow(QStringLiteral("User name :"), m_user);
    form->addRow(QStringLiteral("Password :"), m_password);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("CANCEL"), QDialogButtonBox::RejectRole);
    // Goes through the virtual accept(), so the override below copies the texts before the box
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// The texts are taken before QDialog::accept() ends exec(), so the caller can read them as soon as
// exec() returns. After CANCEL both strings stay empty.
void ConfirmAuthorityDialog::accept()
{
    m_strUserName = m_user->text();
    m_strPassword = m_password->text();
    QDialog::accept();
}

// ---- SearchDialog

SearchDialog::SearchDialog(const core::CSettingINI& settings, QWidget* parent, discovery::Endpoints endpoints)
    : QDialog(parent), m_settings(settings), m_endpoints(std::move(endpoints))
{
    // No system menu and no close box: only OK ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("SEARCH"));

    auto* listBox = new QGroupBox(QStringLiteral("Device List"), this);
    m_list = new QTreeWidget(listBox);
    m_list->setProperty("controlId", IDC_SEARCH_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The five headings must keep the column order that onReply() fills: address, MAC, port, type
    // and the mark of the previous device.
    m_list->setHeaderLabels({stringText(3022), stringText(3023), stringText(3024), stringText(3025), stringText(3026)});
    // The device column fits the longest type name.
    const int widths[] = {120, 130, 60, 160, 90};
    for (int i = 0; i < 5; ++i)
        m_list->setColumnWidth(i, widths[i]);
    m_list->setMinimumSize(580, 220);
    (new QVBoxLayout(listBox))->addWidget(m_list);

    auto* detailBox = new QGroupBox(QStringLiteral("Detail Info"), this);
    m_editAddress = makeEdit(detailBox, IDC_SEARCH_ADDRESS);
    m_editAddress->setMaxLength(16);
    m_editMac = makeEdit(detailBox, IDC_SEARCH_MAC);
    m_editMac->setReadOnly(true);
    m_editMac->setMaxLength(18);
    m_editPort = makeEdit(detailBox, IDC_SEARCH_PORT);
    // Lets through an empty text and up to five digits, so 99999 can be typed; readEdits() brings
    // such a value down to 65535.
    m_editPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), m_editPort));
    m_editMask = makeEdit(detailBox, IDC_SEARCH_MASK);
    m_editGateway = makeEdit(detailBox, IDC_SEARCH_GATEWAY);
    m_editDns = makeEdit(detailBox, IDC_SEARCH_DNS);
    auto* grid = new QGridLayout(detailBox);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Server IP :", m_editAddress}, {"Mac Address :", m_editMac}, {"Web Port :", m_editPort},
        {"Net Mask :", m_editMask},     {"Gateway :", m_editGateway}, {"DNS Server :", m_editDns},
    };
    // Fills two blocks of three rows, each a label column and an edit column. For i = 4, the
    // gateway, this gives row 1, label column 2 and edit column 3.
    for (int i = 0; i < 6; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[i].first), detailBox), i % 3, (i / 3) * 2);
        grid->addWidget(rows[i].second, i % 3, (i / 3) * 2 + 1);
    }

    m_btnAgain = new QPushButton(QStringLiteral("SEARCH AGAIN"), this);
    m_btnApply = new QPushButton(QStringLiteral("APPLY"), this);
    m_btnReset = new QPushButton(QStringLiteral("RESET DEFAULT"), this);
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnAgain->setProperty("controlId", IDC_SEARCH_AGAIN);
    m_btnApply->setProperty("controlId", IDC_SEARCH_APPLY);
    m_btnReset->setProperty("controlId", IDC_SEARCH_RESET);
    m_btnOk->setProperty("controlId", 1);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    for (QPushButton* b : {m_btnAgain, m_btnApply, m_btnReset, m_btnOk})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnAgain);
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnReset);
    buttons->addStretch();
    buttons->addWidget(m_btnOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listBox);
    layout->addWidget(detailBox);
    layout->addLayout(buttons);

    connect(m_btnAgain, &QPushButton::clicked, this, [this] { OnSearchAgain(); });
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApplyNetwork(); });
    connect(m_btnReset, &QPushButton::clicked, this, [this] { OnResetDefault(); });
    connect(m_btnOk, &QPushButton::clicked, this, [this] { OnOK(); });
    // Both mouse selection and selectRow() end up here, so the detail edits follow the selection
    // whichever way it changed. An empty selection clears them.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_list->selectedItems();
        if (!selected.isEmpty())
            selectRow(m_list->indexOfTopLevelItem(selected.first()));
        else
            clearSelectionDetails();
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(kSearchAnimatePeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });

    // Everything starts disabled; the list and buttons are released by onSearchEnded(), the edits
    // only by selecting a row.
    setControlsEnabled(false);
    setEditsEnabled(false);
}

// The thread works with the event owned by m_stopEvent, so it is told to stop before the members
// are destroyed.
SearchDialog::~SearchDialog() { stopSearchThread(); }

// Splits string 3028 at white space and returns the word at index, which must not be negative. A
// text with too few words gives an empty string instead of an access past the end.
QString SearchDialog::searchWord(int index)
{
    const QStringList words = stringText(3028).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return index < words.size() ? words[index] : QString();
}

// Finds an edit by its controlId property; an unknown number gives nullptr, which the caller has
// to check.
QLineEdit* SearchDialog::edit(int id) const
{
    for (QLineEdit* e : {m_editMac, m_editAddress, m_editPort, m_editMask, m_editGateway, m_editDns})
        if (e->property("controlId").toInt() == id)
            return e;
    return nullptr;
}

QPushButton* SearchDialog::button(int id) const
{
    for (QPushButton* b : {m_btnAgain, m_btnApply, m_btnReset, m_btnOk})
        if (b->property("controlId").toInt() == id)
            return b;
    return nullptr;
}

// With the showMessage hook set, no modal box opens and the call returns when the hook does.
void SearchDialog::message(const QString& text)
{
    if (showMessage)
        showMessage(text);
    else
        QMessageBox::information(this, QStringLiteral("SEARCH"), text);
}

void SearchDialog::message(uint32_t id) { message(stringText(id)); }

void SearchDialog::setControlsEnabled(bool enabled)
{
    m_list->setEnabled(enabled);
    for (QPushButton* b : {m_btnAgain, m_btnApply, m_btnReset, m_btnOk})
        b->setEnabled(enabled);
}

void SearchDialog::setEditsEnabled(bool enabled)
{
    for (QLineEdit* e : {m_editMac, m_editAddress, m_editPort, m_editMask, m_editGateway, m_editDns})
        e->setEnabled(enabled);
}

void SearchDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A window can receive show events more than once. The flag keeps a later one from starting
    // another search and adding its answers to the existing list.
    if (!m_fStarted) {
        m_fStarted = true;
        startSearch();
    }
}

void SearchDialog::keyPressEvent(QKeyEvent* e)
{
    // Escape does not close the dialog, and Enter does not press a button: only OK ends it.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void SearchDialog::reject()
{
    // Closing by the window manager or Escape is ignored while a search runs; the
    // dialog otherwise ends as OK would, without a choice.
    if (m_fSearching)
        return;
    QDialog::reject();
}

// Sends the standard accept path through OnOK() too, so the choice is stored and the thread
// stopped there as well.
void SearchDialog::accept() { OnOK(); }

void SearchDialog::onTimer()
{
    static const char* const kDots[] = {".", "..", "...", "...."};
    // The step counter runs on and is reduced modulo 4: steps 0 to 3 show one to four dots, and
    // step 5 shows two. At 300 ms a step the pattern repeats every 1.2 seconds.
    setWindowTitle(QStringLiteral(" %1 %2").arg(searchWord(0), QString::fromLatin1(kDots[m_nAnimStep % 4])));
    ++m_nAnimStep;
}

// Stops an earlier search, locks the controls, creates a fresh stop event and starts the worker.
// It does not empty the list or m_results; OnSearchAgain() does that first.
void SearchDialog::startSearch()
{
    // Has to come before m_stopEvent is replaced below, because the previous thread was given a
    // raw pointer to the old event.
    stopSearchThread();
    m_fSearching = true;
    setControlsEnabled(false);
    setEditsEnabled(false);
    m_timer->start();
    // A manual-reset event stays signalled once set, so the stop request is not used up by the
    // first wait that sees it. Each search gets a new, unsignalled one.
    m_stopEvent = std::make_unique<platform::Event>(platform::EventReset::Manual, false);
    platform::Event* stop = m_stopEvent.get();
    const discovery::Endpoints ep = m_endpoints;
    QPointer<SearchDialog> self(this);
    const bool started = m_hReceiveThread.start("SearchReceiveThread", [self, ep, stop] {
        discovery::SearchCallbacks callbacks;
        // Runs on the worker, so it only queues a copy of the reply. The inner function runs later
        // on the dialog's thread, where the widgets may be touched, and checks the pointer again
        // because time has passed.
        callbacks.onReply = [self](const discovery::PacketFields& reply) {
            QMetaObject::invokeMethod(
                self,
                [self, reply] {
                    if (self)
                        self->onReply(reply);
                },
                Qt::QueuedConnection);
        };
        callbacks.onSendFailed = [self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self)
                        self->message(QString::fromLatin1(kSendFailedText));
                },
                Qt::QueuedConnection);
        };
        // Blocks the worker until the search ends. The end is queued after the replies posted from
        // this thread, so onSearchEnded() runs once their rows are in the list.
        const discovery::SearchEnd end = discovery::runSearch(ep, callbacks, stop);
        // A stopped search reports nothing: the stop came from this dialog, which is either
        // closing or about to set the state for a new search itself.
        if (end != discovery::SearchEnd::Stopped)
            QMetaObject::invokeMethod(
                self,
                [self, end] {
                    if (self)
                        self->onSearchEnded(end);
                },
                Qt::QueuedConnection);
    });
    if (!started) {
        // The thread could not start: the search ends at once with only OK usable.
        m_fSearching = false;
        m_timer->stop();
        m_btnOk->setEnabled(true);
    }
}

// Does nothing when no thread was started. startSearch() creates the event before the thread, so a
// started thread has one to be stopped with.
void SearchDialog::stopSearchThread()
{
    if (m_hReceiveThread.isStarted())
        m_hReceiveThread.stop(m_stopEvent.get(), kSearchStopWaitMs);
}

// Turns one reply into a stored node and a list row. Both must be added together, since
// selectRow() works out the key from the row number and the size of m_results.
void SearchDialog::onReply(const discovery::PacketFields& reply)
{
    SearchDeviceNode node;
    node.mac = QString::fromStdString(discovery::macText(reply.mac));
    node.address = QString::fromStdString(discovery::addressText(reply.address));
    node.port = reply.port;
    node.gateway = QString::fromStdString(discovery::addressText(reply.gateway));
    node.dns = QString::fromStdString(discovery::addressText(reply.dns));
    node.mask = QString::fromStdString(discovery::addressText(reply.mask));
    node.type = discovery::normaliseDeviceType(reply.typeOrStatus);
    // Taken before the push_back, so the key equals the node's index in m_results.
    node.key = int(m_results.size());

    // The list takes ownership of the item on insertion, and clear() deletes it.
    auto* item = new QTreeWidgetItem;
    item->setText(0, node.address);
    item->setText(1, node.mac);
    item->setText(2, QString::number(node.port));
    item->setText(3, QString::fromLatin1(discovery::deviceTypeName(node.type).data()));
    item->setText(4, isPreviousDevice(m_settings, reply.mac) ? QString::fromLatin1(kPreviousText) : QString());
    // The newest answer on top: row r always belongs to key count - 1 - r.
    m_list->insertTopLevelItem(0, item);
    m_results.push_back(std::move(node));
}

// Ends the search state on the dialog's thread. Only a search that got past its socket and bind
// steps releases the list and all the buttons; after either failure just OK is enabled, so the
// dialog can still be left.
void SearchDialog::onSearchEnded(discovery::SearchEnd end)
{
    m_fSearching = false;
    m_timer->stop();
    setWindowTitle(searchWord(1));
    if (end == discovery::SearchEnd::BindFailed) {
        message(core::IDS_BIND_FAILED);
        m_btnOk->setEnabled(true);
        return;
    }
    if (end == discovery::SearchEnd::SocketFailed) {
        m_btnOk->setEnabled(true);
        return;
    }
    setControlsEnabled(true);
}

// The pointer leads into the vector and is valid only until m_results grows or is cleared. A
// negative key, which stands for no selection, gives nullptr.
const SearchDialog::SearchDeviceNode* SearchDialog::findResult(int key) const
{
    if (key < 0 || key >= int(m_results.size()))
        return nullptr;
    return &m_results[size_t(key)];
}

// Makes the row current if it is not yet, then loads its device into the edits and members. A
// negative row is ignored.
void SearchDialog::selectRow(int row)
{
    if (row < 0)
        return;
    if (m_list->currentItem() != m_list->topLevelItem(row)) {
        m_list->setCurrentItem(m_list->topLevelItem(row)); // comes back here through the selection signal
        return;
    }
    // Rows run from newest to oldest, keys from oldest to newest. With three results, row 0 is key
    // 2 and row 2 is key 0.
    m_nSelectedKey = int(m_results.size()) - 1 - row;
    const SearchDeviceNode* node = findResult(m_nSelectedKey);
    if (node == nullptr) {
        message(core::IDS_INDEX_ITEM_FAILED);
        return;
    }
    m_editAddress->setText(node->address);
    m_editMac->setText(node->mac);
    m_editPort->setText(QString::number(node->port));
    m_editGateway->setText(node->gateway);
    m_editDns->setText(node->dns);
    m_editMask->setText(node->mask);
    // Brings the members in line with the edits at once, because RESET DEFAULT later builds its
    // request without reading the edits again.
    readEdits();
    setEditsEnabled(true);
}

// No row is selected: the detail edits show no device and are greyed.
void SearchDialog::clearSelectionDetails()
{
    // Makes findResult() return nullptr and changeableSelection() ask for a selection.
    m_nSelectedKey = -1;
    for (QLineEdit* e : {m_editMac, m_editAddress, m_editPort, m_editMask, m_editGateway, m_editDns})
        e->clear();
    readEdits();
    setEditsEnabled(false);
}

// Copies the edits into the members that requestFromMembers() and rememberChosen() use. Only the
// port is converted here; the addresses stay as typed until the request is built.
void SearchDialog::readEdits()
{
    m_strMac = m_editMac->text();
    m_strAddress = m_editAddress->text();
    // An empty port text converts to 0, and 70000 becomes 65535.
    m_nPort = std::min<uint32_t>(m_editPort->text().toUInt(), 65535);
    m_strMask = m_editMask->text();
    m_strGateway = m_editGateway->text();
    m_strDns = m_editDns->text();
}

// Old rows and results go together before the new search starts, so keys count from 0 again and
// match the rows. A device already remembered by APPLY or RESET DEFAULT stays remembered.
void SearchDialog::OnSearchAgain()
{
    m_list->clear();
    m_results.clear();
    m_nAnimStep = 0;
    clearSelectionDetails();
    startSearch();
}

// With a device selected, the values now in the edits become the choice, even if they were never
// sent with APPLY. Without one, m_fChosen keeps its earlier state.
void SearchDialog::OnOK()
{
    readEdits();
    if (findResult(m_nSelectedKey) != nullptr)
        rememberChosen();
    stopSearchThread();
    // Closes with 1, the value of QDialog::Accepted.
    done(1);
}

// Gets the credentials from the hook or the modal box and returns true only when both have 1 to 15
// characters. Cancelling is silent, while a bad length shows a message; if both are bad, only the
// user name is reported.
bool SearchDialog::confirm()
{
    QString user, password;
    bool ok;
    if (confirmAuthority) {
        ok = confirmAuthority(user, password);
    } else {
        ConfirmAuthorityDialog box;
        ok = box.exec() == QDialog::Accepted;
        user = box.m_strUserName;
        password = box.m_strPassword;
    }
    if (!ok)
        return false;
    // Stored before the length checks, so the members can hold rejected texts. Callers go on to a
    // request only when this method returns true.
    m_strAuthUser = user;
    m_strAuthPassword = password;
    if (user.isEmpty() || user.size() > kMaxCredential) {
        message(core::IDS_WRONG_USER_NAME);
        return false;
    }
    if (password.isEmpty() || password.size() > kMaxCredential) {
        message(core::IDS_WRONG_PASSWORD);
        return false;
    }
    return true;
}

// Reads only the members, not the edits. The caller must have filled them through readEdits() and
// confirm() beforehand.
discovery::NetworkRequest SearchDialog::requestFromMembers() const
{
    discovery::NetworkRequest r;
    r.mac = m_strMac.toStdString();
    r.user = m_strAuthUser.toStdString();
    r.password = m_strAuthPassword.toStdString();
    r.address = m_strAddress.toStdString();
    r.mask = m_strMask.toStdString();
    r.gateway = m_strGateway.toStdString();
    r.dns = m_strDns.toStdString();
    r.port = m_nPort;
    return r;
}

// Copies the members as they stand into the values handed back, replacing any earlier choice.
void SearchDialog::rememberChosen()
{
    m_fChosen = true;
    m_strChosenAddress = m_strAddress;
    m_strChosenMac = m_strMac;
    m_nChosenPort = m_nPort;
}

// The checks go from the selection to the stored node to its device type, each with its own
// message. The returned pointer has the lifetime described at findResult().
const SearchDialog::SearchDeviceNode* SearchDialog::changeableSelection(bool readEditsFirst)
{
    if (m_nSelectedKey < 0 || m_nSelectedKey > int(m_results.size())) {
        message(core::IDS_SELECT_LIST_ITEM);
        return nullptr;
    }
    if (readEditsFirst)
        readEdits();
    const SearchDeviceNode* node = findResult(m_nSelectedKey);
    if (node == nullptr) {
        message(core::IDS_ITEM_DATA_FAILED);
        return nullptr;
    }
    if (!discovery::canChangeNetwork(node->type)) {
        message(core::IDS_NETWORK_MODIFY_FAILED);
        return nullptr;
    }
    return node;
}

// An empty result means that the request was not built or the exchange was cancelled. In all other
// cases the outcome has already been shown to the user, so callers only decide whether to remember
// the device.
std::optional<discovery::ExchangeOutcome> SearchDialog::sendNetworkRequest(bool reset)
{
    discovery::Packet request;
    const auto built = discovery::buildNetworkRequest(requestFromMembers(), reset, request);
    if (built != discovery::RequestBuild::Ok) {
        // An address with more than four numbers or a number above 255 is not sent.
        message(built == discovery::RequestBuild::BadAddress ? QString::fromLatin1(kBadAddressText)
                                                             : stringText(core::IDS_ITEM_DATA_FAILED));
        return std::nullopt;
    }
    const discovery::Endpoints ep = m_endpoints;
    // The exchange runs away from the UI thread, and its outcome is the return value, so the
    // messages below are shown by the calling thread.
    const auto outcome = controls::runOffUiThread([&] { return discovery::runNetworkExchange(ep, request, reset); });
    if (outcome.result == discovery::ExchangeResult::Cancelled)
        return std::nullopt; // the program is ending
    // A failed send is reported first, and the message for the outcome still follows.
    if (outcome.sendFailed)
        message(QString::fromLatin1(kSendFailedText));
    message(discovery::exchangeMessageId(outcome, reset));
    return outcome;
}

// Sends the edited values of the selected device. The edits are read before the credentials are
// asked for, and the comparison with the stored node comes after, so unchanged values are reported
// only once the credentials pass.
void SearchDialog::OnApplyNetwork()
{
    const SearchDeviceNode* node = changeableSelection(true);
    if (node == nullptr || !confirm())
        return;
    if (m_strAddress == node->address && m_strMac == node->mac && m_strGateway == node->gateway && m_strDns == node->dns
        && m_strMask == node->mask && m_nPort == node->port) {
        message(core::IDS_NETWORK_UNCHANGED);
        return;
    }
    // The login window takes the new values unless the device said no: after no
    // answer it may well have taken them.
    const auto outcome = sendNetworkRequest(false);
    if (outcome && (outcome->result != discovery::ExchangeResult::Status || outcome->status == discovery::kStatusDone))
        rememberChosen();
}

void SearchDialog::OnResetDefault()
{
    // The edits are not read, so text typed since the last readEdits() does not enter the request;
    // it carries the values of the selection or of the last APPLY.
    if (changeableSelection(false) == nullptr || !confirm())
        return;
    const auto outcome = sendNetworkRequest(true);
    // Unlike APPLY, any status answer, kStatusDone included, leaves the remembered choice as it
    // was. Other results, such as no answer, store the member values.
    if (outcome && outcome->result != discovery::ExchangeResult::Status)
        rememberChosen();
}

} // namespace connection
