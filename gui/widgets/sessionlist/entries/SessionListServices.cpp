#include "gui/widgets/sessionlist/entries/SessionListServices.h"

#include <mutex>
#include <utility>

namespace klgui
{

namespace sessionlist_entries
{
std::mutex g_sessionListServicesMutex;
SessionListServices g_sessionListServices;
}  // namespace sessionlist_entries

void SetSessionListServices(SessionListServices services)
{
    std::lock_guard<std::mutex> lock(sessionlist_entries::g_sessionListServicesMutex);
    sessionlist_entries::g_sessionListServices = std::move(services);
}

SessionListServices GetSessionListServices()
{
    std::lock_guard<std::mutex> lock(sessionlist_entries::g_sessionListServicesMutex);
    return sessionlist_entries::g_sessionListServices;
}

}  // namespace klgui
