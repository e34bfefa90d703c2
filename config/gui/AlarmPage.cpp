/*
 * Edits the alarm settings of a device together with two settings of the client. The trigger
 * method and the video sources are written into the values as soon as a button is clicked, and the
 * buttons are then redrawn from them. The picture count, duration, alarm record and auto switch
 * stay in their controls until values() collects them. takeValues stores that result and copies
 * the two client settings to the local settings. makeAlarmPage sets the baseline first and builds
 * the page after it.
 */
#include "config/gui/AlarmPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"

namespace config::gui {

AlarmPage::AlarmPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), values_(valuesOf<AlarmModel>(context))
{
    const DeviceIdentity& device = context.device;
    const bool multiChannel = context.setup != nullptr && context.setup->multiChannel;
    // Without a setup the function stays empty, and the refresh button's handler then does
    // nothing.
    if (context.setup != nullptr)
        resetAlarmState = context.setup->resetAlarmState;
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    // Builds a row with two exclusive radio buttons and hands both back through the reference
    // parameters, so the members are set as a side effect of adding the row.
    auto pair = [body](const QString& a, const QString& b, QRadioButton*& first, QRadioButton*& second) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        first = new QRadioButton(a, row);
        second = new QRadioButton(b, row);
        auto* group = new QButtonGroup(row);
        group->addButton(first);
        group->addButton(second);
        h->addWidget(first);
        h->addWidget(second);
        h->addStretch();
        return row;
    };
    form->addRow("Alarm Trigger : ", pair("Enable", "Disable", enable_, disable_));
    auto* methods = new QWidget(body);
    auto* mh = new QHBoxLayout(methods);
    mh->setContentsMargins(0, 0, 0, 0);
    email_ = new QCheckBox("Email", methods);
    ftp_ = new QCheckBox("FTP", methods);
    mh->addWidget(email_);
    mh->addWidget(ftp_);
    mh->addStretch();
    form->addRow("Alarm Method : ", methods);
    post_ = new QComboBox(body);
    for (int i = 1; i <= 10; ++i)
        post_->addItem(QString::number(i));
    auto* postRow = new QWidget(body);
    auto* ph = new QHBoxLayout(postRow);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(post_);
    ph->addWidget(new QLabel("Pics", postRow));
    ph->addStretch();
    form->addRow("Post Numbers : ", postRow);
    duration_ = new QComboBox(body);
    duration_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    duration_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The number of entries depends on the device, so setValues checks a duration against the
    // count before selecting it.
    for (const char* t : AlarmModel::durationTexts(device))
        duration_->addItem(t);
    form->addRow("Alarm Duration : ", duration_);
    auto* recordRow = pair("ON", "OFF", recordOn_, recordOff_);
    form->addRow("Alarm Record :", recordRow);
    // The buttons are hidden rather than left out, because setValues and values() use them for
    // each device. The form's label is a separate widget and has to be hidden too.
    if (!AlarmModel::showsAlarmRecord(device)) {
        recordRow->hide();
        form->labelForField(recordRow)->hide();
    }

    auto* sources = new QGroupBox("Alarm Video Source Definition", body);
    auto* grid = new QGridLayout(sources);
    grid->addWidget(new QLabel("CH1 Source :", sources), 0, 0);
    grid->addWidget(new QLabel("CH2 Source :", sources), 1, 0);
    const char* names[] = {"1", "2", "3", "4 (Alarm)"};
    for (int k = 0; k < 4; ++k) {
        // One group per source makes CH1 and CH2 exclusive for that source alone. Without the
        // groups all eight buttons, sharing one parent, would exclude each other.
        auto* group = new QButtonGroup(sources);
        for (int ch = 0; ch < 2; ++ch) {
            auto* b = new QRadioButton(names[k], sources);
            group->addButton(b);
            grid->addWidget(b, ch, k + 1);
            // The two buttons of a source lie side by side: source "3" has k = 2, so its CH1
            // button is at 4 and its CH2 button at 5.
            sources_[size_t(2 * k + ch)] = b;
            connect(b, &QRadioButton::clicked, this, [this, k, ch] {
                // Bit k is set when the source belongs to CH2 and clear for CH1. From 1, choosing
                // CH2 for source "3" gives 1 | 4 = 5; choosing CH1 for source "1" then gives 4.
                values_.videoSource = uint8_t(ch ? values_.videoSource | (1 << k) : values_.videoSource & ~(1 << k));
                showSources();
            });
        }
    }
    layout->addWidget(sources);
    sources->setVisible(AlarmModel::showsVideoSource(device));

    autoSwitch_ = new QCheckBox("Auto switch to alarm video", body);
    layout->addWidget(autoSwitch_);
    autoSwitch_->setVisible(AlarmModel::showsAutoSwitch(device, multiChannel));
    auto* refresh = new QPushButton("Alarm\nRefresh", body);
    layout->addWidget(refresh, 0, Qt::AlignLeft);
    layout->addStretch();

    // Enabling starts with method 1, which is e-mail alone. The handlers use clicked, which
    // setChecked does not emit, so showMethod cannot call back into them.
    connect(enable_, &QRadioButton::clicked, this, [this] {
        values_.method = 1;
        showMethod();
    });
    connect(disable_, &QRadioButton::clicked, this, [this] {
        values_.method = 0;
        showMethod();
    });
    // The box has already flipped itself by now; showMethod sets it again from the method the
    // model returned, so the model decides what is shown.
    connect(email_, &QCheckBox::clicked, this, [this] {
        values_.method = AlarmModel::toggleEmail(values_.method);
        showMethod();
    });
    connect(ftp_, &QCheckBox::clicked, this, [this] {
        values_.method = AlarmModel::toggleFtp(values_.method);
        showMethod();
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (resetAlarmState)
            resetAlarmState();
    });
    showValues();
}

// Method 0 is disabled, 1 is e-mail, 2 is FTP and 3 is both. The two boxes are greyed out at 0, so
// the trigger has to be enabled before a method can be picked.
void AlarmPage::showMethod()
{
    const uint8_t m = values_.method;
    enable_->setChecked(m != 0);
    disable_->setChecked(m == 0);
    email_->setChecked(m == 1 || m == 3);
    ftp_->setChecked(m == 2 || m == 3);
    email_->setEnabled(m != 0);
    ftp_->setEnabled(m != 0);
}

void AlarmPage::showSources()
{
    for (int k = 0; k < 4; ++k) {
        const bool ch2 = (values_.videoSource >> k) & 1;
        // Checking one button is enough, as its group unchecks the other.
        sources_[size_t(2 * k + (ch2 ? 1 : 0))]->setChecked(true);
    }
}

void AlarmPage::setValues(const AlarmModel::Values& values)
{
    // showValues passes values_ itself, so this may be a self-assignment and must stay harmless as
    // one.
    values_ = values;
    showMethod();
    showSources();
    // The stored number is the index, one less than the text: 4 shows "5".
    post_->setCurrentIndex(values.postPictures);
    // A duration past the end of this device's list shows as no choice.
    duration_->setCurrentIndex(values.duration < duration_->count() ? values.duration : -1);
    recordOn_->setChecked(values.alarmRecord);
    recordOff_->setChecked(!values.alarmRecord);
    autoSwitch_->setChecked(values.autoSwitch);
}

void AlarmPage::takeValues()
{
    // values() has to run first: the local settings below are taken from the refreshed values_.
    values_ = values();
    if (context_.local != nullptr) {
        context_.local->alarmTriggerRecord = values_.alarmRecord ? 1 : 0;
        context_.local->alarmAutoSwitchVideo = values_.autoSwitch ? 1 : 0;
    }
}

AlarmModel::Values AlarmPage::values() const
{
    // The copy brings along method and videoSource, which the click handlers keep current; only
    // the fields below have to be read from controls.
    AlarmModel::Values v = values_;
    v.postPictures = post_->currentIndex();
    v.duration = duration_->currentIndex();
    v.alarmRecord = recordOn_->isChecked();
    v.autoSwitch = autoSwitch_->isChecked();
    return v;
}

} // namespace config::gui

namespace config {

// The alarm record and the auto switch are the client's own settings: the page
// starts from them as read, so showing them is no edit.
ConfigPage* makeAlarmPage(const PageContext& context, QWidget* parent)
{
    AlarmModel::Values values = valuesOf<AlarmModel>(context);
    // Without local settings the alarm record counts as off, and likewise the auto switch without
    // a setup.
    values.alarmRecord = context.local != nullptr && context.local->alarmTriggerRecord != 0;
    values.autoSwitch = context.setup != nullptr && context.setup->alarmAutoSwitchVideo;
    // This has to come before the page is built, because its constructor already shows the model's
    // values.
    setBaseline<AlarmModel>(context, values);
    return new gui::AlarmPage(context, parent);
}

} // namespace config
