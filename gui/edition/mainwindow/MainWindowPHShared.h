#pragma once

#include <memory>
#include <string>

#include "core/text/TextConversion.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

// What the files of the customised module's main window
// (MainWindowPHController*.cpp) share: its settings' keys and the readers of
// the user defaults.
namespace klgui
{
namespace mainwindowph
{

const wchar_t* const kPartnerAccountIdKey = L"CM_PartnerAccountID";
const wchar_t* const kPartnerTokenKey = L"CM_PartnerToken";
const wchar_t* const kPartnerTokenIdKey = L"CM_PartnerTokenId";
const wchar_t* const kIsLoggedInKey = L"Is_Logged_In";
const wchar_t* const kUsernameOfSessionKey = L"UsernameOfSession";
const wchar_t* const kMeetingUserNameKey = L"Meeting_UserName";
const wchar_t* const kLastSessionIdKey = L"CPH_LastInstantSupportSessionId";

inline std::shared_ptr<KLUserDefaults> Defaults()
{
    return KLUserDefaults::GetKLUserDefaults();
}

inline std::string Utf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

}  // namespace mainwindowph
}  // namespace klgui
