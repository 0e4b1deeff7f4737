#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

std::wstring SessionTypeToString(SessionType type)
{
    switch (type)
    {
        case SessionType::SessionType_Unknown:
            return L"SessionType_Unknown";
        case SessionType::SessionType_MainKeepAliveConnection:
            return L"SessionType_MainKeepAliveConnection";
        case SessionType::SessionType_KeepAliveConnection:
            return L"SessionType_KeepAliveConnection";
        case SessionType::SessionType_RoutingSession:
            return L"SessionType_RoutingSession";
        case SessionType::SessionType_MasterConnect:
            return L"SessionType_MasterConnect";
        case SessionType::SessionType_Ping:
            return L"SessionType_Ping";
        case SessionType::SessionType_KeepAliveRequest:
            return L"SessionType_KeepAliveRequest";
    }
    return L"SessionType_?";
}

std::wstring DirectionToString(SessionDirection direction)
{
    switch (direction)
    {
        case SessionDirection::Dir_Unknown:
            return L"Dir_Unknown";
        case SessionDirection::Dir_Incoming:
            return L"Dir_Incoming";
        case SessionDirection::Dir_Outgoing:
            return L"Dir_Outgoing";
    }
    return L"Dir_?";
}

}  // namespace klasiolib
