// The instant-support requests of BuddyClientSendInterface.
#include <utility>

#include "core/identity/SessionIdentifier.h"
#include "core/master/InstantSupportData.h"
#include "gui/contacts/send/BuddyClientSendInterface.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"

namespace
{

constexpr std::uint8_t kClosedState = 2;

klgui::InterfaceError BuddySendError(int code, const std::wstring& serverText)
{
    klgui::InterfaceError error;
    error.domain = BuddyClientSendInterface::kInstantSupportErrorDomain;
    error.code = code;
    error.recoverySuggestion = serverText;
    return error;
}

// The partner's side shows descriptions with Windows line breaks; a CR LF
// already there stays one line break.
std::wstring WithWindowsNewlines(const std::wstring& text)
{
    std::wstring converted;
    converted.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        const wchar_t character = text[index];
        if (character == L'\n' && (index == 0 || text[index - 1] != L'\r'))
        {
            converted += L"\r\n";
        }
        else
        {
            converted += character;
        }
    }
    return converted;
}

}  // namespace

void BuddyClientSendInterface::RequestCreateInstantSupportForGroupWithId(std::uint32_t groupId,
                                                                         bool assignToMe,
                                                                         CreateFinished didFinish)
{
    klgui::CBuddyClientSend::RequestCreateInstantSupport(
        groupId, assignToMe,
        [didFinish = std::move(didFinish)](const klbuddytypes::BuddyResponse& response,
                                           std::uint32_t number)
        {
            if (!didFinish)
            {
                return;
            }
            if (response.Succeeded() && number != 0)
            {
                didFinish(number, std::nullopt);
            }
            else
            {
                didFinish(0, BuddySendError(kCreateFailed, response.text));
            }
        });
}

void BuddyClientSendInterface::RequestQueryInstantSupport(std::uint32_t number)
{
    klgui::CBuddyClientSend::QueryInstantSupport(number);
}

void BuddyClientSendInterface::RequestQueryInstantSupport(std::uint32_t number,
                                                          QueryFinished queryCallback)
{
    klgui::CBuddyClientSend::QueryInstantSupport(
        number,
        [queryCallback = std::move(queryCallback)](const klbuddytypes::BuddyResponse& response,
                                                   const klhelper::InstantSupportData& data)
        {
            if (!queryCallback)
            {
                return;
            }
            InstantSupportInformation information;
            information.SetInstantSupportData(data);
            if (response.Succeeded())
            {
                queryCallback(information, std::nullopt);
            }
            else
            {
                queryCallback(information, BuddySendError(kQueryFailed, response.text));
            }
        });
}

void BuddyClientSendInterface::RequestModifyInstantSupportWithInstantSupportIdString(
    const std::wstring& sessionCode, const std::wstring& customerName,
    const std::wstring& description)
{
    const klhelper::SupportSessionIdentifier identifier(sessionCode);
    RequestModifyInstantSupportForInstantSupportId(
        static_cast<std::uint32_t>(identifier.GetNumber()), customerName, std::wstring(),
        description);
}

void BuddyClientSendInterface::RequestModifyInstantSupportForInstantSupportId(
    std::uint32_t number, const std::wstring& customerName, const std::wstring& customerEmail,
    const std::wstring& description)
{
    klhelper::InstantSupportData data;
    data.identifier = klhelper::SupportSessionIdentifier(static_cast<std::int32_t>(number));
    std::uint32_t mask = 0;
    if (!customerName.empty())
    {
        data.endCustomerName = customerName;
        mask |= klgui::CBuddyClientSend::kModifyCustomerName;
    }
    if (!customerEmail.empty())
    {
        data.endCustomerEmail = customerEmail;
        mask |= klgui::CBuddyClientSend::kModifyCustomerEmail;
    }
    if (!description.empty())
    {
        data.summary = WithWindowsNewlines(description);
        mask |= klgui::CBuddyClientSend::kModifySummary;
    }
    klgui::CBuddyClientSend::RequestModifyInstantSupport(data, mask);
}

void BuddyClientSendInterface::RequestAssignInstantSupportForSupportId(std::uint32_t number,
                                                                       std::uint32_t accountId)
{
    klhelper::InstantSupportData data;
    data.identifier = klhelper::SupportSessionIdentifier(static_cast<std::int32_t>(number));
    data.assignedAccountID = accountId;
    klgui::CBuddyClientSend::RequestModifyInstantSupport(
        data, klgui::CBuddyClientSend::kModifyAssignedAccount);
}

void BuddyClientSendInterface::RequestCloseOfInstantSupportSessionForInstantSupportId(
    std::uint32_t number)
{
    klhelper::InstantSupportData data;
    data.identifier = klhelper::SupportSessionIdentifier(static_cast<std::int32_t>(number));
    data.state = kClosedState;
    klgui::CBuddyClientSend::RequestModifyInstantSupport(data,
                                                         klgui::CBuddyClientSend::kModifyState);
}
