/*
 * Edits the DNS address and the DDNS account on one page of the sheet. The constructor creates the
 * controls, binds each to a DdnsModel value and then fills them. After that the Enable and Disable
 * buttons switch the account fields, while AUTO, shown only for some combinations of device family
 * and address type, locks the DNS address.
 */
#include <QHBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "config/model/DdnsModel.h"

namespace config {

namespace {

class DdnsPage final : public ConfigPage {
public:
    DdnsPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<DdnsModel>(c);
        dns_ = row("DNS:", new IpEdit(this));
        auto* onOff = new QWidget(this);
        auto* onOffLayout = new QHBoxLayout(onOff);
        onOffLayout->setContentsMargins(0, 0, 0, 0);
        enable_ = new QRadioButton("Enable", onOff);
        disable_ = new QRadioButton("Disable", onOff);
        onOffLayout->addWidget(enable_);
        onOffLayout->addWidget(disable_);
        onOffLayout->addStretch();
        row("DDNS:", onOff);
        user_ = edit("User Name:", 15);
        password_ = edit("Password:", 15, true);
        domain_ = edit("Domain:", 47);
        provider_ = row("System Name:", new QComboBox(this));
        for (const auto& name : DdnsModel::providerList(DdnsModel::hasProviderCapability(*c.sections)))
            provider_->addItem(QString::fromStdString(name));
        auto_ = row("", new QCheckBox("AUTO", this));

        binder_.ip(dns_, v.nameServer);
        binder_.radios({enable_, disable_}, {1, 0}, v.enabled);
        binder_.text(user_, v.user, 15);
        binder_.text(password_, v.password, 15);
        binder_.text(domain_, v.domain, 47);
        binder_.index(provider_, v.provider);
        binder_.check(auto_, v.automatic);

        // clicked comes only from the user, so showValues sets the fields itself; toggled on AUTO
        // also follows changes made by code.
        connect(enable_, &QRadioButton::clicked, this, [this] { setEnabledFields(true); });
        connect(disable_, &QRadioButton::clicked, this, [this] { setEnabledFields(false); });
        connect(auto_, &QCheckBox::toggled, this, [this] { arrangeAuto(); });
        // Has to follow the bindings, since it fills the controls through them.
        showValues();
    }

    void showValues() override
    {
        // The base class fills the controls first, because arrangeAuto reads the state of the AUTO
        // box.
        ConfigPage::showValues();
        setEnabledFields(valuesOf<DdnsModel>(context_).enabled != 0);
        arrangeAuto();
    }

    // The address type is asked of the sheet and may have changed while another page was in front.
    void activated() override { arrangeAuto(); }

private:
    void setEnabledFields(bool on)
    {
        for (QWidget* w : std::initializer_list<QWidget*>{user_, password_, domain_, provider_})
            w->setEnabled(on);
    }

    void arrangeAuto()
    {
        const bool shown = DdnsModel::autoVisible(context_.family, context_.sheet->addressType());
        setRowVisible(auto_, shown);
        // A ticked but hidden AUTO box does not lock the address; it must be both shown and
        // ticked.
        dns_->setFieldsEnabled(!(shown && auto_->isChecked()));
    }

    IpEdit* dns_;
    QRadioButton *enable_, *disable_;
    QLineEdit *user_, *password_, *domain_;
    QComboBox* provider_;
    QCheckBox* auto_;
};

} // namespace

ConfigPage* makeDdnsPage(const PageContext& context, QWidget* parent) { return new DdnsPage(context, parent); }

} // namespace config
