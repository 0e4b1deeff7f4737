#include "network/sessions/datapath/DataAccumulator.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/KLCommandReceiver.h"
#include "network/sessions/members/RSCommandReceiver.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

void DataAccumulator::DeliverCommand(klhelper::BCommand& command)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    std::uint8_t value = commandClass.second;
    if (commandClass.first == 0)
    {
        value = kClassSession;
        command.AddParam(klhelper::BCommand::kParamCommandClass, &value, 1);
    }
    const auto& setup = GetSession().setup;
    if (!setup)
    {
        return;
    }
    if (value == kClassSession && setup->klCommandReceiver)
    {
        setup->klCommandReceiver->ReceivedCommand(command);
        return;
    }
    if (value == kClassRemoteSupport && setup->rsCommandReceiver)
    {
        setup->rsCommandReceiver->ReceivedCommand(command);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DataAccumulator[%1%]::DeliverCommand(): command of "
                                      L"class %2% dropped") %
                      setup->transportNumber % static_cast<int>(value),
                  klhelper::LogLevelVerbose);
}

}  // namespace klnetwork
