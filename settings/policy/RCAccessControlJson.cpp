#include "settings/policy/RCAccessControlJson.h"

#include <optional>

#include <json/json.h>

#include "core/logging/Logging.h"
#include "settings/policy/PolicyJson.h"

namespace klclientbase
{
namespace
{
// The member as an integer from `lowest` to `highest`; nothing otherwise.
std::optional<int> MemberInRange(const Json::Value& object, const char* name, int lowest,
                                 int highest)
{
    int value = 0;
    if (!klhelper::ReadIntMember(object, name, value) || value < lowest || value > highest)
    {
        return std::nullopt;
    }
    return value;
}

void ReadAccessValue(const Json::Value& object, const char* name, RCAccessControl::WhatAccess item,
                     RCAccessControl& control)
{
    if (const std::optional<int> value = MemberInRange(object, name, AccessAllowed, AccessDenied))
    {
        control.SetAccess(item, *value);
    }
}

// Members that know only "allowed" and "denied"; 1 is ignored.
std::optional<int> AllowedOrDenied(const Json::Value& object, const char* name)
{
    const std::optional<int> value = MemberInRange(object, name, AccessAllowed, AccessDenied);
    if (value && *value == AccessAfterConfirmation)
    {
        return std::nullopt;
    }
    return value;
}

void ReadCustomItems(const Json::Value& object, RCAccessControl& control)
{
    ReadAccessValue(object, "AllowViewDesktop", RCAccessControl::AllowPartnerViewDesktop, control);
    ReadAccessValue(object, "AllowRemoteControl", RCAccessControl::RemoteControl, control);
    ReadAccessValue(object, "AllowTransferFiles", RCAccessControl::FileTransfer, control);
    ReadAccessValue(object, "AllowVPNConnections", RCAccessControl::AllowVPN, control);
    ReadAccessValue(object, "AllowControlKolmarinth", RCAccessControl::ControlRemoteKL, control);
    if (const std::optional<int> filebox = AllowedOrDenied(object, "AllowTransferFilesWithFilebox"))
    {
        control.SetAccess(RCAccessControl::ShareMyFiles, *filebox);
        control.SetAccess(RCAccessControl::ShareFilesWithMe, *filebox);
    }
    ReadAccessValue(object, "AllowPrintOnMyPrinter", RCAccessControl::PrintOnMyPrinters, control);
    ReadAccessValue(object, "AllowPrintOnRemotePrinter", RCAccessControl::PrintOnRemotePrinters,
                    control);
    if (const std::optional<int> direction = AllowedOrDenied(object, "AllowDirectionChange"))
    {
        control.SetAccess(RCAccessControl::SwitchSides, *direction);
    }
    if (const std::optional<int> input = MemberInRange(object, "DisableRemoteInput", 0, 3))
    {
        // 3 means: input allowed, but disabled when the session starts.
        const bool atStart = *input == 3;
        control.SetAccess(RCAccessControl::AllowDisableRemoteInput, atStart ? 0 : *input);
        control.SetFlag(atStart);
    }
}
}  // namespace

AccessTypeMember ApplyAccessControlJson(const std::wstring& text, RCAccessControl& control)
{
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object))
    {
        return AccessTypeMember::Missing;
    }
    AccessTypeMember found = AccessTypeMember::Missing;
    if (object.isMember("AccessType"))
    {
        int profile = 0;
        if (!klhelper::ReadIntMember(object, "AccessType", profile))
        {
            klhelper::Log(L"ParseAccessControlJson: AccessType is not an integer",
                          klhelper::LogLevelWarning);
            found = AccessTypeMember::NotInteger;
        }
        else
        {
            found = AccessTypeMember::Applied;
            if (profile == RCAccessControl::kCustomProfile)
            {
                control.SetProfile(profile);
            }
            else if (profile >= 0 && profile <= 2)
            {
                control = RCAccessControl(profile);
            }
            else
            {
                control = RCAccessControl(RCAccessControl::kDenyAllProfile);
            }
        }
    }
    // A record that is already custom takes the items even from a text that
    // names no profile.
    if (control.GetProfile() == RCAccessControl::kCustomProfile)
    {
        ReadCustomItems(object, control);
    }
    return found;
}

bool ParseAccessControlJson(const std::wstring& text, RCAccessControl& control)
{
    return ApplyAccessControlJson(text, control) != AccessTypeMember::Missing;
}

}  // namespace klclientbase
