/*
 * Downloads a stretch of recording from the device into a local file. The page collects start
 * time, disk, channel, size and folder, and start() has NetworkBackupModel turn them into a
 * BackupJob or a message to show. The job goes to a modal progress dialog, whose BackupSession
 * reports from the download thread through queued calls. PlayerCoupling is shared: the page
 * prepares the player with it, and the dialog reads it to decide whether to offer PLAY.
 */
#include "config/gui/DownloadFilePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "config/gui/MaintenanceUi.h"
#include "controls/DlgGetPath.h"
#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

// ---- BackupProgressDialog

BackupProgressDialog::BackupProgressDialog(PlayerCoupling& coupling, BackupJob job,
                                           std::function<core::RequestResult()> cancelRequest, QWidget* parent)
    : QDialog(parent), coupling_(coupling), cancelRequest_(std::move(cancelRequest))
{
    setWindowTitle(QStringLiteral("DVR-Network Backup"));
    status_ = new QLabel(this);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    font.setStyleHint(QFont::SansSerif);
    status_->setFont(font);
    status_->setMinimumWidth(320);
    status_->setWordWrap(true); // a file failure names the file and why
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->hide();
    play_ = new QPushButton(QStringLiteral("PLAY"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    play_->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(play_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // A result of its own, 255, lets start() tell PLAY from QDialog's Accepted (1) and Rejected
    // (0).
    connect(play_, &QPushButton::clicked, this, [this] { done(kPlayResult); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Only created here; showEvent opens it. The session reports to this dialog, so it must not go
    // on after the dialog is gone.
    session_ = std::make_unique<BackupSession>(coupling_, std::move(job), *this);
}

// PLAY ends the dialog through done() and not through reject(), so the session is closed here too,
// while the members its callbacks use still exist.
BackupProgressDialog::~BackupProgressDialog() { session_->close(); }

QString BackupProgressDialog::statusText() const { return status_->text(); }

void BackupProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    session_->open();
}

// The session is closed before the device is asked to cancel. close() has to bear repeated calls:
// a second press after a refused cancel runs it again, and so does the destructor. On that second
// press cancelTold_ skips the request, so the box closes.
void BackupProgressDialog::reject()
{
    session_->close();
    if (cancelRequest_ && !cancelTold_) {
        const core::RequestResult result = cancelRequest_();
        // The device may go on with a backup whose cancel it refused or never
        // answered: the operator reads that before the box closes. Once the
        // download ended there is nothing left to cancel.
        if (!result.taken() && !ended_) {
            cancelTold_ = true;
            status_->setText(resourceText(result.commandMessage()));
            cancel_->setText(QStringLiteral("Exit"));
            adjustSize();
            return;
        }
    }
    QDialog::reject();
}

// Both run on the download thread: hand the call to the window's thread. A call
// still queued when the dialog is gone is dropped with it.
void BackupProgressDialog::backupStatus(int code, int percent)
{
    QMetaObject::invokeMethod(
        this, [this, code, percent] { onStatus(code, percent); }, Qt::QueuedConnection);
}

void BackupProgressDialog::sheetProgress(int command, int value)
{
    QMetaObject::invokeMethod(
        this,
        [this, command, value] {
            // Read on the window's thread, where start() also sets it, so it needs no lock.
            if (sheetProgress_)
                sheetProgress_(command, value);
        },
        Qt::QueuedConnection);
}

void BackupProgressDialog::backupFailed(const std::string& text)
{
    // The text is copied before the call is queued, because the reference may be gone when it
    // runs. Queued calls from one thread arrive in order, so a text reported before its status is
    // in failure_ when onStatus looks.
    QMetaObject::invokeMethod(
        this, [this, message = qs(text)] { failure_ = message; }, Qt::QueuedConnection);
}

// A progress code sets the bar and returns. The other codes count as the end of the download;
// ended_ then keeps reject() from holding the box open over a refused cancel.
void BackupProgressDialog::onStatus(int code, int percent)
{
    if (cancelTold_)
        return; // the box says what became of the cancel until it closes
    if (code == kBackupProgress) {
        bar_->setValue(percent);
        return;
    }
    ended_ = true;
    // The told text is used for these two codes alone, and only if one came: kBackupReceiveFailed
    // with an empty failure_ shows the standard text for the code.
    const bool told = (code == kBackupFileError || code == kBackupReceiveFailed) && !failure_.isEmpty();
    status_->setText(told ? failure_ : qs(backupStatusText(code)));
    adjustSize();
    // PLAY is held back while a player is attached and not detached. With attached and detached
    // both true, or attached false, it is offered.
    if (code == kBackupSuccess && !(coupling_.attached && !coupling_.detached)) {
        play_->show();
        play_->setEnabled(true);
    }
    cancel_->setText(QStringLiteral("Exit"));
}

// ---- DownloadFilePage

DownloadFilePage::DownloadFilePage(const PageContext& context, core::AppKernel& kernel, PlayerCoupling& coupling,
                                   QWidget* parent)
    : ConfigPage(context, parent), kernel_(kernel), model_(kernel.m_Settings), coupling_(coupling)
{
    auto* body = new QWidget(this);
    fillAbove(body);
    disk_ = new QComboBox(body);
    date_ = new QDateEdit(QDate::currentDate(), body);
    date_->setDisplayFormat(QStringLiteral("yyyy / MM / dd"));
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(QTime(0, 0), body);
    time_->setDisplayFormat(QStringLiteral("HH : mm : ss"));
    size_ = new QSpinBox(body);
    size_->setRange(0, 500);
    size_->setValue(5);
    size_->setSuffix(QStringLiteral(" MB"));
    channel_ = new QSpinBox(body);
    channel_->setRange(0, 99);
    channel_->setValue(1);
    file_ = new QLineEdit(body);
    file_->setReadOnly(true);
    file_->setMinimumWidth(360);
    auto* folder = new QPushButton(QStringLiteral("File Path :"), body);
    dynamic_ = new QCheckBox(QStringLiteral("Dynamic Download"), body);
    auto* start = new QPushButton(QStringLiteral("Start"), body);

    auto* when = new QHBoxLayout;
    when->addWidget(date_);
    when->addWidget(time_);
    when->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Start Time :"), when);
    form->addRow(QStringLiteral("HDD Num :"), disk_);
    form->addRow(QStringLiteral("Channel :"), channel_);
    form->addRow(QStringLiteral("Backup Size :"), size_);
    auto* path = new QHBoxLayout;
    path->addWidget(folder);
    path->addWidget(file_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(dynamic_);
    bottom->addStretch();
    bottom->addWidget(start);
    auto* layout = new QVBoxLayout(body);
    layout->addLayout(form);
    layout->addLayout(path);
    layout->addLayout(bottom);
    layout->addStretch();

    // The file name is built from the channel, so a new number needs a new name.
    connect(channel_, &QSpinBox::valueChanged, this, [this] { refreshFileName(); });
    connect(folder, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(dynamic_, &QCheckBox::toggled, this, [this](bool on) { model_.setDynamicDownload(on); });
    connect(start, &QPushButton::clicked, this, [this] { this->start(); });
}

QString DownloadFilePage::fileName() const { return file_->text(); }

void DownloadFilePage::refreshFileName() { file_->setText(qs(model_.fileName(uint32_t(channel_->value())))); }

// The model and the file name are set up before the disks are asked for, so both are there even if
// the request fails. initialised_ is set in either case, so showEvent does not ask again.
void DownloadFilePage::initialise()
{
    initialised_ = true;
    model_.initialise();
    refreshFileName();
    const std::string cookie = core::CurrentCookie();
    const auto bitmap = controls::runOffUiThread([&] { return requestDiskBitmap(cookie); });
    if (!bitmap) {
        disksUnread_ = true; // the disk list stays empty, the controls keep their first values
        diskListMissing_ = true;
        return;
    }
    model_.setDiskBitmap(*bitmap);
    disk_->clear();
    for (const auto& d : model_.disks())
        disk_->addItem(qs(d.name));
    disk_->setEnabled(disk_->count() > 0);
    // Without the blocker setChecked would emit toggled, and the value just read from the model
    // would be written back to it.
    const QSignalBlocker block(dynamic_);
    dynamic_->setChecked(model_.dynamicDownload());
}

void DownloadFilePage::activated()
{
    if (!disksUnread_)
        return;
    // diskListMissing_ stays set, so start() still knows why the list is empty.
    disksUnread_ = false;
    tell(core::IDS_GET_CONFIG_FAILED);
}

void DownloadFilePage::applySettings() { model_.applySettings(); }

void DownloadFilePage::showEvent(QShowEvent* event)
{
    ConfigPage::showEvent(event);
    // The disk list has to be filled before a handed-over request is taken: with an empty box its
    // disk index would fail the range check and be ignored.
    if (!initialised_)
        initialise();
    takePendingRequest();
}

void DownloadFilePage::takePendingRequest()
{
    const PendingBackupRequest r = takePendingBackupRequest();
    if (!r.flag)
        return;
    // Channel 0 leaves the channel as it is, and a disk index past the end of the list leaves the
    // selection.
    if (r.channel)
        channel_->setValue(r.channel);
    if (r.diskIndex < disk_->count())
        disk_->setCurrentIndex(r.diskIndex);
    // The year of the request counts from 2000: 24 gives 2024.
    date_->setDate(QDate(2000 + r.year, r.month, r.day));
    time_->setTime(QTime(r.hour, r.minute, r.second));
}

void DownloadFilePage::chooseFolder()
{
    // A cancelled chooser gives no value, which becomes an empty string and changes nothing.
    const QString chosen = controls::RunFolderChooser(this, qs(model_.folder())).value_or(QString());
    if (chosen.isEmpty())
        return;
    model_.chooseFolder(chosen.toStdString());
    refreshFileName();
}

void DownloadFilePage::start()
{
    // Without the device's disk list there is no disk to back up from: that the list
    // could not be read is said, not that the recorder holds no record.
    if (diskListMissing_ && disk_->count() == 0) {
        showMessage(this, core::IDS_GET_CONFIG_FAILED);
        return;
    }
    NetworkBackupModel::StartChoice choice;
    choice.sizeMb = size_->value();
    choice.shownName = file_->text().toStdString();
    // -1 tells the model that the box is empty, which index 0 could not, as that is the first
    // disk.
    choice.diskIndex = disk_->count() ? disk_->currentIndex() : -1;
    choice.channel = uint32_t(channel_->value());
    const QDate d = date_->date();
    const QTime t = time_->time();
    choice.when = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
    // The result is a message number, a finished text or the job. The first two are shown and end
    // the start, so the job is taken out only after both are ruled out.
    auto prepared = model_.prepareStart(choice, core::CurrentCookie(), core::HostHeaderText());
    if (const uint32_t* message = std::get_if<uint32_t>(&prepared)) {
        showMessage(this, *message);
        return;
    }
    if (const std::string* text = std::get_if<std::string>(&prepared)) {
        showMessage(this, qs(*text));
        return;
    }
    BackupJob job = std::get<BackupJob>(std::move(prepared));
    // The job's file name may differ from the one shown so far, so the field follows the job.
    file_->setText(qs(job.fileName));

    // Starting the player waits up to 10 s for its window: off the window's thread,
    // which lowers the main window itself once the player runs.
    const std::string program = model_.playerProgram();
    const bool dynamicDownload = dynamic_->isChecked();
    const std::string target = job.fileName;
    const auto message = controls::runOffUiThread(
        [&] { return preparePlayerForDownload(coupling_, dynamicDownload, program, target, {}); });
    if (dynamicDownload && coupling_.processId && lowerMainWindow_)
        lowerMainWindow_();
    // Trouble with the player is shown but does not stop the backup: the download still starts
    // below.
    if (message)
        showMessage(this, *message);

    playedFile_ = job.fileName;
    // Whether the device takes a cancel is settled before the download from its product ID and
    // firmware. The lambda copies the job's cookie, so the cancel goes out under the same login.
    // Where no cancel exists, Taken() lets reject() close the box without a warning.
    const bool sendsCancel = NetworkBackupModel::sendsCancel(kernel_.str_ProductID.get(), kernel_.str_FWVersion.get());
    auto cancel = [sendsCancel, cookie = job.cookie] {
        if (!sendsCancel)
            return core::RequestResult::Taken(); // the device has no cancel: closing the connection ends it
        return controls::runOffUiThread([&] { return sendCancelNetworkBackup(cookie); });
    };
    BackupProgressDialog dialog(coupling_, job, cancel, this);
    dialog.setSheetProgress(sheetProgress_);
    if (dialog.exec() == BackupProgressDialog::kPlayResult) {
        if (lowerMainWindow_)
            lowerMainWindow_();
        // After a second the kernel-message thread starts the player on the file.
        const std::string played = playedFile_;
        // With the page as context the timer's call is dropped if the page goes within that
        // second. The name is a copy, so a later start cannot change it.
        QTimer::singleShot(1000, this, [this, played] { core::PostStartPlayer(kernel_, played); });
    }
    // The download may have used up the name shown, so the model is asked for one again.
    refreshFileName();
}

} // namespace config::gui
