#include "session/SessionEvents.h"

#include "session/CEventHub.h"

namespace klgui
{

using namespace klshared;

void RaiseSessionModeEvent(std::int32_t sessionID, std::int32_t sessionMode,
                           std::int32_t sessionType, bool flag)
{
    const auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(PROPERTY_SESSION_ID, sessionID);
    properties->SetInt(PROPERTY_SESSION_MODE, sessionMode);
    properties->SetInt(PROPERTY_SESSION_TYPE, sessionType);
    properties->SetBool(PROPERTY_SESSION_START_FLAG, flag);
    CEventHub::GetInstance()->RaiseEvent(EVENT_SESSION_START, properties);
}

void RaiseSessionInfoEvent(std::int32_t sessionID, std::int32_t sessionMode, std::int32_t endReason,
                           std::int32_t direction, const std::wstring& partnerName,
                           const std::wstring& duration)
{
    const auto properties = std::make_shared<CEventProperties>();
    properties->SetInt(PROPERTY_SESSION_ID, sessionID);
    properties->SetInt(PROPERTY_SESSION_MODE, sessionMode);
    properties->SetInt(PROPERTY_SESSION_END_REASON, endReason);
    properties->SetInt(PROPERTY_SESSION_DIRECTION, direction);
    properties->SetString(PROPERTY_PARTNER_DISPLAY_NAME, partnerName);
    properties->SetString(PROPERTY_SESSION_DURATION, duration);
    CEventHub::GetInstance()->RaiseEvent(EVENT_SESSION_END, properties);
}

}  // namespace klgui
