#pragma once
// A thin Qt page over a page model: its controls, bound to the fields of the
// model's edited values by a small binder (show: values -> controls; take:
// controls -> values), so the data exchange is the same for every page.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/model/Family.h"
#include "config/model/GeneralModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/PageModel.h"
#include "config/model/PageTable.h"

namespace config {

class ConfigSheet;
class SheetProgressLink;
struct SheetSetup;

// Every message box of the configuration windows goes through here. A window's
// owner may hand it a message display (tests and benchmarks record the texts
// instead of opening modal boxes): a message over a widget goes to the display of
// the nearest window up its parent chain that has one, else to a message box.
using MessageSink = std::function<void(QWidget* parent, const QString& text)>;
// Hands window its message display (an empty sink takes it back).
void setMessageSink(QWidget& window, MessageSink sink);
// The display a message over parent goes to; empty when none is handed.
MessageSink messageSinkFor(const QWidget* parent);
void showConfigMessage(QWidget* parent, const QString& text);
void showConfigMessage(QWidget* parent, uint32_t textId);

// What a page sees of its sheet.
struct PageContext {
    DeviceIdentity device;
    Family family = Family::None;
    std::string macAddress;
    bool linkedRecorder = false;          // the camera target list holds a linked recorder
    const SectionSet* sections = nullptr; // the copy read at opening
    LocalSettings* local = nullptr;
    ConfigSheet* sheet = nullptr;
    const SheetSetup* setup = nullptr; // what the sheet was opened with (null on a page of its own)
    AnyPageModel* model = nullptr;     // the page's own model (null for pages without one)
    // The sheet's progress bar as the page's workers drive it (null without a sheet).
    std::shared_ptr<SheetProgressLink> progress;
};

// Four number fields for an IPv4 address.
class IpEdit : public QWidget {
public:
    explicit IpEdit(QWidget* parent = nullptr);
    void setAddress(const Ipv4& address);
    Ipv4 address() const;
    void setFieldsEnabled(bool enabled);

private:
    QLineEdit* parts_[4];
};

class Binder {
public:
    void text(QLineEdit* edit, std::string& field, int maxLength);
    void number(QLineEdit* edit, int& field);
    void ip(IpEdit* edit, Ipv4& field);
    void index(QComboBox* box, int& field);
    void check(QCheckBox* box, uint8_t& field);
    // The radio of buttons[i] stands for values[i]; a field matching none checks none.
    void radios(std::vector<QRadioButton*> buttons, std::vector<uint8_t> values, uint8_t& field);

    void show() const;
    void take() const;

private:
    std::vector<std::function<void()>> show_;
    std::vector<std::function<void()>> take_;
};

class ConfigPage : public QWidget {
public:
    ConfigPage(const PageContext& context, QWidget* parent = nullptr);

    // Controls from the values, and back.
    virtual void showValues() { binder_.show(); }
    virtual void takeValues() { binder_.take(); }
    // Before the sheet leaves the page; false keeps it (the page told the operator why).
    virtual bool mayLeave() { return true; }
    // Each time the page becomes the current one.
    virtual void activated() {}
    // APPLY, once the device took the sections: what the page keeps in the program's
    // own settings (the pages without device sections).
    virtual void applyLocal() {}

    AnyPageModel* model() const { return context_.model; }

protected:
    // Adds a labelled row to the page's grid and returns the control.
    template <class W>
    W* row(const QString& label, W* control)
    {
        const int r = grid_->rowCount();
        auto* l = new QLabel(label, this);
        grid_->addWidget(l, r, 0);
        grid_->addWidget(control, r, 1);
        labels_.push_back(l);
        return control;
    }
    // Adds a control across both columns of the page's grid.
    template <class W>
    W* wide(W* control)
    {
        grid_->addWidget(control, grid_->rowCount(), 0, 1, 2);
        return control;
    }
    QLineEdit* edit(const QString& label, int maxLength, bool password = false);
    QLabel* labelFor(QWidget* control) const;
    void setRowVisible(QWidget* control, bool visible);
    void setRowEnabled(QWidget* control, bool enabled);
    // A message box on this page.
    void tell(uint32_t textId);
    // A page whose controls fill it: body goes across the grid and grows with the
    // page (lists grow with it).
    void fill(QWidget* body);
    // A page of its own layout (the client's own windows): body goes above the
    // page's grid and takes all of the page's height.
    void fillAbove(QWidget* body);
    // A confirmed edit that the page wrote into the sheet's section copy goes into
    // the program's shared copy at once; APPLY sends it. Nothing without a sheet.
    void keepAtOnce(const std::function<StoreResult(SectionSet&)>& write);

    PageContext context_;
    Binder binder_;
    QGridLayout* grid_;
    std::vector<QLabel*> labels_;
};

template <class M>
typename M::Values& valuesOf(const PageContext& context)
{
    return static_cast<PageModelSlot<M>*>(context.model)->values;
}

// The page's values become its baseline as well: values a page takes when it is
// first shown (a request's reply, a client setting) are not edits.
template <class M>
void setBaseline(const PageContext& context, const typename M::Values& values)
{
    auto* slot = static_cast<PageModelSlot<M>*>(context.model);
    slot->baseline = values;
    slot->values = values;
}

} // namespace config
