#include "gui/contacts/login/AccountLoginOSX.h"

#include "gui/contacts/login/AccountLogin.h"

namespace klgui
{

InterfaceError MakeAccountError(const klguibackend::ErrorCode& error)
{
    InterfaceError made;
    made.domain = kAccountErrorDomain;
    made.code = error.GetCode();
    made.recoverySuggestion = error.GetText();
    return made;
}

// Each hook copies the callback before calling it: the callback may release
// the owner, and with it its callbacks.

void AccountLoginOSX::OnLoginSucceeded()
{
    if (!m_owner)
    {
        return;
    }
    if (const auto callback = m_owner->GetLoginSuccessCallback())
    {
        callback();
    }
}

void AccountLoginOSX::OnLoginFailed(const klguibackend::ErrorCode& error)
{
    if (!m_owner)
    {
        return;
    }
    if (const auto callback = m_owner->GetLoginFailureCallback())
    {
        callback(MakeAccountError(error));
    }
}

void AccountLoginOSX::OnLogoutSucceeded()
{
    if (!m_owner)
    {
        return;
    }
    if (const auto callback = m_owner->GetLogoutSuccessCallback())
    {
        callback();
    }
}

void AccountLoginOSX::OnLogoutFailed(const klguibackend::ErrorCode& error)
{
    if (!m_owner)
    {
        return;
    }
    if (const auto callback = m_owner->GetLogoutFailureCallback())
    {
        callback(MakeAccountError(error));
    }
}

}  // namespace klgui
