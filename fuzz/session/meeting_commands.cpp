// Commands of the network side for one session as the interface receives
// them over the IPC link: the input is a sequence of commands fed to one
// participant manager whose synchronisation has started (each also as an
// access-control carrier), and those of other classes to the session's
// endpoint. No command escapes with an exception or gives a result other
// than 1, 2 or 3; a registered stream is announced only while the manager
// holds it, and a closed one while it still does.
#include <cstdint>
#include <memory>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = 4711;
    const std::shared_ptr<klshared::CParticipantManager> manager =
        connectParam->GetParticipantManager();
    manager->SetMyParticipantIdentifier(klhelper::ParticipantIdentifier(100, 4711));
    const auto held = [&](const klhelper::DataStream& stream)
    {
        klhelper::DataStream copy;
        klfuzz::Require(manager->GetRegStream(stream.streamID, copy) == 2);
    };
    manager->ConnectStreamRegistered(held);
    manager->ConnectStreamClosed(held);
    klshared::CServerClientBase session(connectParam);
    manager->StartFullSynchronisation(4711);
    klfuzz::ForEachCommandRecord(data, size, 64,
                                 [&](const klhelper::BCommand& command)
                                 {
                                     const auto shared =
                                         std::make_shared<klhelper::BCommand>(command);
                                     if (command.GetParamUChar(254).second != 6)
                                     {
                                         session.HandleIpcCommand(shared);
                                     }
                                     const int result = manager->Received_MeetingCommand(shared);
                                     klfuzz::Require(result >= 1 && result <= 3);
                                     manager->ApplyAccessControlCommand(command);
                                 });
    manager->GetPartnerDisplayName(60);
    manager->GetParticipantIdentifiersSorted();
    return 0;
}
