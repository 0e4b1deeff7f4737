#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace klgui
{

// What a chat with contacts needs of the view it prints into and takes
// typed lines from: the main window's chat pane, or the chat window the
// sign-in window opens. The chat's logic (BuddyChatWindowOSX) only talks to
// it through these three operations.
//
// Threads: main thread. The send block runs there, inside the view's send
// action; it may print into the same view.
class BuddyChatView
{
public:
    using SendMessageBlock = std::function<void(const std::wstring& text)>;

    virtual ~BuddyChatView() = default;

    // What a typed line is handed to; empty: typed lines go nowhere.
    virtual void SetSendMessageBlock(SendMessageBlock block) = 0;
    // Appends a line to the history: the header (when there is one) and the
    // message share that line.
    virtual void PrintMessage(const std::wstring& message,
                              const std::optional<std::wstring>& header) = 0;
    virtual void SetSendEnabled(bool enabled) = 0;
};

// The chat views of the shown windows, by window number: a window that
// holds one registers it while it lives, a chat attaches to the view of its
// window. Main thread. The directory holds the views weakly.
void RegisterBuddyChatView(std::int64_t windowNumber, const std::weak_ptr<BuddyChatView>& view);
void UnregisterBuddyChatView(std::int64_t windowNumber);
// Empty when that window has no chat view (or it is gone).
std::shared_ptr<BuddyChatView> FindBuddyChatView(std::int64_t windowNumber);

}  // namespace klgui
