#pragma once

#include <memory>
#include <string>

#include "settings/records/RCAccessControl.h"

namespace klgui
{

// What the connecting side knows of the password of one partner: what the
// password prompt showed and took, and what the partner's challenge said.
struct PasswordDialogStatus
{
    std::wstring promptText;
    klclientbase::RCAccessControl accessControl{klclientbase::RCAccessControl::kUndefinedProfile};
    int accessControlSelection = -1;
    std::uint32_t connectionMode = 0;
    std::wstring password;
    std::wstring osLogonUser;
    std::wstring osLogonPassword;
    std::wstring partnerText;
    std::wstring emptyPasswordText;
    bool osLogonAllowed = false;
    bool osLogonSelected = false;
    bool choice = false;
    bool partnerFlag = false;
    bool wrongPassword = false;

    // Copying the access control resets its selection.
    void SetAccessControl(const klclientbase::RCAccessControl& access)
    {
        accessControl = access;
        accessControlSelection = -1;
    }
};

// The process-wide cache of the passwords that logged in, by partner ID, so
// that a second connection to the same partner need not ask again. Any
// thread (one lock).
class PasswordCache
{
public:
    static std::shared_ptr<PasswordDialogStatus> Find(const std::wstring& partnerID);
    static void Store(const std::wstring& partnerID,
                      const std::shared_ptr<PasswordDialogStatus>& record);
    static void Clear();
};

}  // namespace klgui
