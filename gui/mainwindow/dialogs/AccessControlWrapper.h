#pragma once

#include <string>

namespace klgui
{

// An access-control profile and its file-transfer value as the settings
// hold them: kind 0 the outgoing side ("AccessControl\AC_Client_..."), kind
// 1 the incoming side ("AccessControl\AC_Server_..."). Profiles: 0 full
// access, 1 confirm all, 2 view and show, 3 custom, 4 presentation, 5 and 6
// file transfer, 7 and 8 VPN, 9 deny. Main thread.
class AccessControlWrapper
{
public:
    explicit AccessControlWrapper(int kind);

    int GetKind() const { return m_kind; }
    int GetAccessControlType() const { return m_accessControlType; }
    void SetAccessControlType(int type) { m_accessControlType = type; }
    int GetFileTransferAccess() const { return m_fileTransferAccess; }

    // Reloads the profile and its values from the settings (unchanged
    // without settings or when the side's keys are not known).
    void PullAccessControls();

private:
    std::wstring Key(const wchar_t* name) const;

    const int m_kind;
    int m_accessControlType = 0;
    int m_fileTransferAccess = 0;
};

}  // namespace klgui
