#include "gui/contacts/CBuddyClientReceive.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/client/CRestoreSession.h"

namespace klgui
{

namespace
{
constexpr std::uint8_t kParamMessageKind = 7;
constexpr std::uint8_t kParamSenderID = 3;
constexpr std::uint8_t kParamInstantSupport = 37;
}  // namespace

bool CBuddyClientReceive::ReceivedOnlineNotification(const klhelper::BCommand& message)
{
    if (message.GetParamUInt(kParamMessageKind).second != kOnlineNotification)
    {
        return false;
    }
    const std::uint32_t sender = message.GetParamUInt(kParamSenderID).second;
    if (sender == 0)
    {
        klhelper::Log(L"Received Online Notification: QuorlixID of the sender is zero !",
                      klhelper::LogLevelWarning);
        return true;
    }
    const bool instantSupport = message.GetParamBool(kParamInstantSupport).second;
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(
            L"Received Online Notification: no main thread, the session restore "
            L"does not learn of it",
            klhelper::LogLevelWarning);
        return true;
    }
    mainThread->Post(
        [sender, instantSupport]
        { CRestoreSession::GetInstance()->OnOnlineNotification(sender, instantSupport); });
    return true;
}

}  // namespace klgui
