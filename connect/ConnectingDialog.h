#pragma once
// CConnectingDialog: the small "Connect ..." wait box of the firmware-upgrade entry.
// It hands the login dialog's server, user name, password and port to the core's
// Login object, starts the connect thread, animates its text every 300 ms and ends
// with the result the thread posts back (WM_CONNECT_RESULT: 1 success, -1 failure).
//
// Enter does not end it (the exchange would still be running); Escape ends it with 2
// and stops the exchange, and a result that arrives after the box has gone is dropped.

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/Messages.h"

class QLabel;

namespace connection {

inline constexpr int IDC_CONNECTING_TEXT = 1393;
inline constexpr int kConnectingTimerMs = 300;

class CConnectingDialog : public QDialog {
public:
    struct LoginTexts {
        QString server, user, password, port;
    };
    // owner: the texts of the login dialog; showMessage: how the connect thread's
    // failure text reaches the operator, queued to messageContext's thread and
    // dropped when that object is gone by then (null: the application).
    CConnectingDialog(QWidget* parent, LoginTexts owner, std::function<void(const QString&)> showMessage,
                      QObject* messageContext = nullptr);
    ~CConnectingDialog() override;

    QString m_strText;
    int m_nAnimStep = 0;

    // The text for an animation step: "Connect <server>" and one to four dots.
    static QString AnimationText(const QString& server, int step);

    QString shownText() const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    bool OnInitDialog();

    LoginTexts m_login;
    std::function<void(const QString&)> m_showMessage;
    QPointer<QObject> m_messageContext;
    std::shared_ptr<std::atomic<bool>> m_discardMessages = std::make_shared<std::atomic<bool>>(false);
    platform::WindowHandle m_hWnd = 0;
    int m_timerId = 0;
    bool m_fInitDone = false;
    bool m_fResult = false;
    QLabel* m_label = nullptr;
};

} // namespace connection
