#include "gui/server/panel/ServerControlOSX.h"

#include <mutex>
#include <utility>

#include "core/wire/BCommand.h"

namespace klgui
{
namespace
{

std::mutex g_meetingQueryMutex;
ServerControlOSX::MeetingStartedQuery g_meetingQuery;

bool IsMeetingStarted()
{
    ServerControlOSX::MeetingStartedQuery query;
    {
        std::lock_guard<std::mutex> lock(g_meetingQueryMutex);
        query = g_meetingQuery;
    }
    return query && query();
}

}  // namespace

ServerControlOSX::ServerControlOSX() = default;

ServerControlOSX::~ServerControlOSX() = default;

void ServerControlOSX::SetMeetingStartedQuery(MeetingStartedQuery query)
{
    std::lock_guard<std::mutex> lock(g_meetingQueryMutex);
    g_meetingQuery = std::move(query);
}

bool ServerControlOSX::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command || command->GetCommandType() != kRefreshHeaderType)
    {
        return false;
    }
    Refresh();
    return true;
}

void ServerControlOSX::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kControlCommandClass][klinterprocessbase::PriorityDefault].insert(kRefreshHeaderType);
}

void ServerControlOSX::SetConnectionMode(std::uint32_t mode)
{
    StoreConnectionMode(mode);
    Refresh();
}

std::vector<ControlMenuItem> ServerControlOSX::GetMenuItems() const
{
    if (IsMeetingStarted())
    {
        return {{1, L"IDS_WIDGET_SESSIONLIST_TITLE", false},
                {2, L"IDS_WIDGET_BACKMONITOR_TITLE", false}};
    }
    return {{1, L"IDS_WIDGET_SESSIONLIST_TITLE_RC", false}};
}

}  // namespace klgui
