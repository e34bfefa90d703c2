/*
 * Edits the network settings: address type, the three addresses, the web port and the PPPoE login.
 * The stored addressType decides through arrange() which rows can be used, and a clicked radio
 * goes through choose(), which also tells the sheet. A type above 2 is shown as PPPoE, and
 * takeValues puts its number back as long as no radio was clicked. For Family::W the page hides
 * its widgets and lets the operator leave unchecked.
 */
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "core/StringTable.h"

namespace config {

namespace {

class NetworkPage final : public ConfigPage {
public:
    NetworkPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<NetworkModel>(c);
        auto* types = new QWidget(this);
        auto* typesLayout = new QHBoxLayout(types);
        typesLayout->setContentsMargins(0, 0, 0, 0);
        static_ = new QRadioButton("Static IP", types);
        pppoe_ = new QRadioButton("PPPOE", types);
        dhcp_ = new QRadioButton("DHCP", types);
        for (auto* r : {static_, pppoe_, dhcp_})
            typesLayout->addWidget(r);
        typesLayout->addStretch();
        row("IP TYPE", types);
        address_ = row("Server IP :", new IpEdit(this));
        gateway_ = row("Gateway :", new IpEdit(this));
        mask_ = row("Net Mask :", new IpEdit(this));
        port_ = edit("Web Port :", 5);
        // This only keeps the typing to numbers of up to five digits: 70000 can be entered, and
        // the judgement is left to validate() in mayLeave.
        port_->setValidator(new QIntValidator(0, 99999, port_));
        const int limit = int(NetworkModel::pppoeTextLimit(c.device));
        user_ = edit("User Name :", limit);
        password_ = edit("Password :", limit, true);

        binder_.ip(address_, v.address);
        binder_.ip(gateway_, v.gateway);
        binder_.ip(mask_, v.mask);
        binder_.number(port_, v.webPort);
        binder_.text(user_, v.user, limit);
        binder_.text(password_, v.password, limit);
        // Radios and numbers pair up by position. A stored type above 2 has no radio here, which
        // is why showValues and takeValues treat it themselves.
        binder_.radios({static_, pppoe_, dhcp_}, {0, 1, 2}, v.addressType);

        connect(static_, &QRadioButton::clicked, this, [this] { choose(NetworkModel::kStatic); });
        connect(pppoe_, &QRadioButton::clicked, this, [this] { choose(NetworkModel::kPppoe); });
        connect(dhcp_, &QRadioButton::clicked, this, [this] { choose(NetworkModel::kDhcp); });

        if (c.family == Family::W) {
            // Hiding the direct children is enough, as what lies inside them disappears with them.
            for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                w->hide();
        } else {
            c.sheet->setAddressType(v.addressType);
        }
        showValues();
    }

    void showValues() override
    {
        ConfigPage::showValues();
        const uint8_t type = valuesOf<NetworkModel>(context_).addressType;
        if (type > 2) {
            pppoe_->setChecked(true); // shown like PPPoE; the value is kept until a radio is clicked
        }
        arrange(type);
    }

    void takeValues() override
    {
        auto& v = valuesOf<NetworkModel>(context_);
        // Read before the base call, which takes the checked radio. A stored 5 is shown as PPPoE
        // and would come back as 1; the lines below restore the 5.
        const uint8_t type = v.addressType;
        ConfigPage::takeValues();
        if (type > 2 && pppoe_->isChecked() && !clicked_)
            v.addressType = type;
    }

    bool mayLeave() override
    {
        if (context_.family == Family::W)
            return true;
        // Tested on the text before takeValues, so an empty port is not taken into the values.
        if (port_->text().isEmpty()) {
            tell(core::IDS_TYPE_PORT_NUMBER);
            return false;
        }
        // A port the device holds outside 1-65535 is not the operator's doing: the
        // model checks the port only when it was changed.
        takeValues();
        if (const auto text = model()->validate()) {
            tell(*text);
            return false;
        }
        return true;
    }

private:
    void choose(uint8_t type)
    {
        // A click on the PPPoE radio that was checked for a type above 2 counts as a choice too:
        // from then on kPppoe is stored.
        clicked_ = true;
        valuesOf<NetworkModel>(context_).addressType = type;
        context_.sheet->setAddressType(type);
        arrange(type);
    }

    void arrange(uint8_t type)
    {
        const bool staticAddress = type == NetworkModel::kStatic;
        for (IpEdit* e : {address_, gateway_, mask_})
            setRowEnabled(e, staticAddress);
        // Whatever is neither static nor DHCP counts as PPPoE, so a type of 7 shows the login
        // rows, in line with the radio set in showValues.
        const bool pppoe = type != NetworkModel::kStatic && type != NetworkModel::kDhcp;
        // showValues calls this after the constructor has hidden the widgets for Family::W;
        // setRowVisible could bring these two rows back.
        if (context_.family != Family::W) {
            setRowVisible(user_, pppoe);
            setRowVisible(password_, pppoe);
        }
    }

    QRadioButton *static_, *pppoe_, *dhcp_;
    IpEdit *address_, *gateway_, *mask_;
    QLineEdit *port_, *user_, *password_;
    bool clicked_ = false;
};

} // namespace

ConfigPage* makeNetworkPage(const PageContext& context, QWidget* parent) { return new NetworkPage(context, parent); }

} // namespace config
