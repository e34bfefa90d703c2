#pragma once
// The copy window: copies the program's files from the program folder into another
// folder with a progress bar, then points the copy's settings at its new folder.
// The copy runs off the user-interface thread; OK is usable once it has ended. A
// copy that left files out ends short of 100% (the share of the files copied) and
// lists each of them with the reason.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace connection {

class CopyProgramDialog : public QDialog {
public:
    CopyProgramDialog(QWidget* parent, QString sourceFolder, QString destinationFolder, std::vector<std::string> files);

    bool isDone() const { return m_fDone; }
    int percent() const;
    QString percentText() const;
    QPushButton* okButton() const { return m_btnOk; }
    // "name: reason" for each file the copy left out.
    QStringList notCopied() const;

protected:
    void reject() override; // the window cannot be closed while copying

private:
    void CopyProgramFiles();
    void setPercent(int percent);

    QString m_strSourceFolder;
    QString m_strDestFolder;
    std::vector<std::string> m_files;
    QProgressBar* m_progress;
    QLabel* m_percent;
    QLabel* m_notCopiedHeading;
    QListWidget* m_notCopied;
    QPushButton* m_btnOk;
    bool m_fDone = false;
};

} // namespace connection
