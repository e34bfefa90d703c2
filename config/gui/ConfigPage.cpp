/*
 * Moves data between a page's controls and its model's values, and routes the message texts of the
 * configuration windows. Binder keeps two lists of closures, one copying fields into controls and
 * one copying them back; a page fills them while it is built, and showValues and takeValues run
 * them by default. ConfigPage lays its rows out in a two-column grid and later finds a row's label
 * by the control's grid position. A message climbs the parent chain to the nearest window with a
 * display and falls back to a modal box.
 */
#include "config/gui/ConfigPage.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QMessageBox>
#include <QSpacerItem>

#include "config/gui/ConfigSheet.h"
#include "config/model/ConfigTexts.h"
#include "guisupport/OffUiCall.h"

namespace config {

namespace {

// A window's message display, kept as a child object of the window.
class MessageSinkHolder : public QObject {
public:
    MessageSinkHolder(QWidget& window, MessageSink sink) : QObject(&window), sink_(std::move(sink))
    {
        setObjectName(QStringLiteral("configMessageSink"));
    }
    const MessageSink& sink() const { return sink_; }
    void setSink(MessageSink sink) { sink_ = std::move(sink); }

private:
    MessageSink sink_;
};

MessageSinkHolder* holderOf(const QWidget& window)
{
    // The lookup goes by object name because the holder class has no Q_OBJECT macro of its own;
    // dynamic_cast then confirms the type. Only direct children count, so a nested window's holder
    // is not taken for this window's.
    return dynamic_cast<MessageSinkHolder*>(
        window.findChild<QObject*>(QStringLiteral("configMessageSink"), Qt::FindDirectChildrenOnly));
}

} // namespace

void setMessageSink(QWidget& window, MessageSink sink)
{
    // The holder is a child of the window and dies with it. Deleting it detaches it at once, so
    // the next lookup finds none; with no holder the delete does nothing.
    MessageSinkHolder* holder = holderOf(window);
    if (!sink) {
        delete holder;
        return;
    }
    if (holder != nullptr)
        holder->setSink(std::move(sink));
    else
        new MessageSinkHolder(window, std::move(sink));
}

// Starts at parent itself and returns a copy, so a display that replaces or removes itself while
// it runs does not destroy the function being called.
MessageSink messageSinkFor(const QWidget* parent)
{
    for (const QWidget* w = parent; w != nullptr; w = w->parentWidget())
        if (const MessageSinkHolder* holder = holderOf(*w))
            return holder->sink();
    return {};
}

void showConfigMessage(QWidget* parent, const QString& text)
{
    // Once the program is asked to end, a request that failed was most likely cut
    // short by the quit, and no box may hold up the shut-down.
    if (controls::offUiCallsQuit())
        return;
    if (const MessageSink sink = messageSinkFor(parent)) {
        sink(parent, text);
        return;
    }
    // Plain text: a file name or "name <address>" is shown as written, never read as markup.
    QMessageBox box(QMessageBox::Information, parent ? parent->window()->windowTitle() : QString(), text,
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showConfigMessage(QWidget* parent, uint32_t textId)
{
    showConfigMessage(parent, QString::fromStdString(configText(textId)));
}

IpEdit::IpEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        parts_[i] = new QLineEdit(this);
        parts_[i]->setValidator(new QIntValidator(0, 255, parts_[i]));
        parts_[i]->setMaxLength(3);
        parts_[i]->setAlignment(Qt::AlignCenter);
        parts_[i]->setFixedWidth(parts_[i]->fontMetrics().horizontalAdvance("0000") + 8);
        layout->addWidget(parts_[i]);
        if (i < 3)
            layout->addWidget(new QLabel(".", this));
    }
    layout->addStretch();
}

void IpEdit::setAddress(const Ipv4& address)
{
    for (int i = 0; i < 4; ++i)
        parts_[i]->setText(QString::number(address[size_t(i)]));
}

Ipv4 IpEdit::address() const
{
    Ipv4 a{};
    // The validator lets unfinished text stand in a field, so the range is enforced again here: an
    // empty field gives 0, and 999 gives 255.
    for (int i = 0; i < 4; ++i)
        a[size_t(i)] = uint8_t(std::clamp(parts_[i]->text().toInt(), 0, 255));
    return a;
}

void IpEdit::setFieldsEnabled(bool enabled)
{
    for (auto* part : parts_)
        part->setEnabled(enabled);
}

// The closures hold the control's pointer and a reference to the field, here and in the other
// bindings, so both must outlive every show and take.
void Binder::text(QLineEdit* edit, std::string& field, int maxLength)
{
    edit->setMaxLength(maxLength);
    show_.push_back([edit, &field] { edit->setText(QString::fromStdString(field)); });
    take_.push_back([edit, &field] { field = edit->text().toStdString(); });
}

void Binder::number(QLineEdit* edit, int& field)
{
    show_.push_back([edit, &field] { edit->setText(QString::number(field)); });
    take_.push_back([edit, &field] {
        bool ok = false;
        const int n = edit->text().toInt(&ok);
        // Empty text, or text that is no int, stores 0 rather than keeping the old value.
        field = ok ? n : 0;
    });
}

void Binder::ip(IpEdit* edit, Ipv4& field)
{
    show_.push_back([edit, &field] { edit->setAddress(field); });
    take_.push_back([edit, &field] { field = edit->address(); });
}

void Binder::index(QComboBox* box, int& field)
{
    // A value beyond the list shows as no selection, and take then leaves the field alone. With
    // three entries, a stored 5 shows blank and is still 5 afterwards.
    show_.push_back([box, &field] { box->setCurrentIndex(field < box->count() ? field : -1); });
    take_.push_back([box, &field] {
        if (box->currentIndex() >= 0)
            field = box->currentIndex();
    });
}

void Binder::check(QCheckBox* box, uint8_t& field)
{
    show_.push_back([box, &field] { box->setChecked(field != 0); });
    // Any nonzero value shows as checked but comes back as 1, so a stored 2 becomes 1 after a show
    // and a take.
    take_.push_back([box, &field] { field = box->isChecked() ? 1 : 0; });
}

void Binder::radios(std::vector<QRadioButton*> buttons, std::vector<uint8_t> values, uint8_t& field)
{
    show_.push_back([buttons, values, &field] {
        for (size_t i = 0; i < buttons.size(); ++i) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted while each state is set; otherwise a field matching no value would leave the
            // old choice standing. When none is checked, take keeps the field. values needs an
            // entry for each button.
            buttons[i]->setAutoExclusive(false);
            buttons[i]->setChecked(values[i] == field);
            buttons[i]->setAutoExclusive(true);
        }
    });
    take_.push_back([buttons, values, &field] {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                field = values[i];
    });
}

void Binder::show() const
{
    for (const auto& f : show_)
        f();
}

void Binder::take() const
{
    for (const auto& f : take_)
        f();
}

ConfigPage::ConfigPage(const PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), grid_(new QGridLayout)
{
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid_);
    outer->addStretch();
    grid_->setColumnStretch(1, 1);
    // Column 1 takes the page's spare width even when its shown controls cannot grow.
    grid_->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Fixed), 0, 1);
    grid_->setColumnMinimumWidth(0, 110);
}

QLineEdit* ConfigPage::edit(const QString& label, int maxLength, bool password)
{
    auto* e = row(label, new QLineEdit(this));
    e->setMaxLength(maxLength);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel* ConfigPage::labelFor(QWidget* control) const
{
    // A control outside the grid has no label. For one added across both columns, the item at
    // column 0 is the control itself, so the cast gives null unless it is a QLabel.
    const int index = grid_->indexOf(control);
    if (index < 0)
        return nullptr;
    int r = 0, c = 0, rs = 0, cs = 0;
    grid_->getItemPosition(index, &r, &c, &rs, &cs);
    auto* item = grid_->itemAtPosition(r, 0);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

void ConfigPage::setRowVisible(QWidget* control, bool visible)
{
    if (QLabel* l = labelFor(control))
        l->setVisible(visible);
    control->setVisible(visible);
}

void ConfigPage::setRowEnabled(QWidget* control, bool enabled)
{
    if (QLabel* l = labelFor(control))
        l->setEnabled(enabled);
    control->setEnabled(enabled);
}

void ConfigPage::tell(uint32_t textId) { showConfigMessage(this, textId); }

void ConfigPage::fill(QWidget* body)
{
    // The row index is read before the body is added, so the stretch lands on the body's own row.
    // The outer layout's item 0 must also stretch, and that is the grid as long as fillAbove has
    // put nothing before it.
    const int r = grid_->rowCount();
    grid_->addWidget(body, r, 0, 1, 2);
    grid_->setRowStretch(r, 1);
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->setStretch(0, 1);
}

void ConfigPage::fillAbove(QWidget* body) { static_cast<QVBoxLayout*>(layout())->insertWidget(0, body, 1); }

void ConfigPage::keepAtOnce(const std::function<StoreResult(SectionSet&)>& write)
{
    // The sheet runs write before this call returns, so it may capture the caller's locals by
    // reference.
    if (context_.sheet != nullptr)
        context_.sheet->writeSectionsAtOnce(write);
}

} // namespace config
