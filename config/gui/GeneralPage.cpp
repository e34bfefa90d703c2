#include <QPushButton>

#include <algorithm>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "config/gui/ServerLogDialogs.h"
#include "config/gui/SheetProgress.h"
#include "config/model/GeneralModel.h"

namespace config {

namespace {

class GeneralPage final : public ConfigPage {
public:
    GeneralPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<GeneralModel>(c);
        row("Firmware Version:", new QLabel(QString::fromStdString(GeneralModel::firmwareText(c.device.firmware)), this));
        turbo_ = row("Turbo step :", new QComboBox(this));
        for (int i = 1; i <= 30; ++i)
            turbo_->addItem(QString::number(i));
        row("Mac address :", new QLabel(QString::fromStdString(GeneralModel::macText(c.macAddress)), this));
        auto* log = row("", new QPushButton("Server Log", this));
        log->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        core::AppKernel* kernel = c.sheet != nullptr ? c.sheet->setup().kernel : nullptr;
        log->setEnabled(kernel != nullptr);
        connect(log, &QPushButton::clicked, this, [this, kernel] { openServerLog(*kernel); });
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
        connect(maxLog_, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (const auto n = GeneralModel::maxLogFromText(text.toStdString()))
                maxLog_->setText(QString::number(*n));
        });
        showValues();
    }

private:
    // Downloads the device's log (at most MAX LOG LIST entries as now typed) and
    // opens the viewer of the device's model; no entries or a failed request show
    // nothing.
    void openServerLog(core::AppKernel& kernel)
    {
        takeValues();
        gui::showServerLog(this, kernel, uint32_t(std::clamp(context_.local->maxLogEntries, 0, 2048)));
        config::sendSheetProgress(config::kProgressHide);
    }

    QComboBox* turbo_;
    QLineEdit *maxLog_, *title_, *ch1_, *ch2_;
};

} // namespace

ConfigPage* makeGeneralPage(const PageContext& context, QWidget* parent) { return new GeneralPage(context, parent); }

} // namespace config
