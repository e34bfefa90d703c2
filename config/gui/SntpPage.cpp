/*
 * Edits a device's clock settings: either time from an SNTP server with a time zone, or a date and
 * time picked by the user. Clicks on the radio buttons go straight into the shared SntpModel
 * values, while the zone and server name are bound to them and collected by takeValues(). The sync
 * button collects the values, sends one request off the user-interface thread and then notifies
 * the sheet.
 */
#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "config/model/SntpModel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config {

namespace {

// The four radio buttons form two choices, mode and automatic, which setMode() and setAutomatic()
// keep in step by hand.
class SntpPage final : public ConfigPage {
public:
    SntpPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        // A reference into the page context's values, not a copy: the binder and the click
        // handlers work on the same record.
        auto& v = valuesOf<SntpModel>(c);
        fromServer_ = wide(new QRadioButton("Correct time from SNTP server", this));
        byUser_ = wide(new QRadioButton("Correct time by user", this));
        zone_ = row("GMT:", new QComboBox(this));
        // The items follow the order of timeZoneTable(), so the index bound to v.zone is a
        // position in that table.
        for (const auto& z : timeZoneTable())
            zone_->addItem(QString::fromUtf8(core::LoadResourceString(z.nameId).data(),
                                             int(core::LoadResourceString(z.nameId).size())));
        zone_->setMaxVisibleItems(20);
        auto* serverRow = new QWidget(this);
        auto* serverLayout = new QHBoxLayout(serverRow);
        serverLayout->setContentsMargins(0, 0, 0, 0);
        named_ = new QRadioButton(serverRow);
        server_ = new QLineEdit(serverRow);
        serverLayout->addWidget(named_);
        serverLayout->addWidget(server_);
        row("SNTP Server:", serverRow);
        automatic_ = row("", new QRadioButton("Automatic", this));
        // The pickers start at this computer's time when the page is built. They are not bound to
        // the model, and showValues() does not reset them.
        date_ = row("Date", new QDateEdit(QDate::currentDate(), this));
        date_->setDisplayFormat("yyyy / MM / dd");
        time_ = row("Time", new QTimeEdit(QTime::currentTime(), this));
        time_->setDisplayFormat("HH : mm : ss");
        auto* sync = row("", new QPushButton("Sync Time", this));
        sync->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

        // The three radio pairs are independent groups.
        for (auto* r : {fromServer_, byUser_, named_, automatic_})
            r->setAutoExclusive(false);
        binder_.text(server_, v.server, 27);
        binder_.index(zone_, v.zone);
        connect(fromServer_, &QRadioButton::clicked, this, [this] { setMode(1); });
        connect(byUser_, &QRadioButton::clicked, this, [this] { setMode(0); });
        connect(named_, &QRadioButton::clicked, this, [this] { setAutomatic(0); });
        connect(automatic_, &QRadioButton::clicked, this, [this] { setAutomatic(1); });
        connect(sync, &QPushButton::clicked, this, [this] { syncTime(); });
        serverRow_ = serverRow;
        showValues();
    }

    void showValues() override
    {
        ConfigPage::showValues();
        const auto& v = valuesOf<SntpModel>(context_);
        // A negative zone means none chosen, so the box is left without a selection.
        if (v.zone < 0)
            zone_->setCurrentIndex(-1);
        // Shown without storing: a mode such as 2 counts as server mode here, but stays 2 in the
        // model until the user clicks.
        setMode(v.mode != 0 ? 1 : 0, false);
        setAutomatic(v.automatic);
    }

    // The stored zone is saved before the base class collects the controls and put back when the
    // box has no selection. A zone of -1 thus survives an unedited page.
    void takeValues() override
    {
        auto& v = valuesOf<SntpModel>(context_);
        const int zone = v.zone;
        ConfigPage::takeValues();
        if (zone_->currentIndex() < 0)
            v.zone = zone;
    }

private:
    // Nonzero shows the zone, server and automatic rows, zero the date and time rows. The sync
    // button stays in both modes.
    void setMode(uint8_t mode, bool store = true)
    {
        if (store)
            valuesOf<SntpModel>(context_).mode = mode;
        fromServer_->setChecked(mode != 0);
        byUser_->setChecked(mode == 0);
        for (QWidget* w : std::initializer_list<QWidget*>{zone_, serverRow_, automatic_})
            setRowVisible(w, mode != 0);
        setRowVisible(date_, mode == 0);
        setRowVisible(time_, mode == 0);
    }

    // The server name can be edited only while automatic is 0.
    void setAutomatic(uint8_t automatic)
    {
        valuesOf<SntpModel>(context_).automatic = automatic;
        automatic_->setChecked(automatic != 0);
        named_->setChecked(automatic == 0);
        server_->setEnabled(automatic == 0);
    }

    void syncTime()
    {
        // Collect first, so that the request carries edits not yet stored in the model.
        takeValues();
        auto& v = valuesOf<SntpModel>(context_);
        const QDate d = date_->date();
        const QTime t = time_->time();
        const SntpModel::DateTime picked{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
        // Built before the server name is cleared below, so the request comes from the values as
        // collected.
        const core::CgiRequest request = SntpModel::syncTimeRequest(v, picked, core::CurrentCookie());
        if (v.mode != 0 && v.automatic != 0)
            v.server.clear();
        // The reply's body says nothing the page uses: status 200 is the device's yes.
        core::ReplyStatus status;
        const core::RequestResult result = controls::runOffUiThread([&request, &status] {
            return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                          &status, sizeof(status), nullptr, 0, nullptr, core::kRequestSeconds,
                                          core::kRequestSeconds, 0);
        });
        // A device that answered with another status than 200 refused the request;
        // only one that never answered timed out.
        if (!result.taken())
            tell(result.commandMessage());
        // The sheet brings the SNTP section in line with the page (after the request).
        context_.sheet->postSyncTime();
    }

    QRadioButton *fromServer_, *byUser_, *named_, *automatic_;
    QComboBox* zone_;
    QLineEdit* server_;
    QWidget* serverRow_;
    QDateEdit* date_;
    QTimeEdit* time_;
};

} // namespace

ConfigPage* makeSntpPage(const PageContext& context, QWidget* parent) { return new SntpPage(context, parent); }

} // namespace config
