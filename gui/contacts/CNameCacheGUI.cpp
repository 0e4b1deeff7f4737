#include "gui/contacts/CNameCacheGUI.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{
using namespace klhelper::ipclink;
namespace namecache = klhelper::ipccontrol::namecache;

// The other processes but the service and this one.
constexpr std::uint32_t kNamePushDestination =
    (ProcessTypeInterface | ProcessTypeDesktop) & ~ProcessTypeInterface;

}  // namespace

bool CNameCacheGUI::Create()
{
    return klshared::CNameCache::Install(std::make_shared<CNameCacheGUI>());
}

std::wstring CNameCacheGUI::GetPreferredName(std::uint32_t)
{
    return std::wstring();
}

std::wstring CNameCacheGUI::GetPrimaryName(std::uint32_t numericID)
{
    const auto root = CBListRoot::GetInstance();
    const auto computer = root ? root->GetComputerByClientID(numericID, false) : nullptr;
    return computer ? computer->GetName() : std::wstring();
}

std::wstring CNameCacheGUI::GetSecondaryName(std::uint32_t numericID)
{
    const auto root = CBListRoot::GetInstance();
    const auto contact = root ? root->GetContactByClientID(numericID, false) : nullptr;
    return contact ? contact->GetName() : std::wstring();
}

void CNameCacheGUI::HandleNameCacheRequest(const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!command || !endpoint)
    {
        return;
    }
    const klhelper::ByteArrayTuple id = command->GetParam(namecache::kNumericId);
    std::uint32_t numericID = 0;
    if (id.Length() >= 4)
    {
        const unsigned char* bytes = id.Data();
        numericID =
            static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
            static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }
    endpoint->SendCommand(
        MakeNamePush(numericID, GetSecondaryName(numericID), GetPrimaryName(numericID)),
        kNamePushDestination);
}

klhelper::BCommand CNameCacheGUI::MakeNamePush(std::uint32_t numericID,
                                               const std::wstring& contactName,
                                               const std::wstring& computerName)
{
    klhelper::BCommand push(Control_NameCachePush, ClassControl, nullptr);
    push.AddParamUInt(namecache::kNumericId, numericID);
    push.AddParam(namecache::kContactName, contactName);
    push.AddParam(namecache::kComputerName, computerName);
    return push;
}

}  // namespace klgui
