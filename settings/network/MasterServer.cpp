#include "settings/network/MasterServer.h"

#include <exception>

#include "core/logging/Logging.h"
#include "core/master/MasterServerList.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klhelper
{
namespace
{

std::uint32_t DrawRandomWord()
{
    try
    {
        KLAutoSeededRandomPool pool;
        return pool.GenerateWord32(0, 0xFFFFFFFFu);
    }
    catch (const std::exception& exception)
    {
        LogException(L"GetMasterServer: no random number, taking the first host", exception);
        return 0;
    }
}

MasterServerList& ProcessMasterServerList()
{
    static MasterServerList list(&DrawRandomWord);
    return list;
}

}  // namespace

std::wstring DefaultBuiltInMasterServer()
{
    return L"master.kolmarinth.com";
}

std::wstring DefaultBuiltInMasterServerEarlier()
{
    return L"master.quorlix.com";
}

std::wstring GetMasterServer(int hint, const std::wstring& configuredServer, bool useList)
{
    return ProcessMasterServerList().GetMasterServer(&DefaultBuiltInMasterServer, hint,
                                                     configuredServer, useList);
}

std::wstring GetMasterServer(ISettings& settings, int hint, const std::wstring& configuredServer,
                             bool useList)
{
    return ProcessMasterServerList().GetMasterServer(
        [&settings] { return settings.GetString(BaseSettingsKeys::BuiltInMasterServer); }, hint,
        configuredServer, useList);
}

}  // namespace klhelper
