#include "network/ipc/IpcSenderKinds.h"

#include "core/wire/ipc/IpcLinkVocabulary.h"

namespace klnetwork
{
namespace
{

using namespace klhelper::ipclink;

// The link's own steps, which a connection may take before it has
// registered as any kind.
constexpr std::uint32_t kAnyConnection = 0xffffffffu;
constexpr std::uint32_t kEveryKind =
    ProcessTypeInterface | ProcessTypeDesktop | ProcessTypeExternalApi | ProcessTypeMonitoring;
constexpr std::uint32_t kInterfaceAndDesktop = ProcessTypeInterface | ProcessTypeDesktop;
constexpr std::uint32_t kInterfaceAndExternalApi = ProcessTypeInterface | ProcessTypeExternalApi;

struct SenderRule
{
    std::uint8_t controlType;
    std::uint32_t kinds;
};

constexpr SenderRule kRules[] = {
    {Control_InitIPC, kAnyConnection},
    {Control_DisconnectIPC, kAnyConnection},
    {Control_IPCAuth, kAnyConnection},
    {Control_Echo, kAnyConnection},
    {Control_IPC_Connected, kEveryKind},
    {Control_SubscribeRouterTime, kEveryKind},
    {Control_SessionCount, kEveryKind},
    {Control_ProxyInformation, kInterfaceAndDesktop},
    {Control_StatisticsValue, kInterfaceAndDesktop},
    {Control_BlockInformation, kInterfaceAndDesktop},
    {Control_ProviderRegistration, kInterfaceAndExternalApi},
    {Control_SecureNetworkSend, kInterfaceAndExternalApi},
    {Control_SecureNetworkRegister, kInterfaceAndExternalApi},
    {Control_SecureNetworkUnregister, kInterfaceAndExternalApi},
    {Control_SecureNetworkDataReply, kInterfaceAndExternalApi},
};

}  // namespace

std::uint32_t AllowedSenderKinds(std::uint8_t controlType)
{
    for (const SenderRule& rule : kRules)
    {
        if (rule.controlType == controlType)
        {
            return rule.kinds;
        }
    }
    return ProcessTypeInterface;
}

bool IsAllowedSender(std::uint8_t controlType, std::uint32_t processType)
{
    // A single bit of the known kinds: a connection that has not registered
    // (type 0) or claims several kinds at once is none of them.
    const std::uint32_t kinds = AllowedSenderKinds(controlType);
    if (kinds == kAnyConnection)
    {
        return true;
    }
    const bool single = processType != 0 && (processType & (processType - 1)) == 0;
    return single && (kinds & processType) != 0;
}

}  // namespace klnetwork
