#include "network/meeting/CParticipantPseudoRouter.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "transport/router/meeting/CSubscriber.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klnetwork
{

void CParticipantPseudoRouter::AddCommand(
    const std::shared_ptr<klasiolib::PriorizedCommmand>& command)
{
    if (!command)
    {
        return;
    }
    const std::shared_ptr<klasiolib::IRemoteSender> sender = GetRemoteSession();
    if (!sender)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantPseudoRouter%1%::SendPriorizedCommand(): "
                                          L"RemoteSession not valid") %
                          GetParticipantIdentifier(),
                      klhelper::LogLevelWarning);
        return;
    }
    if (const auto subscriber = FindSubscription(command->GetStreamID()))
    {
        // The stream's figures count what left, as with a queue.
        if (const auto stream = subscriber->GetDataStreamRouter())
        {
            stream->AddHandedOut(1, command->GetLength());
        }
    }
    command->RunCompletion();
    sender->SendCmd(command->GetCommand(), {}, {}, kSendSelector);
}

std::shared_ptr<klasiolib::CParticipantRouter>
CParticipantPseudoRouterFactory::CreateParticipantRouter(const klhelper::BCommand& command)
{
    return std::make_shared<CParticipantPseudoRouter>(klhelper::CParticipant(command));
}

}  // namespace klnetwork
