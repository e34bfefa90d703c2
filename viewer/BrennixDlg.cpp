#include "viewer/BrennixDlg.h"
#include "viewer/CameraControlPanel.h"
#include "viewer/model/CameraControlState.h"
#include "viewer/model/PanelCommands.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "controls/MessageBox.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/ReLogin.h"
#include "core/StartupSections.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "platform/Messages.h"
#include "viewer/MainCommands.h"
#include "viewer/model/DisplayLayout.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelTable.h"
#include "viewer/model/ViewerTexts.h"

namespace viewer {

namespace {

constexpr const char* kTitlePrefix = "Corvexa : ";
constexpr const char* kStartText = "Start to get image!!";
// The pause between the window's last release step and its destruction.
constexpr uint32_t kDestroyPauseMs = 100;

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

QString resourceText(uint32_t id) { return qs(core::LoadResourceString(id)); }

std::pair<std::string, std::string> splitResource(uint32_t id)
{
    char first[core::kSplitTextSize], second[core::kSplitTextSize];
    core::SplitResourceString(id, first, second);
    return {first, second};
}

QImage loadSkin(std::string_view path)
{
    QImage image = controls::loadSkinImage(std::string(path));
    if (!image.isNull() && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

CBrennixDlg::CBrennixDlg(core::AppKernel& kernel, PainterSources sources, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), k_(kernel), m_channelBar(kernel)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFont(QFont(QStringLiteral("Arial")));
    m_painter = std::make_unique<FramePainter>(kernel, *this, std::move(sources));
    k_.LayoutMode = 0;
    // The template size until the set-up sizes the window.
    resize(320, 240);
    registerOwnCommands();
    registerMainCommands(*this);
}

void CBrennixDlg::registerOwnCommands()
{
    CommandTable& t = m_commands;
    t.addCommand(kIdTitleMinimize, [this](int) { OnTitleMinimize(); });
    t.addCommand(kIdTitleFullScreen, [this](int) { OnTitleFullScreen(); });
    t.addCommand(kIdTitleClose, [this](int) { OnTitleClose(); });
    t.addCommand(kIdTitleAppInfo, [](int) {});
    t.addCommand(kIdFoldOut, [this](int) { OnCameraToolButton(); });
    t.addCommand(kIdFoldIn, [this](int) { OnCameraToolButtonDown(); });
    t.addCommand(kIdFitScreen, [this](int) { OnFitScreen(); });
    // 1001 and the dialog's cancel (1198) do nothing.
    t.addCommand(1001, [](int) {});
    t.addCommand(1198, [](int) {});
    m_channelBar.registerCommands(t);

    t.addMessage(core::WM_SHOW_MESSAGE_BOX, [this](uint32_t, uintptr_t w, intptr_t) { OnShowMessageBox(uint32_t(w)); });
    t.addMessage(core::WM_LIFETIME_CLOSE, [this](uint32_t, uintptr_t, intptr_t) { OnLifetimeClose(); });
    t.addMessage(core::WM_INFO_REFRESH, [this](uint32_t, uintptr_t, intptr_t) { OnInfoRefresh(); });
    t.addMessage(core::WM_SHOW_STATUS, [this](uint32_t, uintptr_t w, intptr_t l) { OnShowStatus(w, l); });
    // Messages nothing posts that have no effect.
    for (uint32_t m : {core::WM_USER_5, core::WM_USER_8, core::WM_BUILD_PTZ_RECORD})
        t.addMessage(m, [](uint32_t, uintptr_t, intptr_t) {});
}

CBrennixDlg::~CBrennixDlg()
{
    if (m_handle != 0) {
        platform::unregisterWindow(m_handle);
        if (k_.h_MainDialogHandle.load() == m_handle)
            k_.h_MainDialogHandle = 0;
    }
    if (k_.lp_MainDialog.load() == this)
        k_.lp_MainDialog = nullptr;
}

// ---------------------------------------------------------------- set-up

int CBrennixDlg::OnInitDialog()
{
    // Register the window so the workers can post to it.
    m_handle = platform::registerWindow(this);
    k_.h_MainDialogHandle = m_handle;
    k_.lp_MainDialog = this;
    const std::string product = k_.str_ProductID.get();
    const std::string firmware = k_.str_FWVersion.get();

    const bool knownModel = core::IsModel467Family(product) || core::IsModel412(product)
        || core::IsModel427Family(product) || core::IsModel650(product);
    // The set-up's requests run off the user-interface thread like every request: a
    // device that does not answer holds the set-up up to their time-outs, and the
    // program's quit must still end them at once.
    struct SetUpReplies {
        int info = 0;
        int mask = 0;
        core::ReplyStatus infoStatus;
        core::DeviceInfoResult result;
        core::StartupSectionOutcome patched;
    };
    const SetUpReplies replies = controls::runOffUiThread([&] {
        SetUpReplies r;
        // The capability mask and the device information ("Selected Channel" by model).
        r.mask = core::FetchCapabilityMask(k_);
        r.info = core::RunDeviceInfoExchange(core::ReplyExchange::MainDialog, &r.result, &r.infoStatus);
        // Read, patch and send back the start-up sections in order: the device name
        // from SYSTEM, a 412E's ALARM video source map, a supervisor's INF model text.
        if (r.info != 0 && knownModel)
            r.patched = core::RunStartupSectionPatches(k_.m_DeviceConfig, {product, firmware, k_.w_UserLevel.load()});
        return r;
    });
    // A failed exchange ends the set-up, and so does any other model. The window then
    // stays without video or buttons: the operator is told why (not after the
    // program's quit cut the request short).
    if (replies.info == 0) {
        if (!controls::offUiCallsQuit()) {
            const uint32_t status = replies.infoStatus.httpStatus;
            const std::string reason = status != 0
                ? "The device refused its device information (\"/Getdeviceinfo.cgi\", status " + std::to_string(status)
                    + ")."
                : std::string("No device information came back (\"/Getdeviceinfo.cgi\").");
            core::TraceLogWrite(std::string(core::LoadResourceString(core::IDS_COULD_NOT_CONNECT)) + ": " + reason);
            showMessageText(resourceText(core::IDS_COULD_NOT_CONNECT) + QLatin1Char('\n')
                            + QString::fromStdString(reason));
        }
        return 0;
    }
    if (replies.result.retrState)
        m_retrState = *replies.result.retrState;
    if (!knownModel)
        return 0;
    const core::StartupSectionOutcome& patched = replies.patched;
    if (patched.deviceName)
        k_.str_DeviceName.set(*patched.deviceName);
    // What the device refused or did not answer of the set-up is told once, in one
    // box and in trace.log; the set-up goes on without it.
    std::vector<std::string> failures;
    if (replies.mask == core::kCapabilityMaskUnread)
        failures.emplace_back("read INF (the pan-tilt and other abilities)");
    failures.insert(failures.end(), patched.failures.begin(), patched.failures.end());
    if (!failures.empty() && !controls::offUiCallsQuit()) {
        std::string steps;
        for (const std::string& step : failures)
            steps += (steps.empty() ? "" : ", ") + step;
        const std::string reason = "The device refused or did not answer: " + steps + ".";
        core::TraceLogWrite(std::string(core::LoadResourceString(core::IDS_GET_CONFIG_FAILED)) + " " + reason);
        showMessageText(resourceText(core::IDS_GET_CONFIG_FAILED) + QLatin1Char('\n') + QString::fromStdString(reason));
    }

    // Pick the current camera target by model and selected channel.
    const uint8_t selected = k_.m_Settings.m_bSelectedChannel.load();
    core::PtzTargetList& targets = k_.C_ControlD;
    if (core::IsModel467Family(product))
        targets.MakeCurrent(core::kTargetMaster, core::GetMultiChannel() != 0 ? selected : 0);
    else if (core::IsModel427Family(product))
        targets.MakeCurrent(core::kTargetMaster, 0);
    else if (core::IsModel650(product)) {
        if (selected == 2)
            targets.MakeCurrent(core::kTargetMaster, 0);
    } else if (core::IsModel412(product))
        targets.MakeCurrent(core::kTargetMaster, selected == 1 ? 0 : 1);

    // Look up the row of the user level (which buttons the user may press).
    m_userLevelIndex = viewer::userLevelIndex(k_.w_UserLevel.load());

    // Choose the first layout by model, video standard and resolution setting.
    if (auto d = defaultLayout(product, k_.b_VideoMode.load(), int(k_.m_Settings.m_dwImageResolution.load()))) {
        k_.LayoutMode = d->layoutMode;
        k_.b_SizeMode = d->sizeMode;
        k_.b_PrevSizeMode = d->sizeMode;
    }

    // Size, place and shape come from the layout row; the window opens at the top left.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_rcWorkArea = screen->availableGeometry();
    const LayoutView row(k_.LayoutMode.load());
    setGeometry(row.windowCollapsed().left, row.windowCollapsed().top, row.windowCollapsed().width(),
                row.windowCollapsed().height());
    setMask(roundedRegion(row.windowCollapsed().width(), row.windowCollapsed().height(), 20));

    // Load the skin pictures and set the title.
    LoadSkinBitmaps();
    setWindowTitle(QString::fromUtf8(kTitlePrefix) + QString::fromStdString(k_.m_Settings.m_strServerName.get()));

    // The window's own tool-tip (tool-tips cannot fail to be made here).
    setToolTip(QString::fromUtf8(kTitlePrefix) + QString::fromStdString(k_.str_ProgramVersion.get()));

    // The channel bar: a change of channel redraws its pictures and moves the items.
    m_channelBar.showMessage = [this](uint32_t id) { showMessageId(id); };
    m_channelBar.onCurrentChannelChanged = [this](uint8_t channel) {
        QMetaObject::invokeMethod(
            this,
            [this, channel] {
                m_channelBar.showChannelImages(channel);
                ChangeItemPositionForDeviceModified();
            },
            Qt::QueuedConnection);
    };
    m_channelBar.CreateButtons(this, [this](int id) { onCommand(id); });

    // The three title-bar buttons (8200-8202).
    for (int i = 0; i < 3; ++i) {
        const LayoutButton b = row.titleButton(i);
        makeButton(kTitleBarIds[size_t(i)], QRect(b.x, b.y, b.width, b.height), true,
                   resourceText(uint32_t(kTitleBarIds[size_t(i)])));
    }

    // The 68 panel buttons of the current class, made hidden.
    const int cls = currentClass();
    const int slot = panelSkinSlot(k_.LayoutMode.load());
    for (int e = 0; e < kPanelEntryCount; ++e) {
        const PanelButton& pb = viewer::panelButton(cls, e);
        const PanelRect& r = pb.rects[size_t(slot)];
        QString tip;
        if (pb.flags & (PanelTipFirst | PanelTipSecond)) {
            const auto parts = splitResource(pb.controlId);
            tip = QString::fromStdString((pb.flags & PanelTipFirst) ? parts.first : parts.second);
        } else {
            tip = resourceText(pb.tooltipId);
        }
        auto* b = new CVtxButton(this);
        b->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        b->setToolTip(tip);
        b->setProperty("controlId", int(pb.controlId));
        b->hide();
        m_panel[size_t(e)] = b;
    }

    // The power key, the main button bar, the pacing timer and the fold buttons.
    {
        const LayoutButton p = row.power();
        makeButton(kIdPower, QRect(p.x, p.y, p.width, p.height), true, resourceText(kIdPower));
    }
    m_mainBar.CreateButtons(this, product, k_.b_MultiChannel.load(), k_.LayoutMode.load(),
                            [this](int id) { onCommand(id); });
    if (startPacingTimer)
        startPacingTimer(product);
    {
        const LayoutButton o = row.foldOut();
        const LayoutButton i = row.foldIn();
        makeButton(kIdFoldOut, QRect(o.x, o.y, o.width, o.height), true, {});
        makeButton(kIdFoldIn, QRect(i.x, i.y, i.width, i.height), true, {});
    }

    // Pictures of the title bar, power key and panel; the R.E.T.R. state of the target.
    LoadTitleAndPanelBitmaps(k_.LayoutMode.load(), 1);
    if (CVtxButton* power = control(kIdPower))
        power->hide();
    if (targets.HasKrvDvrMaster())
        targets.SetRetrState(m_retrState);

    // Leave full screen off with its picture buffer sized to the work area; enable the
    // fold buttons by the target's window kind and the user's row.
    m_painter->m_bFullScreen = 0;
    m_painter->setWorkArea(m_rcWorkArea.width(), m_rcWorkArea.height());
    m_painter->m_bFullScreenPending = 0;
    for (int pos = kUserLevelFoldOut; pos <= kUserLevelFoldIn; ++pos)
        if (CVtxButton* b = control(pos == kUserLevelFoldOut ? kIdFoldOut : kIdFoldIn))
            b->setEnabled(rowEnables(pos));
    applyPanelState(PanelEvent::SetUp);

    // Place the panel and the controls.
    ChangeItemPositionForDeviceModified();
    LayoutControls();

    // The resolution and quality buttons show their settings.
    if (CVtxButton* b = m_mainBar.buttonById(kIdResolution))
        b->SetCurrentImage(int(k_.m_Settings.m_dwImageResolution.load()));
    if (CVtxButton* b = m_mainBar.buttonById(kIdQuality))
        b->SetCurrentImage(int(k_.m_Settings.m_bImageQuality.load()));

    // The first status text.
    SetStatusText(kStartText);

    // On the 427W family the slow key plays slowly.
    if (core::IsModel427Family(product))
        for (CVtxButton* b : m_panel)
            if (b && b->property("controlId").toInt() == kIdSlowPlay)
                b->setToolTip(QStringLiteral("slow play"));

    // The camera control: panel keys, PTZ selection, the 650C's image toolbar.
    installCameraControl(*this, k_);

    m_setUpDone = true;

    // Set-up done: start the stream and the lifetime count.
    core::setEvent(k_.h_StartToGetJpegImageEvent);
    core::setEvent(k_.h_LifeTimeStartEvent);
    return 1;
}

// ---------------------------------------------------------------- buttons

CVtxButton* CBrennixDlg::makeButton(int controlId, const QRect& rect, bool visible, const QString& tip)
{
    auto* b = new CVtxButton(this);
    b->setGeometry(rect);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    b->setProperty("controlId", controlId);
    QObject::connect(b, &QAbstractButton::clicked, this, [this, controlId] { onCommand(controlId); });
    b->setVisible(visible);
    m_controls[controlId] = b;
    return b;
}

CVtxButton* CBrennixDlg::control(int controlId) const
{
    if (auto it = m_controls.find(controlId); it != m_controls.end())
        return it->second;
    if (CVtxButton* b = m_mainBar.buttonById(controlId))
        return b;
    for (int j = 0; j < m_channelBar.count(); ++j)
        if (m_channelBar.entry(j)->controlId == controlId)
            return m_channelBar.button(j);
    for (CVtxButton* b : m_panel)
        if (b && b->property("controlId").toInt() == controlId)
            return b;
    return nullptr;
}

CVtxButton* CBrennixDlg::panelButton(int entry) const
{
    return entry >= 0 && entry < kPanelEntryCount ? m_panel[size_t(entry)] : nullptr;
}

void CBrennixDlg::onCommand(int controlId) { m_commands.dispatchCommand(controlId); }

// ---------------------------------------------------------------- layout

int CBrennixDlg::skinSlot() const { return viewer::skinSlot(k_.LayoutMode.load()); }

int CBrennixDlg::currentClass() const
{
    const int cls = k_.C_ControlD.GetCurrentClass();
    return cls < kDeviceClassCount ? cls : 0;
}

bool CBrennixDlg::rowEnables(int position) const { return userLevelEnables(m_userLevelIndex, position); }

bool CBrennixDlg::userMaySeeFlag(uint16_t flags) const
{
    const uint16_t level = k_.w_UserLevel.load();
    const int privilege = UserLevelTable[size_t(std::clamp(m_userLevelIndex, 0, 3))].privilege;
    if ((flags & PanelSupervisorOnly) && level != 30)
        return false;
    if ((flags & PanelHighUserOnly) && !(level == 30 || privilege == 60 || privilege == 40))
        return false;
    return true;
}

QRegion CBrennixDlg::roundedRegion(int width, int height, int ellipse)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), ellipse / 2.0, ellipse / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRect CBrennixDlg::videoRect() const
{
    const LayoutRect v = LayoutView(k_.LayoutMode.load()).video();
    return QRect(v.left, v.top, v.width(), v.height());
}

int CBrennixDlg::LoadSkinBitmaps()
{
    for (int slot : kSkinLoadOrder) {
        const SkinBitmaps& names = skinBitmaps(slot);
        SkinSlot& s = m_skin[size_t(slot)];
        s.background = loadSkin(names.background);
        if (s.background.isNull())
            return 0;
        s.backgroundEx = loadSkin(names.backgroundExpanded);
        if (s.backgroundEx.isNull())
            return 0;
        s.statusBar = loadSkin(names.statusBar);
        if (s.statusBar.isNull())
            return 0;
    }
    m_onlineUserIcon = loadSkin(kOnlineUserBitmap);
    if (m_onlineUserIcon.isNull())
        return 0;
    m_alarmIcon = loadSkin(kAlarmBitmap);
    return m_alarmIcon.isNull() ? 0 : 1;
}

int CBrennixDlg::LoadTitleAndPanelBitmaps(int mode, int all)
{
    if (!all)
        return 1;
    for (int i = 0; i < 3; ++i) {
        if (CVtxButton* b = control(kTitleBarIds[size_t(i)])) {
            std::string flat(kTitleBarBitmaps[size_t(i)]);
            std::string focus = flat.substr(0, flat.size() - 4) + "_a.bmp";
            b->LoadButtonBitmap(flat, focus, flat, VBS_HOVER);
        }
    }
    // Enabled panel entries of the current class, once.
    const int cls = currentClass();
    const bool large = k_.m_Settings.m_dwImageResolution.load() == 0;
    for (int e = 0; e < kPanelEntryCount; ++e) {
        const PanelButton& pb = viewer::panelButton(cls, e);
        CVtxButton* b = m_panel[size_t(e)];
        if (!b || !(pb.flags & PanelEnabled) || b->imagesLoaded() || pb.bitmaps == nullptr)
            continue;
        const PanelBitmapNames& n = *pb.bitmaps;
        if (pb.style == kPanelStylePush) {
            const int base = large ? 0 : 3;
            b->LoadButtonBitmap(n[size_t(base)], n[size_t(base + 1)], n[size_t(base + 1)], kPanelStylePush);
        } else {
            b->LoadButtonBitmap(2, {{n[0], n[1]}, {n[2], n[3]}}, pb.style);
        }
    }
    if (rowEnables(kUserLevelPower))
        if (CVtxButton* p = control(kIdPower))
            p->LoadButtonBitmap(std::string(kPowerBitmap), std::string(kPowerOverBitmap), std::string(kPowerDownBitmap),
                                VBS_PUSH_HOVER);
    m_mainBar.LoadBitmaps(m_userLevelIndex);
    // The fold buttons' and the panel's pictures of the mode's skin.
    LoadPanelBitmaps(viewer::skinSlot(mode));
    return 1;
}

int CBrennixDlg::LoadPanelBitmaps(int slot)
{
    const int cls = currentClass();
    const int k = slot == 4 ? 1 : slot == 5 ? 3 : std::clamp(slot, 0, 3);
    static constexpr const char* kSkinNames[4] = {"N_VGA", "N_QVGA", "P_VGA", "P_QVGA"};
    const std::string_view skin = kSkinNames[k];
    for (int e = 0; e < kPanelEntryCount; ++e) {
        const PanelButton& pb = viewer::panelButton(cls, e);
        CVtxButton* b = m_panel[size_t(e)];
        if (!b || pb.bitmaps == nullptr)
            continue;
        const bool load = (pb.flags & PanelReloadImages) || ((pb.flags & PanelEnabled) && !b->imagesLoaded());
        if (!load)
            continue;
        const PanelBitmapNames& n = *pb.bitmaps;
        if (pb.style == kPanelStylePush) {
            if (pb.flags & PanelOneImage) {
                const std::string& one = n[size_t(3 * k + 2)];
                b->LoadButtonBitmap(one, one, one, kPanelStylePush);
            } else {
                b->LoadButtonBitmap(n[size_t(3 * k)], n[size_t(3 * k + 1)], n[size_t(3 * k + 1)], kPanelStylePush);
            }
        } else {
            const bool pal = k >= 2;
            const size_t o = pal ? 6 : 0;
            b->LoadButtonBitmap(2, {{n[o], n[o + 1]}, {n[o + 2], n[o + 3]}}, pb.style);
        }
    }
    // With turbo on, the arrows and zoom/focus keys keep their turbo pictures. A
    // pressed arrow shows its flat turbo picture; zoom and focus their "_a" form.
    if (cameraControlState().turboOn.load() != 0)
        for (const PanelImage& image : TurboImages(k_.LayoutMode.load(), true))
            if (CVtxButton* b = panelButton(image.entry)) {
                const bool arrow = image.entry >= 54;
                b->LoadButtonBitmap(image.flat, image.over, arrow ? image.flat : image.over, kPanelStylePush);
            }
    if (CVtxButton* b = control(kIdFoldOut))
        b->LoadButtonBitmap(foldButtonBitmap(skin, true, false), foldButtonBitmap(skin, true, true),
                            foldButtonBitmap(skin, true, false), VBS_HOVER);
    if (CVtxButton* b = control(kIdFoldIn))
        b->LoadButtonBitmap(foldButtonBitmap(skin, false, false), foldButtonBitmap(skin, false, true),
                            foldButtonBitmap(skin, false, false), VBS_HOVER);
    return 1;
}

int CBrennixDlg::ReloadPanelLayout(int slot)
{
    LoadPanelBitmaps(slot);
    return LayoutControls();
}

void CBrennixDlg::hidePanelButtons()
{
    for (CVtxButton* b : m_panel)
        if (b)
            b->hide();
}

void CBrennixDlg::placePanelButtons(bool)
{
    const int cls = currentClass();
    const int slot = panelSkinSlot(k_.LayoutMode.load());
    for (int e = 0; e < kPanelEntryCount; ++e) {
        CVtxButton* b = m_panel[size_t(e)];
        if (!b)
            continue;
        const PanelButton& pb = viewer::panelButton(cls, e);
        if (!(pb.flags & PanelShown)) {
            b->hide();
            continue;
        }
        const PanelRect& r = pb.rects[size_t(slot)];
        b->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        b->setVisible(userMaySeeFlag(pb.flags));
        b->setEnabled((pb.flags & PanelEnabled) != 0);
    }
}

void CBrennixDlg::setWindowRect(bool expanded, int ellipse)
{
    const LayoutView row(k_.LayoutMode.load());
    const LayoutRect r = expanded ? row.windowExpanded() : row.windowCollapsed();
    // The window keeps its place and changes its size.
    resize(r.width(), r.height());
    setMask(roundedRegion(r.width(), r.height(), ellipse));
}

void CBrennixDlg::centreWindow()
{
    move((m_rcWorkArea.width() - width()) >> 1, (m_rcWorkArea.height() - height()) >> 1);
    raise();
}

void CBrennixDlg::invalidatePanelArea()
{
    const LayoutRect a = LayoutView(k_.LayoutMode.load()).panelArea();
    update(QRect(a.left, a.top, a.width(), a.height()));
}

int CBrennixDlg::LayoutControls()
{
    if (!m_setUpDone && m_controls.empty())
        return 1; // the set-up stopped before the buttons were made
    const LayoutView row(k_.LayoutMode.load());
    for (int i = 0; i < 3; ++i)
        if (CVtxButton* b = control(kTitleBarIds[size_t(i)])) {
            const LayoutButton t = row.titleButton(i);
            b->setGeometry(t.x, t.y, t.width, t.height);
        }
    m_mainBar.PlaceButtons(k_.LayoutMode.load());
    if (CVtxButton* b = control(kIdPower)) {
        const LayoutButton p = row.power();
        b->setGeometry(p.x, p.y, p.width, p.height);
    }
    if (CVtxButton* b = control(kIdFoldOut)) {
        const LayoutButton o = row.foldOut();
        b->setGeometry(o.x, o.y, o.width, o.height);
    }
    if (CVtxButton* b = control(kIdFoldIn)) {
        const LayoutButton i = row.foldIn();
        b->setGeometry(i.x, i.y, i.width, i.height);
    }
    applyPanelState(PanelEvent::Relayout);
    update();
    return 1;
}

int CBrennixDlg::ChangeItemPositionForDeviceModified()
{
    if (m_panel[0] == nullptr)
        return 1; // no panel made (early stop of the set-up)
    // Panel pictures by video standard and resolution setting.
    const uint32_t res = k_.m_Settings.m_dwImageResolution.load();
    const bool ntsc = k_.b_VideoMode.load() == 0;
    if (res <= 2)
        LoadPanelBitmaps(ntsc ? (res == 0 ? 0 : 1) : (res == 0 ? 2 : 3));

    // Tool-tips: a two-state key shows the half that matches its state.
    const int cls = currentClass();
    for (int e = 0; e < kPanelEntryCount; ++e) {
        CVtxButton* b = m_panel[size_t(e)];
        const PanelButton& pb = viewer::panelButton(cls, e);
        if (!b)
            continue;
        b->setProperty("controlId", int(pb.controlId));
        auto twoState = [&](uint32_t id, bool second) {
            const auto parts = splitResource(id);
            b->setToolTip(QString::fromStdString(second ? parts.second : parts.first));
        };
        switch (pb.controlId) {
        case kIdPtzPower: twoState(kIdPtzPower, k_.C_ControlD.IsCurrentMaster()); break;
        case kIdTurbo: // "TURBO_ON$TURBO_OFF"
            twoState(kIdTurbo, cameraControlState().turboOn.load() == 0);
            break;
        case kIdRetr: twoState(kIdRetr, k_.C_ControlD.GetRetrState() == 0); break;
        case kIdActionPreset: // "ACTION$PRESET"
            twoState(kIdActionPreset, cameraControlState().presetMode.load() != 0);
            break;
        default: b->setToolTip(resourceText(pb.tooltipId)); break;
        }
    }

    // Panel visibility and the fold buttons (multi-channel recorders have no pan-tilt
    // power key).
    applyPanelState(PanelEvent::DeviceModified);

    // Pointer mode: click-to-aim for the PTZ classes.
    uint8_t pointer = (cls == 11 || cls == 18) ? 2 : 1;
    if (pointer == 2 && core::IsModel467Family(k_.str_ProductID.get())
        && !core::FirmwareOlderThan("1035", k_.str_FWVersion.get())
        && !core::TestDeviceCapability(core::kCapabilityPtz))
        pointer = 1;
    k_.b_PointerMode = pointer;

    // Repaint the panel area.
    invalidatePanelArea();
    return 1;
}

void CBrennixDlg::OnCameraToolButton()
{
    applyPanelState(PanelEvent::FoldOut);
    update();
}

void CBrennixDlg::OnCameraToolButtonDown()
{
    applyPanelState(PanelEvent::FoldIn);
    update();
}

void CBrennixDlg::applyPanelState(PanelEvent event)
{
    PanelInputs in;
    in.event = event;
    in.compact = (DeviceClassTable[size_t(currentClass())].flags & DeviceClassCompact) != 0;
    in.expanded = m_bPanelExpanded != 0;
    in.fullScreen = fullScreen();
    in.foldOutAllowed = rowEnables(kUserLevelFoldOut);
    in.foldInAllowed = rowEnables(kUserLevelFoldIn);
    const PanelDecision d = decidePanelState(in);

    m_bPanelExpanded = d.expanded ? 1 : 0;
    if (d.enableRowControls)
        for (int pos = 0; pos < 6; ++pos)
            if (const MainButtonEntry* e = m_mainBar.entry(pos))
                m_mainBar.buttonById(e->controlId)->setEnabled(rowEnables(pos));
    if (d.windowExpanded) {
        setWindowRect(*d.windowExpanded, d.cornerEllipse);
        if (d.centre)
            centreWindow();
    }
    switch (d.keys) {
    case PanelKeys::Keep: break;
    case PanelKeys::Hide: hidePanelButtons(); break;
    case PanelKeys::Place:
    case PanelKeys::PlaceLimited:
        placePanelButtons(d.keys == PanelKeys::PlaceLimited);
        // Multi-channel recorders have no pan-tilt power key.
        if (core::GetMultiChannel() != 0)
            for (CVtxButton* b : m_panel)
                if (b && b->property("controlId").toInt() == kIdPtzPower)
                    b->hide();
        break;
    }
    if (!d.keepFoldButtons) {
        if (CVtxButton* b = control(kIdFoldOut))
            b->setVisible(d.foldOutVisible);
        if (CVtxButton* b = control(kIdFoldIn))
            b->setVisible(d.foldInVisible);
    }
}

// ---------------------------------------------------------------- full screen and title bar

void CBrennixDlg::OnTitleMinimize() { showMinimized(); }

void CBrennixDlg::OnTitleFullScreen()
{
    m_painter->m_bFullScreen = 1;
    m_painter->m_bFullScreenPending = 1;
}

void CBrennixDlg::OnTitleClose() { DestroyWindow(); }

void CBrennixDlg::OnFitScreen()
{
    if (fullScreen())
        leaveFullScreen();
    else
        OnTitleFullScreen();
}

void CBrennixDlg::enterFullScreenNow()
{
    // The painter asked for the switch; Esc may have come in between.
    if (!fullScreen())
        return;
    m_frameFullScreen = true;
    setMask(QRegion(0, 0, m_rcWorkArea.width(), m_rcWorkArea.height()));
    setGeometry(m_rcWorkArea);
    raise();
    for (int id : kTitleBarIds)
        if (CVtxButton* b = control(id))
            b->hide();
    m_channelBar.ShowButtons(true);
    m_mainBar.ShowButtons(0);
    for (int id : {kIdPower, kIdFoldOut, kIdFoldIn})
        if (CVtxButton* b = control(id))
            b->hide();
    hidePanelButtons();
}

void CBrennixDlg::leaveFullScreen()
{
    m_painter->m_bFullScreen = 0;
    m_frameFullScreen = false;
    m_frame = QImage();
    for (int id : kTitleBarIds)
        if (CVtxButton* b = control(id))
            b->show();
    m_channelBar.ShowButtons(false);
    m_mainBar.ShowButtons(1);
    applyPanelState(PanelEvent::FullScreenOff);
    update();
}

// ---------------------------------------------------------------- status line and messages

int CBrennixDlg::SetStatusText(const std::string& text)
{
    if (fullScreen())
        return 1; // dropped: nothing of the status line shows in full screen
    m_strStatus = QString::fromStdString(text);
    const LayoutRect s = LayoutView(k_.LayoutMode.load()).statusLine();
    update(QRect(s.left, s.top, s.width(), s.height()));
    // The channel box beside the status line follows the text.
    const LayoutRect a = LayoutView(k_.LayoutMode.load()).alarmBox();
    update(QRect(a.left - 40, a.top, a.width() + 80, a.height()));
    return 1;
}

void CBrennixDlg::clearSecondaryStatusTexts()
{
    {
        std::lock_guard lock(m_handedTextsMutex);
        m_handedStatus2.clear();
        m_handedAlarmInput.clear();
    }
    m_strStatus2.clear();
    m_strAlarmInput.clear();
    update();
}

void CBrennixDlg::OnInfoRefresh()
{
    if (fullScreen())
        return;
    const LayoutView row(k_.LayoutMode.load());
    const int x = row.infoBoxX(), y = row.infoBoxY();
    const bool outside = m_mouse.x() < x || m_mouse.x() > x + 120 || m_mouse.y() < y || m_mouse.y() > y + 14;
    k_.b_InfoBoxState = outside ? 1 : 0;
    update(QRect(x, y, 120, 14));
}

void CBrennixDlg::OnShowStatus(uintptr_t wParam, intptr_t lParam)
{
    switch (lParam) {
    case 0:
        SetStatusText("ESCAPED TIME:  " + TwoDigitText(int(wParam / 60)) + ":" + TwoDigitText(int(wParam % 60)));
        break;
    case 1: SetStatusText("Start login"); break;
    case 2: SetStatusText("Server is too busy!! Try later !!"); break;
    case 3: SetStatusText("Login process is failed,wait a moment !!"); break;
    case 5: m_mainBar.SetButtonImage(0x1, 0); break;
    case 6: m_mainBar.SetButtonImage(0x1, 1); break;
    case 7: SetStatusText("System relogin too many user.Wait for 40 sec!!\nApplication will try again."); break;
    case 8:
        if (!fullScreen()) {
            const LayoutRect s = LayoutView(k_.LayoutMode.load()).statusLine();
            update(QRect(s.left, s.top, s.width(), s.height()));
        }
        break;
    default: break;
    }
}

void CBrennixDlg::showMessageText(const QString& text)
{
    if (messageBoxHandler) {
        messageBoxHandler(text);
        return;
    }
    // Not modal to the worker that asked: the box opens and the event loop goes on.
    auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText); // a file name is shown as written, never read as markup
    controls::fitTitle(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void CBrennixDlg::showMessageId(uint32_t stringId) { showMessageText(resourceText(stringId)); }

void CBrennixDlg::OnShowMessageBox(uint32_t stringId) { showMessageId(stringId); }

void CBrennixDlg::OnLifetimeClose() { DestroyWindow(); }

bool CBrennixDlg::event(QEvent* e)
{
    if (e->type() == platform::AppMessageEvent::eventType()) {
        const auto* m = static_cast<platform::AppMessageEvent*>(e);
        dispatchAppMessage(m->message(), m->wParam(), m->lParam());
        return true;
    }
    return QWidget::event(e);
}

void CBrennixDlg::dispatchAppMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    m_commands.dispatchMessage(message, wParam, lParam);
}

// ---------------------------------------------------------------- painter hand-over

void CBrennixDlg::showFrame(const QImage& image, bool fullScreenFrame, bool enterFullScreen)
{
    if (m_frameSlot.offer({image, fullScreenFrame, enterFullScreen}))
        QMetaObject::invokeMethod(
            this, [this] { takeFrame(); }, Qt::QueuedConnection);
}

void CBrennixDlg::takeFrame()
{
    std::optional<FrameSlot::Frame> taken = m_frameSlot.take();
    if (!taken || taken->image.isNull() || m_destroyed)
        return;
    if (taken->enterFullScreen)
        enterFullScreenNow();
    const bool full = taken->fullScreen;
    if (full && !fullScreen())
        return; // Esc came after the picture was made for the full screen
    if (!full && m_frameFullScreen)
        return;
    m_frame = std::move(taken->image);
    m_framesPainted.fetch_add(1);
    if (full)
        update();
    else
        update(QRect(videoRect().topLeft(), m_frame.size()));
}

void CBrennixDlg::setStatusText(const std::string& text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { SetStatusText(text); }, Qt::QueuedConnection);
}

void CBrennixDlg::setSecondaryTexts(const std::string& status2, const std::string& alarmInput)
{
    {
        std::lock_guard lock(m_handedTextsMutex);
        if (status2 == m_handedStatus2 && alarmInput == m_handedAlarmInput)
            return; // nothing new for the window: no wake-up of the GUI thread a frame
        m_handedStatus2 = status2;
        m_handedAlarmInput = alarmInput;
    }
    QMetaObject::invokeMethod(
        this, [this] { takeSecondaryTexts(); }, Qt::QueuedConnection);
}

void CBrennixDlg::takeSecondaryTexts()
{
    QString s2, ai;
    {
        std::lock_guard lock(m_handedTextsMutex);
        s2 = QString::fromStdString(m_handedStatus2);
        ai = QString::fromStdString(m_handedAlarmInput);
    }
    if (s2 == m_strStatus2 && ai == m_strAlarmInput)
        return;
    m_strStatus2 = s2;
    m_strAlarmInput = ai;
    const LayoutRect s = LayoutView(k_.LayoutMode.load()).statusLine();
    const LayoutRect a = LayoutView(k_.LayoutMode.load()).alarmBox();
    update(QRect(s.left, s.top, s.width(), s.height()).united(QRect(a.left - 40, a.top, 80, a.height())));
}

// ---------------------------------------------------------------- painting

void CBrennixDlg::drawStretched(QPainter& p, const QImage& image, const QRect& target)
{
    if (image.isNull() || target.isEmpty())
        return;
    if (image.size() == target.size())
        p.drawImage(target.topLeft(), image);
    else
        p.drawImage(target, image);
}

void CBrennixDlg::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QRect video = videoRect();

    // A repaint of the picture alone: the frame and nothing else.
    if (!m_frameFullScreen && !m_frame.isNull() && QRect(video.topLeft(), m_frame.size()).contains(e->rect())) {
        p.drawImage(video.topLeft(), m_frame);
        return;
    }
    if (m_frameFullScreen) {
        if (!m_frame.isNull())
            p.drawImage(QPoint(0, 0), m_frame);
        else
            p.fillRect(rect(), Qt::black);
        return;
    }
    if (fullScreen()) {
        // Full screen asked for but no frame painted yet: the window stays as it was.
    }

    const LayoutView row(k_.LayoutMode.load());
    const SkinSlot& skin = m_skin[size_t(skinSlot())];
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    if (m_bPanelExpanded) {
        const LayoutRect r = row.windowExpanded();
        drawStretched(p, skin.backgroundEx, QRect(r.left, r.top, r.width(), r.height()));
    } else {
        const LayoutRect r = row.backgroundPlace();
        drawStretched(p, skin.background, QRect(r.left, r.top, r.width(), r.height()));
    }
    const LayoutRect s = row.statusLine();
    drawStretched(p, skin.statusBar, QRect(s.left, s.top, s.width(), s.height()));

    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    p.setFont(font);
    const int ascent = QFontMetrics(font).ascent();
    p.setPen(Qt::black);
    // Status texts: the first line at (left + 5, top + 2); a text with a line break
    // goes on in the next line.
    {
        const QStringList lines = m_strStatus.split('\n');
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(s.left + 5, s.top + 2 + ascent + i * 13, lines[i]);
    }
    if (!m_strStatus2.isEmpty())
        p.drawText(s.left + 160, s.top + 2 + ascent, m_strStatus2);
    const LayoutRect a = row.alarmBox();
    if (!m_strAlarmInput.isEmpty()) {
        drawStretched(p, m_alarmIcon, QRect(a.left - 34, a.top, a.width(), a.height()));
        p.setPen(QColor(0xFF, 0, 0));
        p.drawText(a.right - 30, a.top + 2 + ascent, m_strAlarmInput);
    }
    if (m_strStatus.startsWith(QStringLiteral("FR"))) {
        drawStretched(p, m_onlineUserIcon, QRect(a.left, a.top, a.width(), a.height()));
        p.setPen(Qt::black);
        p.drawText(a.right + 4, a.top + 2 + ascent, QString::number(lastFrameChannel ? lastFrameChannel() : 0));
    }

    // Info box.
    const int ix = row.infoBoxX(), iy = row.infoBoxY();
    const std::string product = k_.str_ProductID.get();
    const bool stateOne = k_.b_InfoBoxState.load() == 1;
    QString info;
    QColor infoColour(0xFF, 0xFF, 0x00);
    if (core::IsModel467Family(product) && stateOne && !k_.str_DeviceName.isEmpty()) {
        info = QString::fromStdString(k_.str_DeviceName.get());
    } else if (!core::IsModel467Family(product) && stateOne) {
        const core::DeviceTime t = k_.st_DeviceTime.get();
        info = QString::asprintf("%.4d/%.2d/%.2d %.2d:%.2d:%.2d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    } else {
        const std::string server = k_.m_Settings.m_strServerName.get();
        if (!server.empty() && core::HostTextKind(server) == core::kHostTextDotted) {
            uint8_t b[4] = {};
            SplitTextToBytes(server, b, 4, ".");
            info = QString::asprintf("IP:%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
            infoColour = QColor(0x00, 0xFF, 0xFF);
        }
    }
    if (!info.isEmpty()) {
        p.setPen(infoColour);
        p.drawText(ix, iy + ascent, info);
    }

    // Bevel around the video rectangle.
    const int L = video.left(), T = video.top(), R = video.left() + video.width(), B = video.top() + video.height();
    p.setPen(QColor(0, 0, 0));
    p.drawLine(L - 2, T - 2, R + 2, T - 2);
    p.drawLine(L - 2, T - 2, L - 2, B + 2);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawLine(L - 1, T - 1, R + 1, T - 1);
    p.drawLine(L - 1, T - 1, L - 1, B + 1);
    p.setPen(QColor(0x66, 0x66, 0x66));
    p.drawLine(R, B, R, T - 1);
    p.drawLine(R, B, L - 1, B);
    p.setPen(QColor(0xFF, 0xFF, 0xFF));
    p.drawLine(R + 1, B + 1, R + 1, T - 2);
    p.drawLine(R + 1, B + 1, L - 2, B + 1);

    if (!m_frame.isNull())
        p.drawImage(video.topLeft(), m_frame);

    // The rounded outline, anti-aliased, so the corners of the shaped window look clean.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1.5));
    p.setBrush(Qt::NoBrush);
    const int radius = m_bPanelExpanded ? 7 : 10;
    p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), radius, radius);
}

// ---------------------------------------------------------------- mouse, keys, close

void CBrennixDlg::mousePressEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // A press on a free spot drags the frameless window; not in full screen.
    if (!fullScreen())
        m_drag.press(*e);
    // In click-to-aim mode with video the press also aims (at the last move point).
    if (k_.b_PointerMode.load() == 2 && k_.dw_VideoRunning.load() != 0 && m_handle != 0)
        platform::PostMessage(m_handle, core::WM_PTZ_CLICK, 0, 0);
    QWidget::mousePressEvent(e);
}

void CBrennixDlg::mouseMoveEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    if (k_.b_PointerMode.load() != 1) {
        k_.w_ClickMarker[2] = uint16_t(m_mouse.x());
        k_.w_ClickMarker[3] = uint16_t(m_mouse.y());
    }
    m_drag.move(*e);
    QWidget::mouseMoveEvent(e);
}

void CBrennixDlg::mouseReleaseEvent(QMouseEvent* e)
{
    m_mouse = e->position().toPoint();
    m_drag.release();
    QWidget::mouseReleaseEvent(e);
}

void CBrennixDlg::keyPressEvent(QKeyEvent* e)
{
    // Enter never closes the window or presses a button; Esc leaves full screen.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        if (fullScreen())
            leaveFullScreen();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CBrennixDlg::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (onMoved)
        onMoved(frameGeometry());
}

void CBrennixDlg::closeEvent(QCloseEvent* e)
{
    // The window manager's close takes the same ordered path as the Close button.
    if (!m_destroyed && !m_destroying)
        DestroyWindow();
    e->accept();
}

bool CBrennixDlg::DestroyWindow()
{
    if (m_destroyed || m_destroying)
        return m_destroyed;
    m_destroying = true;
    // Recorders, session threads, process threads, settings: on a worker, while the
    // window goes on painting. Each step waits at most its stop wait for a disk or
    // for another run's lock, and that wait must not freeze the window.
    core::AppKernel& k = k_;
    // Settings that could not be saved are lost with the program's end: the operator
    // who closed the window hears of it before the window goes (a quit by a signal
    // shows no box; trace.log holds the text either way).
    const std::string saveFailure = controls::runOffUiThread([&k] { return core::MainDialogCloseSteps(k); });
    if (!saveFailure.empty() && !controls::offUiCallsQuit()) {
        const QString text = QString::fromStdString(saveFailure);
        if (messageBoxHandler) {
            messageBoxHandler(text);
        } else if (QGuiApplication::platformName() != QLatin1String("offscreen")) { // else nobody could close it
            QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
            controls::fitTitle(box);
            box.exec();
        }
    }
    core::setEvent(k_.h_EndofShowImageEvent);
    std::this_thread::sleep_for(std::chrono::milliseconds(core::timing::scaledPause(kDestroyPauseMs)));
    m_destroyed = true;
    m_destroying = false;
    if (m_handle != 0) {
        platform::unregisterWindow(m_handle);
        if (k_.h_MainDialogHandle.load() == m_handle)
            k_.h_MainDialogHandle = 0;
        m_handle = 0;
    }
    hide();
    if (onFinished)
        onFinished();
    return true;
}

} // namespace viewer
