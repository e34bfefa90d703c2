/*
 * Carries progress commands from worker threads to a sheet's stored state and queues a repaint on
 * the sheet's thread. A sender goes through the link, whose lock is held for the whole command,
 * and then through the record's own lock; the painting side takes a copy with state().
 */
#include "config/gui/SheetProgress.h"

#include <QMetaObject>

namespace config {

// A new total resets the current value, so send the total before the first current value. Showing
// the bar keeps the earlier total.
void SheetProgress::command(uint32_t command, int32_t argument)
{
    {
        std::lock_guard lock(mutex_);
        switch (command) {
        case kProgressShow:
            state_.current = 0;
            state_.visible = true;
            break;
        case kProgressSetTotal:
            state_.total = argument;
            state_.current = 0;
            return; // nothing drawn
        case kProgressSetCurrent: state_.current = argument; break;
        case kProgressHide:
            state_.current = 0;
            state_.visible = false;
            break;
        default: return;
        }
    }
    // The repaint is queued after the record's lock is released, so state() is not held up by it.
    if (QWidget* sheet = sheet_.data())
        QMetaObject::invokeMethod(sheet, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

SheetProgress::State SheetProgress::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void SheetProgressLink::publish(SheetProgress* progress)
{
    std::lock_guard lock(mutex_);
    progress_ = progress;
}

// Waits for a send() in progress, so the record may be destroyed once this returns. The comparison
// keeps a late withdrawal from removing another record published since.
void SheetProgressLink::withdraw(SheetProgress* progress)
{
    std::lock_guard lock(mutex_);
    if (progress_ == progress)
        progress_ = nullptr;
}

bool SheetProgressLink::send(uint32_t command, int32_t argument)
{
    std::lock_guard lock(mutex_);
    if (progress_ == nullptr)
        return false;
    progress_->command(command, argument);
    return true;
}

std::function<void(int, int)> sheetProgressSender(std::shared_ptr<SheetProgressLink> link)
{
    if (!link)
        return {};
    return [link = std::move(link)](int command, int value) { link->send(static_cast<uint32_t>(command), value); };
}

} // namespace config
