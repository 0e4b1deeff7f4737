#include "settings/SettingsIpcEndpoint.h"

#include <mutex>

#include "core/BCommand.h"
#include "core/ValueSerialization.h"

namespace klshared
{
namespace
{
std::mutex g_endpointMutex;
std::shared_ptr<ISettingsIpcEndpoint> g_endpoint;

constexpr std::uint8_t kInfoValueCommandType = 23;
constexpr std::uint8_t kInfoValueCommandClass = 1;
}  // namespace

std::shared_ptr<ISettingsIpcEndpoint> GetSettingsIpcEndpoint()
{
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    return g_endpoint;
}

void SetSettingsIpcEndpoint(std::shared_ptr<ISettingsIpcEndpoint> endpoint)
{
    std::shared_ptr<ISettingsIpcEndpoint> previous;
    std::lock_guard<std::mutex> lock(g_endpointMutex);
    previous.swap(g_endpoint);
    g_endpoint = std::move(endpoint);
}

void SendInfoValue(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                   std::int64_t value)
{
    klhelper::BCommand command(kInfoValueCommandType, kInfoValueCommandClass, nullptr);
    std::uint8_t number[4];
    klhelper::WriteLE32(number, parameterNumber);
    command.AddParam(1, number, sizeof(number));
    std::uint8_t bytes[8];
    klhelper::WriteLE64(bytes, static_cast<std::uint64_t>(value));
    command.AddParam(2, bytes, sizeof(bytes));
    endpoint.SendCommand(command, ISettingsIpcEndpoint::kServiceProcessType);
}

void SendInfoText(ISettingsIpcEndpoint& endpoint, std::uint32_t parameterNumber,
                  const std::wstring& text)
{
    klhelper::BCommand command(kInfoValueCommandType, kInfoValueCommandClass, nullptr);
    std::uint8_t number[4];
    klhelper::WriteLE32(number, parameterNumber);
    command.AddParam(1, number, sizeof(number));
    command.AddParam(3, text);
    endpoint.SendCommand(command, ISettingsIpcEndpoint::kServiceProcessType);
}

}  // namespace klshared
