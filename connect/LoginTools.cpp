// The login window's tool buttons: the address book, the device search, the
// playback program and the copy of the program.

#include "connect/LoginDialog.h"

#include <QLineEdit>

#include "connect/AddressBookDialog.h"
#include "connect/CopyProgramDialog.h"
#include "connect/SearchDialog.h"
#include "connect/StringText.h"
#include "connect/model/CopyProgram.h"
#include "connect/model/PlayerLaunch.h"
#include "controls/DlgGetPath.h"
#include "core/AppKernel.h"
#include "core/KernelThreads.h"
#include "core/StringTable.h"
#include "platform/Paths.h"

namespace connection {

void LoginDialog::OnAddressButton()
{
    CAddressBookDialog book;
    if (book.exec() == kAddressBookSelected) {
        // The entry's comment is not used.
        m_strUserName = book.m_strUserName;
        m_strServer = book.m_strAddress;
        m_strPort = QString::number(book.m_iMajorPort);
        DoDataExchange(true);
    } // a book that cannot be read has said so itself
}

void LoginDialog::OnSearchButton()
{
    SearchDialog search(m_kernel.m_Settings, this);
    search.exec();
    if (search.m_fChosen) {
        m_strPort = QString::number(search.m_nPort);
        m_strServer = search.m_strChosenAddress;
        m_kernel.m_Settings.m_wWebPort = uint16_t(search.m_nPort);
        m_kernel.m_Settings.m_strServerName.set(m_strServer.toStdString());
    }
    // The edits are refilled from the texts in every case.
    DoDataExchange(true);
}

void LoginDialog::OnPlayerButton()
{
    const std::string folder = m_kernel.m_Settings.m_strRecordPath.get();
    const LaunchCommand command = BuildPlayerCommand(platform::programFolder(), FindNewestRecording(folder));
    if (core::LaunchPlaybackProgram(command.program, command.arguments) == 0)
        message(stringText(core::IDS_PLAYER_PROGRAM_FAILED));
}

void LoginDialog::OnCopyProgramButton()
{
    controls::CDlgGetPath chooser(this);
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    chooser.SetFolderPath(home);
    chooser.openAt(home + QLatin1Char('/'));
    if (chooser.exec() != QDialog::Accepted)
        return;
    const std::string source = platform::programFolder();
    QString destination = chooser.GetFolderPath();
    if (!destination.endsWith(QLatin1Char('/')))
        destination += QLatin1Char('/');
    if (IsSameFolder(source, destination.toStdString())) {
        // Copying a file onto itself would truncate it.
        message(QStringLiteral("The program cannot be copied into its own folder."));
        return;
    }
    platform::createDirectory(destination.toStdString() + "BMP");
    CopyProgramDialog copy(this, QString::fromStdString(source), destination, CopyFileList(RunningProgramName()));
    copy.exec();
}

} // namespace connection
