#include "settings/RCAccessControlJson.h"

#include <json/json.h>

#include "core/Logging.h"
#include "settings/PolicyJson.h"

namespace klshared
{
namespace
{
// The member when it holds an integer from 0 to `maximum`.
bool ReadAccess(const Json::Value& object, const char* name, int maximum, int& value)
{
    int read = 0;
    if (!ReadIntMember(object, name, read) || read < 0 || read > maximum)
    {
        return false;
    }
    value = read;
    return true;
}

template <typename Setter>
void ReadItem(const Json::Value& object, const char* name, Setter set)
{
    int value = 0;
    if (ReadAccess(object, name, 2, value))
    {
        set(value);
    }
}

void ReadCustomItems(const Json::Value& object, klclientbase::RCAccessControl& record)
{
    using klclientbase::RCAccessControl;
    ReadItem(object, "AllowViewDesktop", [&](int v) { record.SetAllowPartnerViewDesktop(v); });
    ReadItem(object, "AllowRemoteControl", [&](int v) { record.SetRemoteControl(v); });
    ReadItem(object, "AllowTransferFiles", [&](int v) { record.SetFileTransfer(v); });
    ReadItem(object, "AllowVPNConnections", [&](int v) { record.SetAllowVPN(v); });
    ReadItem(object, "AllowControlKolmarinth", [&](int v) { record.SetControlRemoteKL(v); });
    int value = 0;
    if (ReadAccess(object, "AllowTransferFilesWithFilebox", 2, value) &&
        value != RCAccessControl::AfterConfirmation)
    {
        record.SetShareMyFiles(value);
        record.SetShareFilesWithMe(value);
    }
    ReadItem(object, "AllowPrintOnMyPrinter", [&](int v) { record.SetPrintOnMyPrinters(v); });
    ReadItem(object, "AllowPrintOnRemotePrinter",
             [&](int v) { record.SetPrintOnRemotePrinters(v); });
    if (ReadAccess(object, "AllowDirectionChange", 2, value) &&
        value != RCAccessControl::AfterConfirmation)
    {
        record.SetSwitchSides(value);
    }
    if (ReadAccess(object, "DisableRemoteInput", 3, value))
    {
        record.SetAllowDisableRemoteInput(value == 3 ? 0 : value);
        record.SetFlag(value == 3);
    }
}
}  // namespace

bool ReadRCAccessControlFromJson(const std::wstring& text, klclientbase::RCAccessControl& record)
{
    Json::Value object;
    if (!ParsePolicyJsonObject(text, object) || !object.isMember("AccessType"))
    {
        return false;
    }
    int accessType = 0;
    if (!ReadIntMember(object, "AccessType", accessType))
    {
        klhelper::Log(L"ReadRCAccessControlFromJson: AccessType is not an integer", 300);
        return false;
    }
    if (accessType >= 0 && accessType <= 2)
    {
        record = klclientbase::RCAccessControl(accessType);
    }
    else if (accessType == klclientbase::RCAccessControl::kCustomProfile)
    {
        record.SetProfile(accessType);
    }
    else
    {
        record = klclientbase::RCAccessControl(klclientbase::RCAccessControl::kDenyAllProfile);
    }
    if (record.GetProfile() == klclientbase::RCAccessControl::kCustomProfile)
    {
        ReadCustomItems(object, record);
    }
    return true;
}

}  // namespace klshared
