#pragma once
// The search dialog: finds the devices of the local network segment (one datagram
// broadcast, every answer a new top row), shows the selected device's network
// settings, changes them ("QM_SET_IP") or resets the device ("QM_RESET") after the
// credentials were confirmed, and hands the chosen device back to the login window.
//
// The search runs on its own thread; it reaches the dialog only through queued
// calls, and the list and buttons stay disabled until it has ended.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "connect/model/Discovery.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace core {
class CSettingINI;
}

namespace connection {

inline constexpr int IDC_SEARCH_LIST = 1093;
inline constexpr int IDC_SEARCH_AGAIN = 1094;
inline constexpr int IDC_SEARCH_APPLY = 1095;
inline constexpr int IDC_SEARCH_RESET = 1101;
inline constexpr int IDC_SEARCH_MAC = 1041;
inline constexpr int IDC_SEARCH_ADDRESS = 1096;
inline constexpr int IDC_SEARCH_PORT = 1097;
inline constexpr int IDC_SEARCH_MASK = 1098;
inline constexpr int IDC_SEARCH_GATEWAY = 1099;
inline constexpr int IDC_SEARCH_DNS = 1100;

// The small credentials box of set-IP and reset.
class ConfirmAuthorityDialog : public QDialog {
public:
    explicit ConfirmAuthorityDialog(QWidget* parent = nullptr);
    QString m_strUserName;
    QString m_strPassword;
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }

protected:
    void accept() override;

private:
    QLineEdit* m_user;
    QLineEdit* m_password;
};

class SearchDialog : public QDialog {
public:
    // One answer of the search, in arrival order; key = arrival number from 0.
    struct SearchDeviceNode {
        QString mac;
        QString address;
        uint32_t port = 0;
        QString gateway;
        QString dns;
        QString mask;
        uint8_t type = discovery::kTypeVideoServer;
        int key = 0;
    };

    // The search starts as soon as the dialog is shown. settings: the last login's
    // device, which the list marks.
    explicit SearchDialog(const core::CSettingINI& settings, QWidget* parent = nullptr,
                          discovery::Endpoints endpoints = discovery::endpoints());
    ~SearchDialog() override;

    // The device handed back to the login window (valid when m_fChosen is set).
    bool m_fChosen = false;
    QString m_strChosenAddress;
    QString m_strChosenMac;
    uint32_t m_nChosenPort = 80;

    // The edit values (read from the edits by OK, APPLY and a selection).
    QString m_strMac, m_strAddress, m_strMask, m_strGateway, m_strDns;
    uint32_t m_nPort = 0;
    QString m_strAuthUser, m_strAuthPassword;

    // Hooks; tests replace them. showMessage: a modal box by default.
    // confirmAuthority: runs ConfirmAuthorityDialog; false when it was not confirmed.
    std::function<void(const QString&)> showMessage;
    std::function<bool(QString& user, QString& password)> confirmAuthority;

    void OnSearchAgain();
    void OnApplyNetwork();
    void OnResetDefault();
    void OnOK();
    void selectRow(int row);

    bool isSearching() const { return m_fSearching; }
    int resultCount() const { return int(m_results.size()); }
    int selectedKey() const { return m_nSelectedKey; }
    const std::vector<SearchDeviceNode>& results() const { return m_results; }
    QTreeWidget* list() const { return m_list; }
    QLineEdit* edit(int controlId) const;
    QPushButton* button(int controlId) const;
    // The caption texts "Search" / "Stop_Search" (string 3028).
    static QString searchWord(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    void accept() override;

private:
    const core::CSettingINI& m_settings;
    void startSearch();
    void stopSearchThread();
    void onReply(const discovery::PacketFields& reply);
    void onSearchEnded(discovery::SearchEnd end);
    void setControlsEnabled(bool enabled);
    void setEditsEnabled(bool enabled);
    void readEdits();
    void clearSelectionDetails();
    void onTimer();
    void message(const QString& text);
    void message(uint32_t stringId);
    const SearchDeviceNode* findResult(int key) const;
    bool confirm();
    discovery::NetworkRequest requestFromMembers() const;
    // The selected device when it may take new network settings; otherwise says why
    // and returns nullptr. readEditsFirst reads the edits once the selection is in range.
    const SearchDeviceNode* changeableSelection(bool readEditsFirst);
    // Builds and sends the network (or reset-to-default) request and shows its
    // outcome; nothing when the request could not be built (already said).
    std::optional<discovery::ExchangeOutcome> sendNetworkRequest(bool reset);
    void rememberChosen();

    discovery::Endpoints m_endpoints;
    platform::Thread m_hReceiveThread;
    std::unique_ptr<platform::Event> m_stopEvent;
    bool m_fSearching = false;
    bool m_fStarted = false;
    std::vector<SearchDeviceNode> m_results;
    int m_nSelectedKey = -1;
    int m_nAnimStep = 0;
    QTimer* m_timer;
    QTreeWidget* m_list;
    QLineEdit* m_editMac;
    QLineEdit* m_editAddress;
    QLineEdit* m_editPort;
    QLineEdit* m_editMask;
    QLineEdit* m_editGateway;
    QLineEdit* m_editDns;
    QPushButton* m_btnAgain;
    QPushButton* m_btnApply;
    QPushButton* m_btnReset;
    QPushButton* m_btnOk;
};

} // namespace connection
