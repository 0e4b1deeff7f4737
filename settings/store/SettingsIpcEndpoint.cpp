#include "settings/store/SettingsIpcEndpoint.h"

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "platform/process/SharedSlot.h"

namespace klshared
{
namespace
{
klplatform::SharedSlot<ISettingsIpcEndpoint> g_endpoint;

constexpr std::uint8_t kInfoValueCommandType = klhelper::ipclink::Control_StatisticsValue;
constexpr std::uint8_t kInfoValueCommandClass = 1;
}  // namespace

std::uint32_t ISettingsIpcEndpoint::SendCommandWithResponse(const klhelper::BCommand& command,
                                                            std::uint32_t destinationMask,
                                                            ResponseCallback callback,
                                                            std::uint32_t /*timeoutSeconds*/)
{
    klhelper::Log(klhelper::LogFormat(L"ISettingsIpcEndpoint::SendCommandWithResponse: this "
                                      L"endpoint routes no answers, %1% cancelled") %
                      command.ToString(),
                  klhelper::LogLevelWarning);
    SendCommand(command, destinationMask);
    if (callback)
    {
        callback(klhelper::BCommand(), ResponseCancelled);
    }
    return 0;
}

std::shared_ptr<ISettingsIpcEndpoint> GetSettingsIpcEndpoint()
{
    return g_endpoint.Get();
}

void SetSettingsIpcEndpoint(std::shared_ptr<ISettingsIpcEndpoint> endpoint)
{
    g_endpoint.Set(std::move(endpoint));
}

void SendInfoValue(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                   std::int64_t value)
{
    klhelper::BCommand command(kInfoValueCommandType, kInfoValueCommandClass, nullptr);
    std::uint8_t number[4];
    klhelper::WriteLE32(number, parameterNumber);
    command.AddParam(klhelper::ipccontrol::statisticsvalue::kSlot, number, sizeof(number));
    klhelper::AddParamUInt64(command, klhelper::ipccontrol::statisticsvalue::kValue,
                             static_cast<std::uint64_t>(value));
    endpoint.SendCommand(command, ISettingsIpcEndpoint::kServiceProcessType);
}

void SendInfoText(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                  const std::wstring& text)
{
    klhelper::BCommand command(kInfoValueCommandType, kInfoValueCommandClass, nullptr);
    std::uint8_t number[4];
    klhelper::WriteLE32(number, parameterNumber);
    command.AddParam(klhelper::ipccontrol::statisticsvalue::kSlot, number, sizeof(number));
    command.AddParam(klhelper::ipccontrol::statisticsvalue::kText, text);
    endpoint.SendCommand(command, ISettingsIpcEndpoint::kServiceProcessType);
}

}  // namespace klshared
