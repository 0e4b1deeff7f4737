#include "network/meeting/CStreamManager.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

void CStreamManager::ReceivedDataStream(const klhelper::CCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::ReceivedDataStream(): no data "
                                      L"streams in this program, %2% bytes dropped") %
                      GetSession().logNumber % command.GetLength(),
                  klhelper::LogLevelWarning);
}

void CStreamManager::OutgoingKLCommand(const klhelper::BCommand& command)
{
    klhelper::Log(klhelper::LogFormat(L"CStreamManager[%1%]::OutgoingKLCommand(): no data "
                                      L"streams in this program, command %2% dropped") %
                      GetSession().logNumber % static_cast<int>(command.GetCommandType()),
                  klhelper::LogLevelWarning);
}

// No stream has a subscriber yet: nothing to remove.
void CStreamManager::RemoveSubscribers(std::uint32_t) {}

}  // namespace klnetwork
