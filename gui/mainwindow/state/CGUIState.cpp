#include "gui/mainwindow/state/CGUIState.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"

namespace klgui
{

GuiStateExecutor IOServiceGuiStateExecutor()
{
    return [](std::function<void()> work)
    {
        auto* service = klhelper::CIOService::Instance();
        if (!service)
        {
            klhelper::Log(L"CGUIState::PostUpdate(): no I/O service, update dropped",
                          klhelper::LogLevelWarning);
            return;
        }
        boost::asio::post(*service, std::move(work));
    };
}

CGUIState::CGUIState(GuiStateExecutor executor) : m_executor(std::move(executor)) {}

void CGUIState::SetState(std::int32_t stateId, std::int32_t value, bool active)
{
    {
        std::lock_guard<std::mutex> lock(m_entriesLock);
        m_entries[stateId] = Entry{value, active};
    }
    PostUpdate();
}

CGUIState::Entry CGUIState::GetState(std::int32_t stateId) const
{
    std::lock_guard<std::mutex> lock(m_entriesLock);
    const auto found = m_entries.find(stateId);
    return found == m_entries.end() ? Entry{} : found->second;
}

void CGUIState::PostUpdate()
{
    // shared_from_this throws std::bad_weak_ptr when no shared pointer owns us.
    std::shared_ptr<CGUIState> self = shared_from_this();
    m_executor([self] { self->UpdateImpl(); });
}

}  // namespace klgui
