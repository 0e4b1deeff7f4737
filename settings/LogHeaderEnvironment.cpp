#include "settings/LogHeaderEnvironment.h"

#include "core/DateTime.h"
#include "core/NetworkAddress.h"
#include "core/PlatformUtilities.h"
#include "core/SystemInformation.h"
#include "core/TextConversion.h"
#include "platform/ProcessorCodePath.h"
#include "settings/ISettings.h"
#include "settings/MasterServer.h"
#include "settings/SettingsKeys.h"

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
