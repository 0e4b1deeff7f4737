#include "settings/logheader/LogHeaderEnvironment.h"

#include "core/net/NetworkAddress.h"
#include "core/system/PlatformUtilities.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "platform/process/ProcessorCodePath.h"
#include "settings/network/MasterServer.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klhelper
{
namespace
{

class SystemLogHeaderEnvironment final : public LogHeaderEnvironment
{
public:
    std::wstring StartTime() override { return GetCurrentTimeText(false) + GetTimeZoneText(false); }
    std::wstring MasterServer(ISettings& settings) override
    {
        return GetMasterServer(settings, settings.GetInt(BaseSettingsKeys::ClientID),
                               settings.GetString(BaseSettingsKeys::Gatewayname), false);
    }
    std::wstring CPUBrand() override { return GetCPUBrandString(); }
    std::wstring CPUExtensions() override
    {
        return Utf8ToWString(klplatform::ProcessorCodePathTag());
    }
    std::wstring OSVersion() override { return GetOSVersionString(); }
    bool Is64BitCapable() override { return klhelper::Is64BitCapable(); }
    std::wstring LocalIPs() override { return GetLocalIPList(0); }
    int UserID() override { return GetUID(); }
};

}  // namespace

std::unique_ptr<LogHeaderEnvironment> LogHeaderEnvironment::CreateSystem()
{
    return std::make_unique<SystemLogHeaderEnvironment>();
}

}  // namespace klhelper
