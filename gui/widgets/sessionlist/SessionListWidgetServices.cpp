#include "gui/widgets/sessionlist/SessionListWidgetServices.h"

#include <mutex>
#include <utility>

namespace klgui
{

namespace session_list_widget_services
{
std::mutex g_mutex;
SessionListWidgetServices g_services;
}  // namespace session_list_widget_services

void SetSessionListWidgetServices(SessionListWidgetServices services)
{
    std::lock_guard<std::mutex> lock(session_list_widget_services::g_mutex);
    session_list_widget_services::g_services = std::move(services);
}

SessionListWidgetServices GetSessionListWidgetServices()
{
    std::lock_guard<std::mutex> lock(session_list_widget_services::g_mutex);
    return session_list_widget_services::g_services;
}

}  // namespace klgui
