#include "app/environment/ProcessIdentity.h"

#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "platform/application/desktop/SystemControls.h"

int GetCurrentUserId()
{
    return klhelper::GetUID();
}

int GetConsoleUserId()
{
    return klhelper::GetConsoleUserID();
}

std::optional<std::string> GetHardwareModel()
{
    std::string model = klplatform::HardwareModel();
    if (model.empty())
    {
        return std::nullopt;
    }
    return model;
}

bool IsValidOEMID(const std::wstring& oemId)
{
    klhelper::Log(
        klhelper::LogFormat(L"IsValidOEMID: oemid:\"%1%\" length:\"%2%\"") % oemId % oemId.size(),
        klhelper::LogLevelVerbose);
    return oemId.size() == 6 || oemId.size() == 36;
}

bool HasValidOEMID()
{
    return IsValidOEMID(std::wstring());
}
