#pragma once

#include <functional>
#include <string>

namespace klgui
{

// What the invitation texts need of the outgoing side, installed at
// start-up by the application: the localised dial-in text of a telephone
// conference (a note in parentheses, the number to call, the session
// number). Without it the dial-in text is empty. Main thread.
struct InvitationTextServices
{
    std::function<std::wstring(const std::wstring& noteInParentheses,
                               const std::wstring& telephoneNumber,
                               const std::wstring& sessionNumber)>
        dialInText;
};

void SetInvitationTextServices(InvitationTextServices services);
const InvitationTextServices& GetInvitationTextServices();

}  // namespace klgui
