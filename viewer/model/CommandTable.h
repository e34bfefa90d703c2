#pragma once
// The main window's command and message table: each feature (channel bar, main
// bar commands, control panel, camera toolbar) registers its handlers at set-up
// from its own file, and the window dispatches button ids and its own window
// messages through the table instead of growing a switch.

#include <cstdint>
#include <functional>
#include <map>

namespace viewer {

class CommandTable {
public:
    using CommandHandler = std::function<void(int controlId)>;
    using MessageHandler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    // One handler a control id, or one for a range of ids [first, last].
    void addCommand(int controlId, CommandHandler handler)
    {
        addCommandRange(controlId, controlId, std::move(handler));
    }
    void addCommandRange(int first, int last, CommandHandler handler)
    {
        ranges_[first] = Range{last, std::move(handler)};
    }
    void addMessage(uint32_t message, MessageHandler handler) { messages_[message] = std::move(handler); }

    // True when a handler took it.
    bool dispatchCommand(int controlId) const
    {
        auto it = ranges_.upper_bound(controlId);
        if (it == ranges_.begin())
            return false;
        --it;
        if (controlId > it->second.last || !it->second.handler)
            return false;
        it->second.handler(controlId);
        return true;
    }
    bool dispatchMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) const
    {
        auto it = messages_.find(message);
        if (it == messages_.end() || !it->second)
            return false;
        it->second(message, wParam, lParam);
        return true;
    }
    bool hasCommand(int controlId) const
    {
        auto it = ranges_.upper_bound(controlId);
        return it != ranges_.begin() && controlId <= std::prev(it)->second.last;
    }

private:
    struct Range {
        int last;
        CommandHandler handler;
    };
    std::map<int, Range> ranges_; // by first id
    std::map<uint32_t, MessageHandler> messages_;
};

} // namespace viewer
