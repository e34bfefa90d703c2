/*
 * Shows a recorder's record settings and edits them in place in the page's model. The values_
 * member refers to the model's own fields, so the model has to be filled before the page is built
 * and must outlive it. Values that have no control of their own, such as the record size mode and
 * the video type, live only in values_, and values() lays the state of the controls over a copy of
 * it. If the setting was not read, the page stays blank and takeValues leaves the model alone.
 */
#include "config/gui/RecordSettingPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

// readFailed_ is computed from read_, so read_ must stay declared before it. The read flag is
// copied once, and a later change in the model would not reach the page.
RecordSettingPage::RecordSettingPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), productId_(context.device.productId),
      values_(valuesOf<RecordSettingPageModel>(context).fields), read_(valuesOf<RecordSettingPageModel>(context).read),
      readFailed_(RecordSettingModel::enabled(context.device) && !read_)
{
    auto* body = new QWidget(this);
    fill(body);
    auto* grid = new QGridLayout(body);
    const char* titles[] = {"MANUAL RECORD", "EVENT RECORD", "TIMER RECORD", "OVERWRITE"};
    // The row order manual, event, timer, overwrite is relied on by setValues and values().
    // Overwrite, the last row, has no rate box.
    for (int i = 0; i < 4; ++i) {
        auto* box = new QGroupBox(titles[i], body);
        auto* h = new QHBoxLayout(box);
        yes_[size_t(i)] = new QRadioButton("YES", box);
        no_[size_t(i)] = new QRadioButton("NO", box);
        // The group is a child of the box, which lets uncheckButtonGroups find it when the page
        // has to show no choice.
        auto* g = new QButtonGroup(box);
        g->addButton(yes_[size_t(i)]);
        g->addButton(no_[size_t(i)]);
        h->addWidget(yes_[size_t(i)]);
        h->addWidget(no_[size_t(i)]);
        if (i < 3) {
            h->addWidget(new QLabel("IPS :", box));
            rate_[size_t(i)] = new QComboBox(box);
            h->addWidget(rate_[size_t(i)]);
        }
        h->addStretch();
        grid->addWidget(box, i, 0, 1, 2);
    }
    auto* sizeBox = new QGroupBox("RECORD IMG SIZE", body);
    auto* sh = new QHBoxLayout(sizeBox);
    const char* sizes[] = {"FRAME", "FIELD", "CIF"};
    auto* sizeGroup = new QButtonGroup(sizeBox);
    for (int m = 0; m < 3; ++m) {
        size_[size_t(m)] = new QRadioButton(sizes[m], sizeBox);
        sizeGroup->addButton(size_[size_t(m)]);
        sh->addWidget(size_[size_t(m)]);
        // clicked comes from the user and not from setChecked, so showShare can set these buttons
        // without starting this handler again.
        connect(size_[size_t(m)], &QRadioButton::clicked, this, [this, m] {
            // Saves what the other controls show first: fillRates and showShare redraw from
            // values_ and would otherwise undo edits made since the last save. The mode in
            // values() still comes from values_, so before is the mode held ahead of this click.
            values_ = this->values();
            const int before = values_.recMode;
            RecordSettingModel::chooseMode(values_, m);
            if (before != m)
                fillRates();
            showShare();
        });
    }
    grid->addWidget(sizeBox, 4, 0);
    auto* qualityBox = new QGroupBox("RECORD QUALITY", body);
    auto* qh = new QHBoxLayout(qualityBox);
    quality_ = new QComboBox(qualityBox);
    // The order has to match RecordSettingModel::kQualities, which values() indexes with the
    // chosen position.
    quality_->addItems({"BEST", "HIGH", "NORMAL", "BASIC"});
    qh->addWidget(quality_);
    grid->addWidget(qualityBox, 4, 1);
    auto* shareBox = new QGroupBox("TOTAL IPS SHARE", body);
    auto* shh = new QHBoxLayout(shareBox);
    fix_ = new QRadioButton("FIX", shareBox);
    group_ = new QRadioButton("GROUP", shareBox);
    auto* shareGroup = new QButtonGroup(shareBox);
    shareGroup->addButton(fix_);
    shareGroup->addButton(group_);
    shh->addWidget(fix_);
    shh->addWidget(group_);
    grid->addWidget(shareBox, 5, 0);
    grid->setRowStretch(6, 1);
    showValues();
    // Comes after showValues, because showShare sets the enabled state of FIX and GROUP and would
    // turn them on again.
    if (!RecordSettingPageModel::editable(valuesOf<RecordSettingPageModel>(context), context.device))
        for (QWidget* child : body->findChildren<QWidget*>())
            child->setEnabled(false);
}

void RecordSettingPage::showValues()
{
    if (read_)
        setValues(values_);
    else
        showNothing();
}

// Without a read the controls are blank, and taking them would replace the model's values with no,
// no choice and -1.
void RecordSettingPage::takeValues()
{
    if (read_)
        values_ = values();
}

void RecordSettingPage::activated()
{
    if (!readFailed_)
        return;
    // Cleared before the message is shown, so a further activation does not raise it twice.
    readFailed_ = false;
    tell(core::IDS_GET_CONFIG_FAILED);
}

void RecordSettingPage::showNothing()
{
    uncheckButtonGroups(this);
    for (QComboBox* rate : rate_)
        rate->clear();
    quality_->setCurrentIndex(-1);
    for (QRadioButton* size : size_)
        size->setVisible(false);
}

// The three rates are stored as positions in the list that rates() gives for the product, video
// type and size mode. The same position can mean another rate after a mode change, so the boxes
// are refilled then. A position past the end leaves the box without a choice.
void RecordSettingPage::fillRates()
{
    const auto rates = RecordSettingModel::rates(productId_, values_.videoType, values_.recMode);
    const int chosen[] = {values_.manualRate, values_.eventRate, values_.timerRate};
    for (int i = 0; i < 3; ++i) {
        rate_[size_t(i)]->clear();
        for (int r : rates)
            rate_[size_t(i)]->addItem(QString::number(r));
        rate_[size_t(i)]->setCurrentIndex(chosen[i]);
    }
}

// Unchecking the checked button of an exclusive group has no effect; the old one lets go when
// another is checked. A recMode outside 0..2 therefore leaves the size buttons as they were.
void RecordSettingPage::showShare()
{
    fix_->setChecked(values_.recordFix != 0);
    group_->setChecked(values_.recordFix == 0);
    fix_->setEnabled(values_.shareEnabled);
    group_->setEnabled(values_.shareEnabled);
    for (int m = 0; m < 3; ++m)
        size_[size_t(m)]->setChecked(values_.recMode == m);
}

void RecordSettingPage::setValues(const RecordSettingModel::Values& v)
{
    // Stored first, since fillRates and showShare read values_ and not v. When showValues calls
    // this, v is values_ itself.
    values_ = v;
    const uint8_t on[] = {v.manual, v.event, v.timer, v.overwrite};
    for (int i = 0; i < 4; ++i) {
        yes_[size_t(i)]->setChecked(on[i] != 0);
        no_[size_t(i)]->setChecked(on[i] == 0);
    }
    fillRates();
    // Bit m of supportMode offers size m: 5, binary 101, shows FRAME and CIF and hides FIELD.
    for (int m = 0; m < 3; ++m)
        size_[size_t(m)]->setVisible((v.supportMode >> m) & 1);
    quality_->setCurrentIndex(RecordSettingModel::qualityIndex(v.quality));
    showShare();
}

RecordSettingModel::Values RecordSettingPage::values() const
{
    // Starting from values_ keeps the fields that no control sets: recMode, supportMode, videoType
    // and shareEnabled.
    RecordSettingModel::Values v = values_;
    v.manual = yes_[0]->isChecked() ? 1 : 0;
    v.event = yes_[1]->isChecked() ? 1 : 0;
    v.timer = yes_[2]->isChecked() ? 1 : 0;
    v.overwrite = yes_[3]->isChecked() ? 1 : 0;
    v.manualRate = rate_[0]->currentIndex();
    v.eventRate = rate_[1]->currentIndex();
    v.timerRate = rate_[2]->currentIndex();
    // With no quality chosen the index is -1, which must not index the table, so the old quality
    // stays.
    if (quality_->currentIndex() >= 0)
        v.quality = RecordSettingModel::kQualities[size_t(quality_->currentIndex())];
    v.recordFix = fix_->isChecked() ? 1 : 0;
    return v;
}

} // namespace config::gui

namespace config {

// The setting is read when the page is first shown, off the user-interface thread.
ConfigPage* makeRecordSettingPage(const PageContext& context, QWidget* parent)
{
    if (RecordSettingModel::enabled(context.device)) {
        const auto send = deviceRequestSender();
        const std::string cookie = core::CurrentCookie();
        // The result has to be in the model before the page is constructed, because the
        // constructor reads the flag and shows the values. The lambda may refer to send and cookie
        // since the call waits for its result.
        setBaseline<RecordSettingPageModel>(context, controls::runOffUiThread([&send, &cookie] {
                                                return RecordSettingPageModel::fetch(send, cookie);
                                            }));
    }
    return new gui::RecordSettingPage(context, parent);
}

} // namespace config
