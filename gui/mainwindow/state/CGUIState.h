#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace klgui
{

class CGUIStateManager;

// Where GUI state objects run their recomputation: the default hands it to
// the process-wide I/O service (the I/O worker thread); tests queue it.
using GuiStateExecutor = std::function<void(std::function<void()>)>;
GuiStateExecutor IOServiceGuiStateExecutor();

// The base of the interface's state objects: a table of the network side's
// GUI-state entries (value and active flag per state id) and an asynchronous
// recomputation (UpdateImpl) that publishes a result as a setting.
//
// Threads: SetState and GetState from any thread, under the entries lock;
// UpdateImpl runs where the executor runs it (the I/O worker), never inline.
// Always owned by a shared pointer (PostUpdate needs one).
class CGUIState : public std::enable_shared_from_this<CGUIState>
{
public:
    struct Entry
    {
        std::int32_t value = 0;
        bool active = false;
    };

    explicit CGUIState(GuiStateExecutor executor = IOServiceGuiStateExecutor());
    virtual ~CGUIState() = default;
    CGUIState(const CGUIState&) = delete;
    CGUIState& operator=(const CGUIState&) = delete;

    // Subscribes to what the object needs; called once by the manager.
    virtual void Start(CGUIStateManager& manager) = 0;
    virtual void Stop() {}

    void SetState(std::int32_t stateId, std::int32_t value, bool active);
    // Value 0 and inactive for an id without entry.
    Entry GetState(std::int32_t stateId) const;
    // Posts UpdateImpl with a strong reference; throws std::bad_weak_ptr on
    // an object that no shared pointer owns.
    void PostUpdate();

protected:
    virtual void UpdateImpl() = 0;

private:
    const GuiStateExecutor m_executor;
    mutable std::mutex m_entriesLock;
    std::map<std::int32_t, Entry> m_entries;
};

}  // namespace klgui
