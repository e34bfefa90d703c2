#include "connect/CopyProgramDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "connect/model/CopyProgram.h"
#include "core/TraceLog.h"
#include "guisupport/OffUiCall.h"

namespace connection {

namespace {
constexpr int kCopyDelayMs = 500;
}

CopyProgramDialog::CopyProgramDialog(QWidget* parent, QString sourceFolder, QString destinationFolder,
                                     std::vector<std::string> files)
    : QDialog(parent), m_strSourceFolder(std::move(sourceFolder)), m_strDestFolder(std::move(destinationFolder)),
      m_files(std::move(files))
{
    setWindowTitle(QStringLiteral("Copy Program"));
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->setMinimumWidth(260);
    m_percent = new QLabel(this);
    m_percent->setMinimumWidth(40);
    m_notCopiedHeading = new QLabel(QStringLiteral("These files were not copied:"), this);
    m_notCopied = new QListWidget(this);
    m_notCopiedHeading->hide();
    m_notCopied->hide();
    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setEnabled(false);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(m_progress);
    row->addWidget(m_percent);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(m_notCopiedHeading);
    layout->addWidget(m_notCopied);
    layout->addWidget(m_btnOk, 0, Qt::AlignRight);
    setPercent(0);
    QTimer::singleShot(kCopyDelayMs, this, [this] { CopyProgramFiles(); });
}

int CopyProgramDialog::percent() const { return m_progress->value(); }
QString CopyProgramDialog::percentText() const { return m_percent->text(); }

QStringList CopyProgramDialog::notCopied() const
{
    QStringList lines;
    for (int i = 0; i < m_notCopied->count(); ++i)
        lines << m_notCopied->item(i)->text();
    return lines;
}

void CopyProgramDialog::setPercent(int percent)
{
    m_progress->setValue(percent);
    m_percent->setText(QStringLiteral("%1%").arg(percent, 3));
}

void CopyProgramDialog::reject()
{
    if (m_fDone)
        QDialog::reject();
}

void CopyProgramDialog::CopyProgramFiles()
{
    const std::string source = m_strSourceFolder.toStdString();
    const std::string destination = m_strDestFolder.toStdString();
    // The copy's steps reach the window only while it is attached: a copy that the
    // program's quit leaves running (a disk that holds a write) outlives the window.
    struct Window {
        std::mutex mutex;
        CopyProgramDialog* dialog; // null once detached
    };
    const auto window = std::make_shared<Window>();
    window->dialog = this;
    const auto showPercent = [window](int percent) {
        std::lock_guard lock(window->mutex);
        if (CopyProgramDialog* dialog = window->dialog)
            QMetaObject::invokeMethod(
                dialog,
                [dialog, percent] {
                    // A step that arrives after the end does not overwrite what the end showed.
                    if (!dialog->m_fDone)
                        dialog->setPercent(percent);
                },
                Qt::QueuedConnection);
    };
    // The program's quit stops the copy at its next block: the window then closes
    // with the program instead of holding it up until the last file is copied. A
    // block that the disk holds is waited for no longer than the quit's wait; the copy
    // uses only what it holds itself.
    const std::optional<CopyOutcome> outcome =
        controls::runOffUiThreadUntilQuit([source, destination, files = m_files, showPercent] {
            return connection::CopyProgramFiles(source, destination, files, showPercent,
                                                [] { return controls::offUiCallsQuit(); });
        });
    {
        std::lock_guard lock(window->mutex);
        window->dialog = nullptr;
    }
    if (!outcome)
        core::TraceLogWrite("Copy of the program to " + destination + " not finished: the program was closing");
    if (outcome && outcome->result == CopyResult::SameFolder)
        m_percent->setText(QStringLiteral("The program cannot be copied into its own folder."));
    if (outcome && outcome->result == CopyResult::Done) {
        // What was left out is told, and the bar does not claim the whole program.
        const size_t count = std::max(m_files.size(), outcome->skipped.size());
        setPercent(count == 0 ? 100 : int((count - outcome->skipped.size()) * 100 / count));
        for (const SkippedFile& file : outcome->skipped)
            m_notCopied->addItem(QString::fromStdString(file.name + ": " + file.reason));
        m_notCopiedHeading->setVisible(!outcome->skipped.empty());
        m_notCopied->setVisible(!outcome->skipped.empty());
    }
    m_fDone = true;
    m_btnOk->setEnabled(true);
}

} // namespace connection
