#include "config/gui/SheetProgress.h"

#include <QMetaObject>

namespace config {

namespace {
std::mutex g_progressMutex;
SheetProgress* g_pSheetProgress = nullptr; // guarded by g_progressMutex
} // namespace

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
    if (QWidget* sheet = sheet_.data())
        QMetaObject::invokeMethod(sheet, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

SheetProgress::State SheetProgress::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void publishSheetProgress(SheetProgress* progress)
{
    std::lock_guard lock(g_progressMutex);
    g_pSheetProgress = progress;
}

void withdrawSheetProgress(SheetProgress* progress)
{
    std::lock_guard lock(g_progressMutex);
    if (g_pSheetProgress == progress)
        g_pSheetProgress = nullptr;
}

bool sendSheetProgress(uint32_t command, int32_t argument)
{
    std::lock_guard lock(g_progressMutex);
    if (g_pSheetProgress == nullptr)
        return false;
    g_pSheetProgress->command(command, argument);
    return true;
}

} // namespace config
