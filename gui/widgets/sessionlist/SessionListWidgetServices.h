#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace klhelper
{
class MeetingIdentifier;
}

namespace klgui
{

// What the participant-list widget and its mediator need of the layers
// above the widget framework, besides what its entries need
// (SessionListServices): a contact's picture address and the mail of a
// meeting invitation. The
// program installs it at start-up (app/launch); an empty entry answers
// empty or false. Main thread.
struct SessionListWidgetServices
{
    // The picture base address of the contact with that account; none when
    // the account is no contact.
    std::function<std::optional<std::string>(std::uint32_t accountID)> contactPictureBaseURL;
    // Fills the meeting invitation and opens it as an e-mail; false when
    // nothing was opened.
    std::function<bool(const klhelper::MeetingIdentifier& meeting, const std::wstring& password,
                       const std::wstring& conferenceCallText)>
        composeMeetingInvitation;
};

void SetSessionListWidgetServices(SessionListWidgetServices services);
// A copy of the installed services.
SessionListWidgetServices GetSessionListWidgetServices();

}  // namespace klgui
