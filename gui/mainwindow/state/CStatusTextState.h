#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "gui/mainwindow/state/CGUIState.h"

namespace klgui
{

class GuiTimer;
class GuiTimerSource;

// Decides the main window's status line: the first active GUI state of its
// priority list, a temporary message of the network side (shown for 8
// seconds unless a state of higher priority hides it), or else the text of
// the ID label state (for the LAN addresses, that their port is in use while
// the network side cannot listen on it). Publishes [priority as decimal text, text] as the
// setting "CGSComplexStatus" of the process's user settings.
//
// Threads: SetStatusText on the thread that delivers IPC commands; Start and
// Stop on the main thread; UpdateImpl on the executor's thread (the I/O
// worker); the message timer's expiry on the timer source's thread. Created
// by CGUIStateManager in a shared pointer.
class CStatusTextState : public CGUIState
{
public:
    // How long a temporary message stays.
    static constexpr std::chrono::seconds kMessageDuration{8};

    CStatusTextState(GuiStateExecutor executor, std::shared_ptr<GuiTimerSource> timers);
    ~CStatusTextState() override;

    void Start(CGUIStateManager& manager) override;
    // Drops the message timer; later messages stay until replaced.
    void Stop() override;

    // A temporary message; its status code is its priority.
    void SetStatusText(std::int32_t statusCode, const std::wstring& textId,
                       const std::wstring& first, const std::wstring& second);

protected:
    void UpdateImpl() override;

private:
    struct PriorityEntry
    {
        std::int32_t stateId;
        std::int32_t priority;
        const wchar_t* textId;
    };

    void Publish(std::int32_t priority, const std::wstring& text);
    void OnMessageExpired();

    const std::shared_ptr<GuiTimerSource> m_timers;
    boost::signals2::scoped_connection m_idLabelConnection;
    boost::signals2::scoped_connection m_lanPortConnection;

    // Recursive: SetStatusText holds it while the update may look at the
    // message, and UpdateImpl looks at the message under the list lock.
    std::recursive_mutex m_messageLock;
    std::unique_ptr<GuiTimer> m_messageTimer;
    std::wstring m_messageText;
    std::int32_t m_messagePriority = 0;
    bool m_messageActive = false;
    bool m_stopped = false;

    std::recursive_mutex m_listLock;
    std::vector<PriorityEntry> m_priorityList;

    std::mutex m_updateLock;
};

}  // namespace klgui
