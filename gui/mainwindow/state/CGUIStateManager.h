#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/mainwindow/state/CGUIState.h"
#include "ipc/dispatch/IpcCommandHandlerBase.h"

namespace klgui
{

class CStatusTextState;
class GuiTimerSource;

// The interface's receiver of the network side's GUI-state beacons (class 1,
// type 54: parameter 1 state id, 2 active, 3 value) and status texts (type
// 7: 1 text id, 2 status code, 3 and 4 replacements). A beacon reaches the
// subscribers of its state id only when the number of sources reporting the
// id active leaves or reaches zero; a status text goes to the status-text
// state, which the manager creates and keeps as its first listener.
//
// Threads: HandleCommand on the thread that delivers IPC commands; AddListener,
// StartAll and StopAll on the main thread; Subscribe from the listeners'
// Start. Each table has its own lock, and no lock is held while a listener
// is called, except that StopAll calls Stop under the listeners lock.
class CGUIStateManager : public klinterprocessbase::IpcCommandHandlerBase
{
public:
    struct Options
    {
        GuiStateExecutor executor = IOServiceGuiStateExecutor();
        // The status-text state's message timer; the I/O worker's by default.
        std::shared_ptr<GuiTimerSource> timers;
    };

    // Makes the manager and registers it for its commands at the endpoint
    // (which keeps only a weak reference); an empty endpoint registers
    // nothing and is logged.
    static std::shared_ptr<CGUIStateManager> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint);
    static std::shared_ptr<CGUIStateManager> Create(
        const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint, Options options);

    explicit CGUIStateManager(Options options);
    ~CGUIStateManager() override;

    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void GetCommands(klinterprocessbase::CommandMap& commands) override;

    void AddListener(const std::shared_ptr<CGUIState>& listener);
    void StartAll();
    void StopAll();
    void Subscribe(std::int32_t stateId, const std::weak_ptr<CGUIState>& listener);

    const std::shared_ptr<CStatusTextState>& GetStatusTextState() const { return m_statusText; }
    const GuiStateExecutor& GetExecutor() const { return m_options.executor; }

    // The translated text of `textId`; with a non-empty first replacement the
    // text is a format with numbered placeholders fed the first and, when
    // not empty, the second. A text that does not format is logged and
    // answered unformatted.
    static std::wstring GetStatusMessageText(const std::wstring& textId, const std::wstring& first,
                                             const std::wstring& second);

private:
    void HandleGUIState(const klhelper::BCommand& command);
    void HandleStatusText(const klhelper::BCommand& command);
    // Counts the sources of the id; true when the count's being zero changed.
    bool UpdateCounter(std::int32_t stateId, bool active);

    const Options m_options;
    std::mutex m_listenersLock;
    std::vector<std::shared_ptr<CGUIState>> m_listeners;
    std::shared_ptr<CStatusTextState> m_statusText;
    std::mutex m_subscriptionsLock;
    std::map<std::int32_t, std::list<std::weak_ptr<CGUIState>>> m_subscriptions;
    std::mutex m_countersLock;
    std::map<std::int32_t, std::int32_t> m_counters;
};

}  // namespace klgui
