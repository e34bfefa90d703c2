// The sheet's pages over the recorder, camera, detection, alarm, account,
// online-user, peripheral, timer, date and record-setting views: each hosts its
// view in a ConfigPage and moves the view's values to and from the page's model.

#include <QBoxLayout>

#include <type_traits>

#include "config/gui/AccountPage.h"
#include "config/gui/AlarmPage.h"
#include "config/gui/CameraPage.h"
#include "config/gui/ConfigSheet.h"
#include "config/gui/DetectionPage.h"
#include "config/gui/DevicePage.h"
#include "config/gui/DvrDatePage.h"
#include "config/gui/OnlineUsersPage.h"
#include "config/gui/Pages.h"
#include "config/gui/PeripheralPage.h"
#include "config/gui/RecordSettingPage.h"
#include "config/gui/TimerRecordPage.h"
#include "config/model/RecorderPageModels.h"
#include "guisupport/OffUiCall.h"
#include "core/LoginReplies.h"
#include "core/SectionTransport.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"

namespace config {

namespace {

// The cast is not checked: context.model must be non-null and M must be the very model that the
// page's table row creates, or the slot is read as the wrong type.
template <class M>
PageModelSlot<M>& slotOf(const PageContext& context)
{
    return *static_cast<PageModelSlot<M>*>(context.model);
}

// The page's values become its baseline as well: values a page takes when it is
// first shown (a request's reply, a client setting) are not edits.
template <class M>
void setBaseline(const PageContext& context, const typename M::Values& values)
{
    slotOf<M>(context).baseline = values;
    slotOf<M>(context).values = values;
}

// Null when the page is built without a sheet. Callers test it and fall back to defaults such as
// an empty login name or false.
const SheetSetup* setupOf(const PageContext& context)
{
    return context.sheet != nullptr ? &context.sheet->setup() : nullptr;
}

// A ConfigPage holding one view P that shows and edits M::Values whole.
template <class M, class P>
class HostedPage : public ConfigPage {
public:
    using ConfigPage::ConfigPage;

    void showValues() override
    {
        // Copies only when the view's values() returns exactly M::Values by value. For other
        // views, such as the date page whose model also carries a read flag, this compiles to
        // nothing and the derived page overrides both methods.
        if constexpr (std::is_same_v<typename M::Values, decltype(view_->values())>)
            view_->setValues(valuesOf<M>(context_));
    }
    // Uses the same type test as showValues, so a page whose view has another type must override
    // the two together.
    void takeValues() override
    {
        if constexpr (std::is_same_v<typename M::Values, decltype(view_->values())>)
            valuesOf<M>(context_) = view_->values();
    }
    P* view() const { return view_; }

protected:
    // A confirmed edit that the page wrote into the sheet's section copy goes into
    // the program's shared copy at once; APPLY sends it.
    void keepAtOnce(const std::function<StoreResult(SectionSet&)>& write)
    {
        // Without a sheet there is no shared copy to write to, and the edit stays in the page.
        if (context_.sheet != nullptr)
            context_.sheet->writeSectionsAtOnce(write);
    }
    // The view fills the page: lists grow with it.
    void host(P* view)
    {
        // Every derived constructor has to call host once before the page is used, because
        // showValues and takeValues follow view_ without a null test.
        view_ = view;
        // rowCount is the first index past the grid's present rows, so the view goes below
        // whatever the base page laid out, across both columns.
        const int r = grid_->rowCount();
        grid_->addWidget(view, r, 0, 1, 2);
        grid_->setRowStretch(r, 1);
        // The row stretch only shares out height inside the grid. The surrounding box layout must
        // also give its first item the spare height, and this is skipped if the page's layout is
        // not a box.
        if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            box->setStretch(0, 1);
    }
    P* view_ = nullptr;
};

// The view gets the device and the model's current values when it is built; later refreshes and
// takes run through HostedPage.
class DeviceSheetPage final : public HostedPage<DeviceModel, gui::DevicePage> {
public:
    DeviceSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        host(new gui::DevicePage(c.device, valuesOf<DeviceModel>(c), this));
    }
};

// Adds two things to the hosted view: the sheet's video setup, which lets it show a channel, and a
// hook that stores a confirmed row at once.
class DetectionSheetPage final : public HostedPage<DetectionModel, gui::DetectionPage> {
public:
    DetectionSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        // Without a setup the context keeps its default members and showChannel is left unset.
        gui::DetectionContext detection;
        if (const SheetSetup* setup = setupOf(c)) {
            detection.capability80 = setup->capability80;
            detection.pal = setup->pal;
            detection.frames = setup->motionFrames;
            // The camera command and the channel request may each wait 40 s: off the
            // user-interface thread; a failed channel request shows 4064.
            if (setup->showChannel)
                detection.showChannel = [show = setup->showChannel, page = this](int channel) {
                    // A result of 0 counts as failure. The inner lambda may hold show by reference
                    // because the result is awaited here, while the outer one keeps its own copy
                    // of the function.
                    if (controls::runOffUiThread([&show, channel] { return show(channel); }) == 0)
                        showConfigMessage(page, core::IDS_SEND_COMMAND_TIMEOUT);
                };
        }
        host(new gui::DetectionPage(c.device, valuesOf<DetectionModel>(c), detection, this));
        // Set after host, since view_ is null until then. The inner lambda refers to the arguments
        // of this call, so the write has to run before the hook returns. writeRow takes the new
        // row first and the old one second, the reverse of the order here.
        view_->rowConfirmed = [this](int n, const DetectionModel::Row& before, const DetectionModel::Row& after) {
            keepAtOnce([&](SectionSet& s) { return DetectionModel::writeRow(n, after, before, s); });
        };
    }
};

// Has the same row hook as the detection page, with the camera model's own writeRow.
class CameraSheetPage final : public HostedPage<CameraModel, gui::CameraPage> {
public:
    CameraSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        host(new gui::CameraPage(c.device, valuesOf<CameraModel>(c), this));
        view_->rowConfirmed = [this](int n, const CameraModel::Row& before, const CameraModel::Row& after) {
            keepAtOnce([&](SectionSet& s) { return CameraModel::writeRow(n, after, before, s); });
        };
    }
};

class AlarmSheetPage final : public HostedPage<AlarmModel, gui::AlarmPage> {
public:
    AlarmSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        const SheetSetup* setup = setupOf(c);
        // Works on a copy so that both client settings are filled in before the model changes.
        // Each one is false when its source, the local settings or the setup, is absent.
        AlarmModel::Values values = valuesOf<AlarmModel>(c);
        values.alarmRecord = c.local != nullptr && c.local->alarmTriggerRecord != 0;
        values.autoSwitch = setup != nullptr && setup->alarmAutoSwitchVideo;
        // Values and baseline change together; writing the values alone would make the two client
        // settings look like edits by the user.
        setBaseline<AlarmModel>(c, values);
        host(new gui::AlarmPage(c.device, setup != nullptr && setup->multiChannel, values, this));
        // The hook is handed over only with a setup; otherwise the view keeps its own default.
        if (setup != nullptr)
            view_->resetAlarmState = setup->resetAlarmState;
    }
    // The two client settings go to the sheet's local settings: the alarm record
    // always, the auto switch because the page was shown.
    void takeValues() override
    {
        // Has to run first: the two settings below are read from the model, not from the view.
        HostedPage::takeValues();
        const auto& v = valuesOf<AlarmModel>(context_);
        if (context_.local != nullptr) {
            context_.local->alarmTriggerRecord = v.alarmRecord ? 1 : 0;
            context_.local->alarmAutoSwitchVideo = v.autoSwitch ? 1 : 0;
        }
    }
};

// Connects the account view to the sheet's buttons and to the local login settings, and lets the
// view decide whether the page may be left.
class AccountSheetPage final : public HostedPage<AccountModel, gui::AccountPage> {
public:
    AccountSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        const SheetSetup* setup = setupOf(c);
        host(new gui::AccountPage(valuesOf<AccountModel>(c), setup != nullptr ? setup->loginName : std::string(),
                                  this));
        // The hooks hold a bare pointer, so the sheet must outlive the view. Without a sheet they
        // stay unset.
        if (ConfigSheet* sheet = c.sheet) {
            view_->disableSheetButtons = [sheet] { sheet->disableSheetButtons(); };
            view_->enableSheetButtons = [sheet] { sheet->enableSheetButtons(); };
        }
        // Keeps the local login in step with a changed account. The pointer is captured by value
        // and tested on each call, so without local settings the change is simply not recorded
        // there.
        view_->loginChanged = [local = c.local](const std::string& name, const std::string& password) {
            if (local != nullptr) {
                local->loginName = name;
                local->loginPassword = password;
            }
        };
    }
    bool mayLeave() override { return view_->leavePage(); }
};

// Loads the user list from the sheet's sections when the page is built, and gives the view a
// refresh function that asks again.
class OnlineUsersSheetPage final : public HostedPage<OnlineUsersModel, gui::OnlineUsersPage> {
public:
    OnlineUsersSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        const SheetSetup* setup = setupOf(c);
        // Both flags are plain copies, so the first load and each later refresh interpret the
        // section in the same way.
        const bool pal = setup != nullptr && setup->pal;
        const bool multiChannel = setup != nullptr && setup->multiChannel;
        // Comes before the view is built, because the view is constructed from the model's values.
        // c.sections must not be null here.
        setBaseline<OnlineUsersModel>(c, OnlineUsersModel::load(*c.sections, c.device, pal, multiChannel));
        host(new gui::OnlineUsersPage(OnlineUsersModel::showsChannel(c.device, multiChannel),
                                      valuesOf<OnlineUsersModel>(c), this));
        view_->refresh = [this, pal, multiChannel]() -> std::optional<OnlineUsersModel::Values> {
            // The request works on a private copy: a failed refresh leaves the sheet's sections as
            // they were, and the other thread does not touch them.
            SectionSet read = *context_.sections;
            // A failure returns nothing instead of an empty list, so the view can tell it apart
            // from a reply without users.
            if (!controls::runOffUiThread([&read] { return refreshOnlineUsers(read, core::sectionTransport()); }))
                return std::nullopt;
            // Only a successful reply gets this far. The store function is optional and receives
            // the whole copy together with the id of the one section to store.
            if (const SheetSetup* s = setupOf(context_); s != nullptr && s->storeSection)
                s->storeSection(read, core::kSysCfgONLINE);
            return OnlineUsersModel::load(read, context_.device, pal, multiChannel);
        };
    }
};

// Hosts the peripheral view and passes the question of leaving on to its checked takeValues.
class PeripheralSheetPage final : public HostedPage<PeripheralModel, gui::PeripheralPage> {
public:
    PeripheralSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        host(new gui::PeripheralPage(valuesOf<PeripheralModel>(c), this));
    }
    // An ID outside 0..255 keeps the page (the range message shown); APPLY checks
    // the current page this way before any sender runs.
    bool mayLeave() override
    {
        // A throwaway copy: the check must not write to the model, which takeValues without a
        // parameter does.
        PeripheralModel::Values checked;
        return view_->takeValues(checked);
    }
};

class TimerRecordSheetPage final : public HostedPage<TimerRecordModel, gui::TimerRecordPage> {
public:
    TimerRecordSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        host(new gui::TimerRecordPage(c.device, valuesOf<TimerRecordModel>(c), this));
    }
};

// The date and record-setting pages read their values when first shown; their
// controls stay disabled on a device without them or when the read failed.
class DvrDateSheetPage final : public HostedPage<DvrDatePageModel, gui::DvrDatePage> {
public:
    // The request runs inside the constructor, so building this page takes as long as the device
    // needs to answer.
    DvrDateSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        const bool enabled = DvrDateModel::enabled(c.device);
        // A device without the setting is not asked, and the model keeps the values it had.
        if (enabled) {
            const auto send = deviceRequestSender();
            // The cookie is taken before the call leaves this thread, so the request uses the
            // login that was current when the page was opened.
            const std::string cookie = core::CurrentCookie();
            setBaseline<DvrDatePageModel>(
                c, controls::runOffUiThread([&send, &cookie] { return DvrDatePageModel::fetch(send, cookie); }));
        }
        // Bound after setBaseline so that the view is built from the fetched values. The controls
        // need both conditions: the device has the setting and the read succeeded.
        const auto& v = valuesOf<DvrDatePageModel>(c);
        host(new gui::DvrDatePage(v.date, enabled && v.read, this));
    }
    // The model's values wrap the date together with the read flag, so only the date passes
    // between model and view and the flag survives an edit.
    void showValues() override { view_->setValues(valuesOf<DvrDatePageModel>(context_).date); }
    void takeValues() override { valuesOf<DvrDatePageModel>(context_).date = view_->values(); }
};

// Follows the same course as the date page: ask, set the baseline, then build the view from the
// model.
class RecordSettingSheetPage final : public HostedPage<RecordSettingPageModel, gui::RecordSettingPage> {
public:
    RecordSettingSheetPage(const PageContext& c, QWidget* parent) : HostedPage(c, parent)
    {
        const bool enabled = RecordSettingModel::enabled(c.device);
        if (enabled) {
            const auto send = deviceRequestSender();
            const std::string cookie = core::CurrentCookie();
            // The fetched result, its read flag included, becomes both values and baseline, so a
            // failed read is not taken for an edit either.
            setBaseline<RecordSettingPageModel>(
                c, controls::runOffUiThread([&send, &cookie] { return RecordSettingPageModel::fetch(send, cookie); }));
        }
        const auto& v = valuesOf<RecordSettingPageModel>(c);
        host(new gui::RecordSettingPage(c.device.productId, v.setting, enabled && v.read, this));
    }
    // Only the setting is exchanged with the view; the read flag next to it stays as the fetch
    // left it.
    void showValues() override { view_->setValues(valuesOf<RecordSettingPageModel>(context_).setting); }
    void takeValues() override { valuesOf<RecordSettingPageModel>(context_).setting = view_->values(); }
};

} // namespace

// These functions share the signature of PagePlugin::makePage, so the table can hold their
// addresses. Each returns a new page that belongs to parent, or to the caller if parent is null.
ConfigPage* makeDevicePage(const PageContext& c, QWidget* parent) { return new DeviceSheetPage(c, parent); }
ConfigPage* makeDetectionPage(const PageContext& c, QWidget* parent) { return new DetectionSheetPage(c, parent); }
ConfigPage* makeCameraPage(const PageContext& c, QWidget* parent) { return new CameraSheetPage(c, parent); }
ConfigPage* makeAlarmPage(const PageContext& c, QWidget* parent) { return new AlarmSheetPage(c, parent); }
ConfigPage* makeAccountPage(const PageContext& c, QWidget* parent) { return new AccountSheetPage(c, parent); }
ConfigPage* makeOnlineUsersPage(const PageContext& c, QWidget* parent) { return new OnlineUsersSheetPage(c, parent); }
ConfigPage* makePeripheralPage(const PageContext& c, QWidget* parent) { return new PeripheralSheetPage(c, parent); }
ConfigPage* makeTimerRecordPage(const PageContext& c, QWidget* parent) { return new TimerRecordSheetPage(c, parent); }
ConfigPage* makeDvrDatePage(const PageContext& c, QWidget* parent) { return new DvrDateSheetPage(c, parent); }
ConfigPage* makeRecordSettingPage(const PageContext& c, QWidget* parent)
{
    return new RecordSettingSheetPage(c, parent);
}

} // namespace config
