#include "connect/UpgradeFWDlg.h"
#include "controls/DlgGetPath.h"

#include <QByteArray>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "controls/MessageBox.h"
#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/TraceLog.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "platform/RegularFile.h"

namespace connection {

namespace {

constexpr uint32_t kVersionReplyChars = 1023;

// Reads a whole file; false when it cannot be opened or read to its end, or is too
// long for the upload's 32-bit sizes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, bool& opened)
{
    // Taken only when it is a regular file: a FIFO or a device of that name would
    // otherwise hold the window until a writer came.
    const int fd = platform::openRegularFile(path, O_RDONLY);
    opened = fd >= 0;
    if (!opened)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0
        && static_cast<uint64_t>(st.st_size) <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (!ok) {
        ::close(fd);
        return false; // a regular file too large to be an image cannot be read
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

} // namespace

LoadedImage LoadFirmwareImage(const std::string& path)
{
    LoadedImage image;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bool opened = false;
    if (!readWholeFile(path, *bytes, opened)) {
        image.result = opened ? core::IDS_READ_FIRMWARE_FAILED : core::IDS_OPEN_FIRMWARE_FAILED;
        return image;
    }
    if (ParseFirmwareImage(*bytes, image.parts) != ImageParseResult::Ok) {
        image.result = core::IDS_READ_FIRMWARE_FAILED;
        return image;
    }
    image.bytes = std::move(bytes);
    return image;
}

LoadedFolder LoadFirmwareFolder(const std::string& folder, const FirmwareFileNames& table)
{
    LoadedFolder loaded;
    for (int row = 0; row < kFirmwareFileRows; ++row) {
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        bool opened = false;
        if (!readWholeFile(folder + "/" + std::string(table[size_t(row)]), *bytes, opened))
            continue; // a file that is not there (or cannot be read whole) is skipped
        UploadUnit unit;
        unit.folderType = static_cast<uint32_t>(row);
        unit.data = bytes->data();
        unit.size = static_cast<uint32_t>(bytes->size());
        loaded.job.units.push_back(unit);
        loaded.job.total += bytes->size();
        loaded.job.storage.push_back(std::move(bytes));
        ++loaded.found;
    }
    return loaded;
}

// One upload thread's reports as posted messages to the dialog. A message box
// request carries the upload's number, so that the dialog can tell a request of an
// upload it has stopped since (whose thread no longer waits for the box).
class DialogUploadEvents final : public UploadEvents {
public:
    DialogUploadEvents(platform::WindowHandle dialog, intptr_t upload) : dialog_(dialog), upload_(upload) {}

    intptr_t upload() const { return upload_; }

    void post(uint32_t message) override { platform::PostMessage(dialog_, message); }
    void progress(int percent, bool visible) override
    {
        platform::PostMessage(dialog_, WM_UPGRADE_PROGRESS, static_cast<uintptr_t>(percent), visible ? 1 : 0);
    }
    void showMessage(uint32_t stringId, platform::Event& stop) override
    {
        closed_.reset();
        if (!platform::PostMessage(dialog_, WM_UPGRADE_MESSAGE, stringId, upload_))
            return;
        platform::waitAny({&closed_, &stop}, platform::kInfinite);
    }
    // The box was closed (GUI thread).
    void acknowledge() { closed_.set(); }

private:
    const platform::WindowHandle dialog_;
    const intptr_t upload_;
    platform::Event closed_{platform::EventReset::Auto};
};

CUpgradeFWDlg::CUpgradeFWDlg(core::AppKernel& kernel, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_kernel(kernel)
{
    setWindowTitle(QStringLiteral("Upgrade Firware"));
    setObjectName(QStringLiteral("CUpgradeFWDlg"));
    m_hWnd = platform::registerWindow(this);

    showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
        controls::fitTitle(box);
        box.exec();
    };
    chooseFile = [this](const QString& start) {
        return QFileDialog::getOpenFileName(this, QString(), start,
                                            QStringLiteral("Kernel Firmware files (*.BIN *.bin)"));
    };
    chooseFolder = [this](const QString& start) {
        controls::CDlgGetPath chooser(this);
        chooser.SetFolderPath(start);
        chooser.openAt(start.endsWith(QLatin1Char('/')) ? start : start + QLatin1Char('/'));
        return chooser.exec() == QDialog::Accepted ? chooser.GetFolderPath() : QString();
    };

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Version:"), this), 0, 0);
    m_labelVersion = new QLabel(this);
    m_labelVersion->setObjectName(QStringLiteral("version"));
    m_labelVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_labelVersion, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("File path:"), this), 1, 0);
    m_editPath = new QLineEdit(this);
    m_editPath->setObjectName(QStringLiteral("path"));
    m_editPath->setMinimumWidth(300);
    grid->addWidget(m_editPath, 1, 1);
    m_btnFind = new QPushButton(QStringLiteral("Find..."), this);
    grid->addWidget(m_btnFind, 1, 2);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    // The bar's row stays in place while it is hidden, so the window does not jump.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    grid->addWidget(m_progress, 2, 0, 1, 3);
    m_combo = new QComboBox(this);
    m_combo->hide();

    m_btnUpgrade = new QPushButton(QStringLiteral("Upgrade"), this);
    m_btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {m_btnFind, m_btnUpgrade, m_btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnUpgrade);
    buttons->addWidget(m_btnCancel);

    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setLayout(layout);
    setMinimumWidth(500);
    setSizeGripEnabled(false);

    connect(m_btnFind, &QPushButton::clicked, this, [this] { OnFindButton(); });
    connect(m_btnUpgrade, &QPushButton::clicked, this, [this] { OnUpgradeButton(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CUpgradeFWDlg::~CUpgradeFWDlg()
{
    // The thread is stopped and joined before the window it posts to goes.
    m_uploader.stop();
    platform::unregisterWindow(m_hWnd);
}

bool CUpgradeFWDlg::isUploading() const { return m_uploader.isRunning(); }

void CUpgradeFWDlg::showEvent(QShowEvent* e)
{
    if (!m_fInitDone) {
        m_fInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(e);
}

bool CUpgradeFWDlg::OnInitDialog()
{
    m_combo->hide();
    m_combo->setCurrentIndex(0);
    m_progress->hide();
    m_progress->setRange(0, 100);

    core::AppKernel* app = &m_kernel;
    const std::string product = app->str_ProductID.get();
    m_method = ChooseUploadMethod(product, app->str_FWVersion.get());
    m_fFolderModel = core::IsModel467Family(product);

    if (!m_fFolderModel) {
        m_strPath = QString::fromStdString(app->m_Settings.m_strUpgradeFWPath.get()) + QStringLiteral("KERNEL.BIN");
        const std::string version = app->str_FWVersion.get();
        if (version.size() >= 4)
            m_strVersion = QStringLiteral("%1.%2.%3.%4")
                               .arg(QChar(version[0]))
                               .arg(QChar(version[1]))
                               .arg(QChar(version[2]))
                               .arg(QChar(version[3]));
        else
            m_strVersion = QString::fromStdString(version);
    } else {
        auto request = core::SessionRequest(core::kCgiGetVersion);
        std::string reply;
        const core::RequestResult result = controls::runOffUiThread([&] {
            const core::RequestResult sent = core::SendTextRequest(request, reply, kVersionReplyChars, nullptr,
                                                                   core::kRequestSeconds, core::kRequestSeconds);
            // A reply without a version text is no version, nor is one of blanks and
            // line breaks only.
            return sent.needText(reply);
        });
        if (!result.taken()) {
            // Version and path stay empty (Upgrade chooses the table by product code),
            // and the operator is told why the version is missing: a refusal or an
            // answer without a version apart from no answer. The box comes once the
            // window is up.
            if (!controls::offUiCallsQuit()) {
                core::TraceLogWrite("firmware version read: " + result.describe());
                const uint32_t id = result.commandMessage();
                QMetaObject::invokeMethod(
                    this, [this, id] { message(id); }, Qt::QueuedConnection);
            }
            return true;
        }
        m_strVersion = QString::fromLatin1(reply.data(), qsizetype(reply.size()));
        m_strPath = QString::fromStdString(app->m_Settings.m_strUpgradeDVRFWPath.get());
        m_pFileTable = FirmwareFileTable(product);
    }
    DoDataExchange(true);
    return true;
}

void CUpgradeFWDlg::DoDataExchange(bool toControls)
{
    if (toControls) {
        m_labelVersion->setText(m_strVersion);
        m_editPath->setText(m_strPath);
    } else {
        m_strPath = m_editPath->text();
    }
}

void CUpgradeFWDlg::message(uint32_t stringId)
{
    const std::string_view text = core::LoadResourceString(stringId);
    if (showMessage)
        showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void CUpgradeFWDlg::OnFindButton()
{
    DoDataExchange(false);
    core::CSettingINI& settings = m_kernel.m_Settings;
    if (!m_fFolderModel) {
        const QString setting = QString::fromStdString(settings.m_strUpgradeFWPath.get());
        const QString chosen =
            chooseFile ? chooseFile(setting == QStringLiteral("UnKnown") ? QString() : setting) : QString();
        if (chosen.isEmpty())
            return; // nothing changes, not even the controls
        m_strPath = chosen;
        const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
        settings.m_strUpgradeFWPath.set((slash < 0 ? chosen : chosen.left(slash + 1)).toStdString());
    } else {
        QString chosen = chooseFolder ? chooseFolder(m_strPath) : QString();
        if (!chosen.isEmpty()) {
            while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
                chosen.chop(1);
            m_strPath = chosen;
            settings.m_strUpgradeDVRFWPath.set(chosen.toStdString());
        }
    }
    DoDataExchange(true);
}

FirmwareUploadJob CUpgradeFWDlg::baseJob(UploadMethod method) const
{
    FirmwareUploadJob job;
    job.method = method;
    job.server = m_kernel.m_Settings.m_strServerName.get();
    job.port = m_kernel.m_Settings.m_wWebPort.load();
    job.cookie = core::CurrentCookie();
    job.hostHeader = core::HostHeaderText();
    return job;
}

void CUpgradeFWDlg::OnUpgradeButton()
{
    DoDataExchange(false);
    if (m_fFolderModel)
        UpgradeFromFolder();
    else
        OnFwdlgUpgrade();
}

void CUpgradeFWDlg::OnFwdlgUpgrade()
{
    if (m_method == UploadMethod::None)
        return;
    LoadedImage image = LoadFirmwareImage(m_strPath.toStdString());
    if (image.result != 0) {
        message(image.result);
        return;
    }
    FirmwareUploadJob job = MakeImageJob(m_method, std::move(image.bytes), image.parts);
    const FirmwareUploadJob base = baseJob(m_method);
    job.server = base.server;
    job.port = base.port;
    job.cookie = base.cookie;
    job.hostHeader = base.hostHeader;
    startUpload(std::move(job));
}

void CUpgradeFWDlg::UpgradeFromFolder()
{
    // Without a table from the initialisation (its version request failed) the
    // product code still names the model's files.
    const FirmwareFileNames* table = m_pFileTable;
    if (table == nullptr)
        table = FirmwareFileTable(m_kernel.str_ProductID.get());
    if (table == nullptr)
        return;
    LoadedFolder folder = LoadFirmwareFolder(m_strPath.toStdString(), *table);
    if (folder.found == 0) {
        message(core::IDS_NO_FIRMWARE_FILE);
        return;
    }
    FirmwareUploadJob job = baseJob(m_method);
    job.units = std::move(folder.job.units);
    job.storage = std::move(folder.job.storage);
    job.total = folder.job.total;
    startUpload(std::move(job));
}

void CUpgradeFWDlg::startUpload(FirmwareUploadJob job)
{
    stopUpload(); // a second Upgrade stops the first
    m_progress->setValue(0);
    m_progress->show();
    m_events = std::make_shared<DialogUploadEvents>(m_hWnd, ++m_uploads);
    if (!m_uploader.start(std::move(job), m_events)) {
        m_events.reset();
        m_progress->hide();
        return;
    }
    // Off the window's thread: another run may hold the settings file's lock, and the
    // window goes on painting while the save waits for it.
    controls::runOffUiThread([this] { return m_kernel.m_Settings.SettingsSave(); });
}

void CUpgradeFWDlg::stopUpload()
{
    m_uploader.stop();
    // A box the stopped thread asked for may still be queued: it is not shown.
    m_events.reset();
}

void CUpgradeFWDlg::OnCancel()
{
    m_progress->setValue(0);
    m_progress->hide();
    stopUpload();
    const UploadMethod method = m_method;
    const std::string cookie = core::CurrentCookie();
    if (method != UploadMethod::None) {
        const core::RequestResult result = controls::runOffUiThread([&] { return SendUpgradeCancel(method, cookie); });
        // The device may still take the upgrade it was sent: a cancel it refused or
        // never answered is told, unless the program is ending.
        if (!result.taken() && !controls::offUiCallsQuit()) {
            core::TraceLogWrite("upgrade cancel: " + result.describe());
            message(result.commandMessage());
        }
    }
    m_btnUpgrade->setEnabled(true);
    done(0);
}

void CUpgradeFWDlg::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept(); // no OK: Enter never ends the dialog
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CUpgradeFWDlg::closeEvent(QCloseEvent* e)
{
    e->ignore();
    OnCancel();
}

bool CUpgradeFWDlg::event(QEvent* e)
{
    if (e->type() != platform::AppMessageEvent::eventType())
        return QDialog::event(e);
    auto* m = static_cast<platform::AppMessageEvent*>(e);
    switch (m->message()) {
    case core::WM_UPGRADE_ENABLE: m_btnUpgrade->setEnabled(true); break;
    case core::WM_UPGRADE_DISABLE: m_btnUpgrade->setEnabled(false); break;
    case core::WM_UPGRADE_END: done(0); break;
    case WM_UPGRADE_PROGRESS:
        m_progress->setValue(static_cast<int>(m->wParam()));
        m_progress->setVisible(m->lParam() != 0);
        break;
    case WM_UPGRADE_MESSAGE: {
        // Only the running upload's thread waits for its box; the box stays open in
        // a loop of its own, where a Cancel may stop that upload meanwhile.
        const std::shared_ptr<DialogUploadEvents> events = m_events;
        if (!events || m->lParam() != events->upload())
            break;
        message(static_cast<uint32_t>(m->wParam()));
        events->acknowledge();
        break;
    }
    default: break;
    }
    return true;
}

} // namespace connection
