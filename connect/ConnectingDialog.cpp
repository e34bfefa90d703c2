#include "connect/ConnectingDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "core/ConnectThread.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"

namespace connection {

namespace {

QString connectWord()
{
    const std::string_view words = core::LoadResourceString(core::IDS_CONNECT_WORDS);
    const QString text = QString::fromUtf8(words.data(), qsizetype(words.size()));
    const QStringList list = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return list.isEmpty() ? QString() : list.front();
}

} // namespace

CConnectingDialog::CConnectingDialog(QWidget* parent, LoginTexts owner, std::function<void(const QString&)> showMessage,
                                     QObject* messageContext)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_login(std::move(owner)),
      m_showMessage(std::move(showMessage)),
      m_messageContext(messageContext ? messageContext : QApplication::instance())
{
    setObjectName(QStringLiteral("CConnectingDialog"));
    setModal(true);
    m_hWnd = platform::registerWindow(this);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("connectText"));
    // Wide enough for the longest server text with four dots, so the box never resizes.
    m_label->setMinimumWidth(260);
    QFont font = m_label->font();
    font.setPointSizeF(font.pointSizeF() * 1.1);
    m_label->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->addWidget(m_label);
    setStyleSheet(QStringLiteral("QDialog#CConnectingDialog { border: 1px solid #3d7ad6; border-radius: 4px;"
                                 " background: #f4f7fb; } QLabel { color: #10243e; }"));
    m_strText = QStringLiteral("Connect ...");
}

CConnectingDialog::~CConnectingDialog()
{
    // A result posted after this point is refused by the handle registry.
    platform::unregisterWindow(m_hWnd);
}

QString CConnectingDialog::AnimationText(const QString& server, int step)
{
    static const char* const dots[4] = {".", "..", "...", "...."};
    return QStringLiteral("%1 %2 %3").arg(connectWord(), server, QLatin1String(dots[step % 4]));
}

QString CConnectingDialog::shownText() const { return m_label->text(); }

void CConnectingDialog::showEvent(QShowEvent* e)
{
    if (!m_fInitDone) {
        m_fInitDone = true;
        OnInitDialog();
        // No parent: centre on the window that opened the box (the login window).
        if (QWidget* opener = QApplication::activeWindow(); opener && opener != this) {
            adjustSize();
            move(opener->frameGeometry().center() - rect().center());
        }
    }
    QDialog::showEvent(e);
}

bool CConnectingDialog::OnInitDialog()
{
    core::CreateLoginObject();
    core::Login& login = *core::g_pLogin;
    login.m_pOwner = m_hWnd;
    login.m_strUser = m_login.user.toStdString();
    login.m_strPassword = m_login.password.toStdString();
    login.m_strServer = m_login.server.toStdString();
    login.m_strPort = m_login.port.toStdString();
    // The thread's failure text goes to the GUI thread; it may come after this box ended.
    auto show = m_showMessage;
    QPointer<QObject> context = m_messageContext;
    auto discard = m_discardMessages;
    login.m_showMessage = [show, context, discard](const std::string& text) {
        if (!show)
            return;
        // Both are tested on the GUI thread, where the context would be destroyed
        // and the box ended.
        QMetaObject::invokeMethod(
            QApplication::instance(),
            [show, context, discard, text] {
                if (context && !discard->load())
                    show(QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    };
    m_timerId = startTimer(kConnectingTimerMs);
    if (!login.CreateThread()) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    m_label->setText(m_strText);
    return true;
}

void CConnectingDialog::timerEvent(QTimerEvent* e)
{
    QDialog::timerEvent(e);
    if (e->timerId() == m_timerId) {
        m_strText = AnimationText(m_login.server, m_nAnimStep);
        ++m_nAnimStep;
    }
    m_label->setText(m_strText);
}

bool CConnectingDialog::event(QEvent* e)
{
    if (e->type() == platform::AppMessageEvent::eventType()) {
        auto* m = static_cast<platform::AppMessageEvent*>(e);
        if (m->message() == core::WM_CONNECT_RESULT && !m_fResult && isVisible()) {
            m_fResult = true;
            if (m_timerId)
                killTimer(m_timerId);
            m_timerId = 0;
            QDialog::done(static_cast<int>(m->lParam()));
        }
        return true;
    }
    return QDialog::event(e);
}

void CConnectingDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept(); // the exchange decides the result, not the key
        return;
    }
    QDialog::keyPressEvent(e); // Escape: reject (2)
}

void CConnectingDialog::done(int result)
{
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = 0;
    if (!m_fResult) {
        // Ended before the exchange answered: stop it; its late result and the
        // failure text of the stopped exchange are dropped.
        m_fResult = true;
        m_discardMessages->store(true);
        if (core::g_pLogin)
            core::g_pLogin->CloseThread();
    }
    QDialog::done(result);
}

} // namespace connection
