#include "settings/policy/ClientSettingsConverter.h"

#include <json/json.h>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/policy/PolicyJson.h"
#include "settings/policy/RCAccessControlJson.h"
#include "settings/store/SettingsKeys.h"

namespace klclientbase
{
namespace
{
using klhelper::ConvertedSetting;
using klhelper::PropertyValue;
using Converted = std::vector<ConvertedSetting>;
namespace P = klhelper::PolicyKeyTable;

bool Is(const std::wstring& policyName, const char* name)
{
    return policyName == klhelper::Utf8ToWString(name);
}

Converted ConvertPasswordStrength(const PropertyValue& value, bool enforce)
{
    static constexpr int kStrength[] = {0, 1, 4, 2, 3};
    const int policy = boost::get<int>(value);
    if (policy < 0 || policy > 4)
    {
        return {};
    }
    return {{L"Security_PasswordStrength", kStrength[policy], enforce}};
}

Converted ConvertCheckForNewVersion(const PropertyValue& value, bool enforce)
{
    static constexpr int kWeek = 604800;
    static constexpr int kThirtyDays = 2592000;
    static constexpr int kNever = -1;
    static constexpr int kInterval[] = {kWeek, kThirtyDays, kNever};
    const int policy = boost::get<int>(value);
    if (policy < 0 || policy > 2)
    {
        return {};
    }
    return {{L"UpdateCheckInterval", kInterval[policy], enforce}};
}

Converted ConvertAutoInstallNewVersions(const PropertyValue& value, bool enforce)
{
    static constexpr int kMode[] = {0, 1, 1, 3};
    const int policy = boost::get<int>(value);
    if (policy < 0 || policy > 3)
    {
        return {};
    }
    return {{L"AutoUpdateMode", kMode[policy], enforce}};
}

Converted ConvertIncomingLanConnections(const PropertyValue& value, bool enforce)
{
    const int policy = boost::get<int>(value);
    if (policy < 0 || policy > 2)
    {
        return {};
    }
    return {{L"General_DirectLAN", policy >= 1, enforce}, {L"LanOnly", policy == 2, enforce}};
}

// An array member, or null or absent (an empty list); nothing for other types.
bool IsArrayOrNothing(const Json::Value& member)
{
    return member.isArray() || member.isNull();
}

std::vector<std::wstring> StringElements(const Json::Value& member)
{
    std::vector<std::wstring> list;
    if (member.isArray())
    {
        for (const Json::Value& element : member)
        {
            if (element.isString())
            {
                list.push_back(klhelper::Utf8ToWString(element.asString()));
            }
        }
    }
    return list;
}

std::vector<int> IntElements(const Json::Value& member)
{
    std::vector<int> list;
    if (member.isArray())
    {
        for (const Json::Value& element : member)
        {
            if (klhelper::IsPolicyJsonInt(element))
            {
                list.push_back(element.asInt());
            }
        }
    }
    return list;
}

Converted ConvertBlackWhitelist(const PropertyValue& value, bool enforce)
{
    Json::Value parsed;
    if (!klhelper::ParsePolicyJsonObject(boost::get<std::wstring>(value), parsed))
    {
        return {};
    }
    const Json::Value& object = parsed;
    struct ListMember
    {
        const char* member;
        const wchar_t* key;
        bool integers;
    };
    static constexpr ListMember kLists[] = {
        {"BlackListQuorlixIds", L"Blacklist", false},
        {"BlackListBuddyAccountNames", L"BlacklistBuddy", false},
        {"BlackListBuddyAccountIds", L"BlacklistBuddyAccountID", true},
        {"BlackListBuddyCompanyNames", L"BlacklistCompany", false},
        {"BlackListBuddyCompanyIds", L"BlacklistCompanyID", true},
        {"WhiteListQuorlixIds", L"Whitelist", false},
        {"WhiteListBuddyAccountNames", L"WhitelistBuddy", false},
        {"WhiteListBuddyAccountIds", L"WhitelistBuddyAccountID", true},
        {"WhiteListBuddyCompanyNames", L"WhitelistCompany", false},
        {"WhiteListBuddyCompanyIds", L"WhitelistCompanyID", true}};
    Converted converted;
    for (const ListMember& list : kLists)
    {
        const Json::Value& member = object[list.member];
        converted.push_back({list.key,
                             list.integers ? PropertyValue(IntElements(member))
                                           : PropertyValue(StringElements(member)),
                             enforce});
    }
    static constexpr std::pair<const char*, const wchar_t*> kFlags[] = {
        {"UseWhiteList", L"UseWhitelist"},
        {"ApplyOnMeetings", L"Apply_Blacklist_Or_Whitelist_On_Meeting"}};
    for (const auto& [member, key] : kFlags)
    {
        const bool present = object.isMember(member);
        const Json::Value& flag = object[member];
        if (!present || flag.isBool())
        {
            converted.push_back({key, present && flag.asBool(), enforce});
        }
    }
    return converted;
}

Converted ConvertWakeOnLan(const PropertyValue& value, bool enforce)
{
    Json::Value parsed;
    if (!klhelper::ParsePolicyJsonObject(boost::get<std::wstring>(value), parsed))
    {
        return {};
    }
    const Json::Value& object = parsed;
    Converted converted;
    for (const auto& [member, key] :
         {std::pair<const char*, const wchar_t*>{"Mode", L"Wol_Mode"}, {"Port", L"Wol_Port"}})
    {
        const bool present = object.isMember(member);
        const Json::Value& number = object[member];
        if (!present || klhelper::IsPolicyJsonInt(number))
        {
            converted.push_back({key, present ? number.asInt() : 0, enforce});
        }
    }
    const bool ipPresent = object.isMember("IP");
    const Json::Value& ip = object["IP"];
    if (!ipPresent || ip.isString())
    {
        converted.push_back({L"Wol_IP",
                             klhelper::Utf8ToWString(ipPresent ? ip.asString() : std::string()),
                             enforce});
    }
    const Json::Value& neighbors = object["Neighbors"];
    if (IsArrayOrNothing(neighbors))
    {
        std::vector<int> list;
        for (const Json::Value& element : neighbors)
        {
            if (klhelper::IsPolicyJsonInt(element))
            {
                list.push_back(element.asInt());
            }
            else if (element.isString())
            {
                const int number =
                    klhelper::StringToInt(klhelper::Utf8ToWString(element.asString()), 0);
                if (number > 0)
                {
                    list.push_back(number);
                }
            }
        }
        converted.push_back({L"Wol_Neighbors", list, enforce});
    }
    return converted;
}

Converted ParseIncomingRCAccessControls(const PropertyValue& value, bool enforce)
{
    RCAccessControl control(0);
    // A profile that is no integer enforces nothing rather than the starting
    // record's full access.
    if (ApplyAccessControlJson(boost::get<std::wstring>(value), control) !=
        AccessTypeMember::Applied)
    {
        return {};
    }
    Converted converted;
    RCAccessControlSettings::SaveCustom(
        RCAccessControlSettings::Server, control,
        [&converted, enforce](const std::wstring& key, int item) {
            converted.push_back({key, item, enforce});
        },
        [&converted, enforce](const std::wstring& key, bool flag) {
            converted.push_back({key, flag, enforce});
        });
    const bool deniesEverything = control.GetFileTransfer() == AccessDenied &&
                                  control.GetAllowPartnerViewDesktop() == AccessDenied &&
                                  control.GetAllowVPN() == AccessDenied;
    converted.push_back({L"Security_AcceptIncoming", !deniesEverything, enforce});
    return converted;
}

Converted ConvertStructured(const std::wstring& policyName, const PropertyValue& value,
                            bool enforce)
{
    using Conversion = Converted (*)(const PropertyValue&, bool);
    static constexpr std::pair<const char*, Conversion> kConversions[] = {
        {P::PasswordStrength, ConvertPasswordStrength},
        {P::BlackWhitelist, ConvertBlackWhitelist},
        {P::CheckForNewVersion, ConvertCheckForNewVersion},
        {P::AutoInstallNewVersions, ConvertAutoInstallNewVersions},
        {P::WakeOnLan, ConvertWakeOnLan},
        {P::IncomingLanConnections, ConvertIncomingLanConnections},
        {P::AccessControlIncoming, ParseIncomingRCAccessControls}};
    for (const auto& [name, conversion] : kConversions)
    {
        if (Is(policyName, name))
        {
            return conversion(value, enforce);
        }
    }
    return {};
}
}  // namespace

ClientSettingsConverter::ClientSettingsConverter()
{
    AddMapping(P::EnableHealthChecks, L"RemoteMonitoring_Activated");
    AddMapping(P::AcceptMessagesFromTrustedAccounts, L"ChatToThisMachine");
    AddMapping(P::HideOnlineStatus, L"HideOnlineStateOfKL");
    AddMapping(P::FullAccessThroughWindowsLogon, L"ACFullAccessOnLoginScreen");
    AddMapping(P::UseUDP, L"useUDP");
    AddMapping(P::LogOutgoingConnections, L"LogOutgoingConnections");
    AddMapping(P::LogIncomingConnections, L"LogIncomingConnections");
    AddMapping(P::ChangesRequireAdmin, L"Security_Adminrights");
}

std::vector<klhelper::ConvertedSetting> ClientSettingsConverter::Convert(
    const std::wstring& policyName, const klhelper::PropertyValue& value, const bool& enforce)
{
    try
    {
        Converted converted = ConvertStructured(policyName, value, enforce);
        if (!converted.empty())
        {
            return converted;
        }
    }
    catch (const boost::bad_get& error)
    {
        klhelper::LogException(
            klhelper::LogFormat(L"ClientSettingsConverter::Convert: policy %1% has a value of "
                                L"another kind") %
                policyName,
            error);
    }
    return SettingsConverterBase::Convert(policyName, value, enforce);
}

}  // namespace klclientbase
