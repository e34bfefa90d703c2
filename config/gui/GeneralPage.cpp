/*
 * Builds the page with the device's firmware and MAC address, the turbo step, the title and
 * channel names, and the server log download. One button starts and cancels the download, which
 * reports its end by a message posted to the page's registered handle; event() passes that message
 * on to onServerLogDone. downloading_ and generation_ together decide whether a report still
 * counts. The rows for the log, the title and the channel names are shown only where GeneralModel
 * says so for the device.
 */
#include <QPushButton>

#include <algorithm>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "config/gui/ServerLogDialogs.h"
#include "config/gui/SheetProgress.h"
#include "config/model/GeneralModel.h"
#include "config/model/ServerLog.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "platform/Messages.h"

namespace config {

namespace {

class GeneralPage final : public ConfigPage {
public:
    GeneralPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<GeneralModel>(c);
        row("Firmware Version:",
            new QLabel(QString::fromStdString(GeneralModel::firmwareText(c.device.firmware)), this));
        turbo_ = row("Turbo step :", new QComboBox(this));
        // The entries read 1 to 30 but the binder works with the row index, so turboStepIndex 0
        // shows as step 1 and 29 as step 30.
        for (int i = 1; i <= 30; ++i)
            turbo_->addItem(QString::number(i));
        row("Mac address :", new QLabel(QString::fromStdString(GeneralModel::macText(c.macAddress)), this));
        // "Server Log$Cancel": the button's two texts.
        char start[core::kSplitTextSize], cancel[core::kSplitTextSize];
        core::SplitResourceString(1304, start, cancel);
        logText_ = QString::fromUtf8(start);
        cancelText_ = QString::fromUtf8(cancel);
        auto* log = row("", new QPushButton(logText_, this));
        log_ = log;
        log->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        core::AppKernel* kernel = c.sheet != nullptr ? c.sheet->setup().kernel : nullptr;
        // Without a sheet, or with a sheet that has no kernel, the button stays disabled. That
        // keeps the lambda below from dereferencing a null kernel.
        log->setEnabled(kernel != nullptr);
        connect(log, &QPushButton::clicked, this, [this, kernel] { onServerLogButton(*kernel); });
        handle_ = platform::registerWindow(this);
        maxLog_ = edit("MAX LOG LIST :", 8);
        title_ = edit("Title :", int(GeneralModel::kTitleChars));
        ch1_ = edit("CH1 Name:", int(GeneralModel::kChannelChars));
        ch2_ = edit("CH2 Name:", int(GeneralModel::kChannelChars));

        binder_.index(turbo_, c.local->turboStepIndex);
        binder_.number(maxLog_, c.local->maxLogEntries);
        binder_.text(title_, v.title, int(GeneralModel::kTitleChars));
        binder_.text(ch1_, v.channel1, int(GeneralModel::kChannelChars));
        binder_.text(ch2_, v.channel2, int(GeneralModel::kChannelChars));

        const bool logShown = GeneralModel::serverLogShown(c.device);
        log->setVisible(logShown);
        setRowVisible(maxLog_, logShown);
        setRowVisible(title_, GeneralModel::titleShown(c.device));
        setRowVisible(ch1_, GeneralModel::channelNamesShown(c.device));
        setRowVisible(ch2_, GeneralModel::channelNamesShown(c.device));
        // textEdited comes from typing only, so the setText here does not call the lambda again.
        // Text for which maxLogFromText gives no number stays as typed.
        connect(maxLog_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (const auto n = GeneralModel::maxLogFromText(text.toStdString()))
                maxLog_->setText(QString::number(*n));
        });
        showValues();
    }

    ~GeneralPage() override
    {
        // The download is stopped before the handle goes, because its callback posts to that
        // handle.
        download_.stop();
        platform::unregisterWindow(handle_);
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == platform::AppMessageEvent::eventType()) {
            const auto* message = static_cast<platform::AppMessageEvent*>(event);
            if (message->message() == core::WM_SERVERLOG_DONE)
                onServerLogDone(int(message->wParam()), message->lParam());
            // Application messages end here whatever their number; ConfigPage::event gets only the
            // other event types.
            return true;
        }
        return ConfigPage::event(event);
    }

private:
    // Idle: downloads the device's log (at most MAX LOG LIST entries as now typed)
    // on its own thread; the button becomes "Cancel" and the sheet stays usable.
    // Running: stops the download at once and hides the sheet's progress bar.
    void onServerLogButton(core::AppKernel& kernel)
    {
        // The start below reads the entry limit from context_.local, not from the edit, so the
        // fields have to be taken first.
        takeValues();
        if (!downloading_) {
            log_->setText(cancelText_);
            downloading_ = true;
            // The viewer opens only after the download has ended, and is then given the product
            // and cookie the download began with, whatever the kernel holds by that time.
            productId_ = kernel.str_ProductID.get();
            cookie_ = core::CurrentCookie();
            const platform::WindowHandle handle = handle_;
            // Each start has its own number, which comes back as the message's lParam. Start as 1,
            // cancel, start as 2: downloading_ is true again, but a report of 1 still in the queue
            // differs from generation_ and is dropped.
            const intptr_t generation = ++generation_;
            // The clamp comes before the cast: a limit of -1 would turn into 4294967295 as
            // uint32_t and is sent as 0 instead, while 5000 is sent as 2048.
            download_.start(cookie_, uint32_t(std::clamp(context_.local->maxLogEntries, 0, 2048)),
                            sheetProgressSender(context_.progress), [handle, generation](int result) {
                                // The callback holds only the handle and the number, not the page,
                                // and touches no widget; the work on the widgets is left to
                                // event().
                                platform::PostMessage(handle, core::WM_SERVERLOG_DONE, uintptr_t(result), generation);
                            });
            return;
        }
        log_->setText(logText_);
        download_.stop();
        downloading_ = false;
        if (context_.progress)
            context_.progress->send(kProgressHide);
    }

    // WM_SERVERLOG_DONE: 1 entries arrived (the viewer opens), 2 none, 4 failed
    // (said once: the device refused, never answered or sent no count). Entries
    // fewer than the device announced are said before the viewer shows them.
    void onServerLogDone(int result, intptr_t generation)
    {
        if (!downloading_ || generation != generation_)
            return; // the download it reports on was cancelled
        // finish() is called for each report that counts, also when nothing arrived or the
        // download failed, and before downloading_ allows a new start.
        ServerLogFetch fetched = download_.finish();
        if (result == kServerLogReceived) {
            if (const std::string shorter = serverLogShortText(fetched); !shorter.empty())
                showConfigMessage(this, QString::fromStdString(shorter));
            // The entries are moved out of fetched here, so the text about missing ones has to be
            // made before this line.
            gui::showServerLogViewer(this, productId_, cookie_, std::move(fetched.entries));
        }
        log_->setText(logText_);
        downloading_ = false;
        // Said last, when the button already offers a new start.
        if (result == kServerLogFailed)
            showConfigMessage(this, core::IDS_SEND_COMMAND_FAILED);
    }

    QComboBox* turbo_;
    QLineEdit *maxLog_, *title_, *ch1_, *ch2_;
    QPushButton* log_ = nullptr;
    QString logText_, cancelText_;
    ServerLogDownload download_;
    bool downloading_ = false;
    intptr_t generation_ = 0;
    std::string productId_, cookie_;
    platform::WindowHandle handle_ = 0;
};

} // namespace

ConfigPage* makeGeneralPage(const PageContext& context, QWidget* parent) { return new GeneralPage(context, parent); }

} // namespace config
