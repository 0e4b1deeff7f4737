#include "app/utilities/system/GUIEnvironment.h"

#include <boost/algorithm/string/trim.hpp>

#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/identity/VersionNumber.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{

std::wstring VersionDefault()
{
    return KLUserDefaults::GetKLUserDefaults()->StringForKey(L"Version").value_or(L"");
}

}  // namespace

bool GUIEnvironment::IsPortable()
{
    return klhelper::IsEditionModule5();
}

bool GUIEnvironment::IsNoInstallation()
{
    return klhelper::IsEditionWithoutInstallation();
}

bool GUIEnvironment::HasCustomDesign()
{
    return klhelper::IsEditionCustomized();
}

bool GUIEnvironment::IsFullVersion()
{
    return klhelper::IsEditionFullClient();
}

bool GUIEnvironment::IsHostModule()
{
    return klhelper::IsEditionUnattended();
}

bool GUIEnvironment::IsPockethelp()
{
    return klhelper::IsEditionPockethelp();
}

bool GUIEnvironment::IsPocketmeet()
{
    return klhelper::IsEditionPocketmeet();
}

std::wstring GUIEnvironment::KLVersion()
{
    return boost::algorithm::trim_copy(VersionDefault());
}

bool GUIEnvironment::IsBeta()
{
    const std::wstring version = KLVersion();
    const std::wstring suffix = L"Beta";
    return version.size() >= suffix.size() &&
           version.compare(version.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::wstring GUIEnvironment::BundleVersion()
{
    return std::wstring(klhelper::kMajorVersionText) + L"." + klhelper::kMinorVersionText + L"." +
           klhelper::kBuildNumberText;
}

std::uint32_t GUIEnvironment::MajorVersion()
{
    return klhelper::VersionNumber(VersionDefault()).major;
}

std::uint32_t GUIEnvironment::MinorVersion()
{
    return klhelper::VersionNumber(VersionDefault()).minor;
}

std::uint32_t GUIEnvironment::BuildNumber()
{
    return klhelper::VersionNumber(VersionDefault()).build;
}
