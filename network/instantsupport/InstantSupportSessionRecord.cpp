/*
 * Turns one session's instant-support data into a JSON text for reports and into parameters for a
 * command. Both outputs read the same setup record through the session pointer and copy nothing
 * beforehand, so each call shows the data as it is at that moment. The JSON path goes through a
 * small text builder that places the separators and escapes keys and text values. The session and
 * its setup must exist, because neither pointer is checked.
 */
#include "network/instantsupport/InstantSupportSessionRecord.h"

#include "core/text/JsonEscape.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{
namespace
{
// Builds the object's text: each member after the first is preceded by a
// comma.
class JsonObjectText
{
public:
    void Text(const std::wstring& key, const std::wstring& value)
    {
        Key(key);
        m_text += klhelper::EscapeJsonString(value, true);
    }
    void OptionalText(const std::wstring& key, const std::wstring& value)
    {
        if (!value.empty())
        {
            Text(key, value);
        }
    }
    void Number(const std::wstring& key, std::int64_t value)
    {
        Key(key);
        m_text += std::to_wstring(value);
    }
    // Adds the closing brace to a copy, so the builder itself stays open and could take more
    // members.
    std::string Finish() const { return klhelper::WStringToUtf8CF(m_text + L"}"); }

private:
    void Key(const std::wstring& key)
    {
        // The text starts as a lone brace, so a length of 1 means no member was written yet: the
        // first key gets no comma, every later one does.
        m_text += m_text.size() > 1 ? L"," : L"";
        m_text += klhelper::EscapeJsonString(key, true) + L":";
    }

    std::wstring m_text = L"{";
};
}  // namespace

InstantSupportSessionRecord::InstantSupportSessionRecord(const KLSessionInformation* session)
    : m_session(session)
{
}

std::string InstantSupportSessionRecord::ToJson(const std::wstring& localSystemUser) const
{
    const InstantSupportSessionData& data = m_session->setup->instantSupport;
    JsonObjectText json;
    json.Text(L"LocalSystemUser", localSystemUser);
    json.Number(L"InstantSupportID", data.number);
    json.Text(L"CreatedAt", data.createdAt);
    json.OptionalText(L"ValidUntil", data.validUntil);
    json.OptionalText(L"CustomAPI", data.customApi);
    for (std::size_t field = 0; field < data.customFields.size(); ++field)
    {
        // Keys count from 1, so customFields[0] becomes "Custom1". An empty field leaves a gap:
        // with only the first and third filled, "Custom1" and "Custom3" appear, and no value moves
        // to another key.
        json.OptionalText(L"Custom" + std::to_wstring(field + 1), data.customFields[field]);
    }
    if (data.assignedAccount != 0)
    {
        json.Number(L"AssignedAccount", data.assignedAccount);
    }
    json.OptionalText(L"AssignedAt", data.assignedAt);
    json.OptionalText(L"InstantSupportNote", data.note);
    json.OptionalText(L"EndCustomerName", data.endCustomerName);
    json.OptionalText(L"EndCustomerEmail", data.endCustomerEmail);
    return json.Finish();
}

void InstantSupportSessionRecord::AddInstantSupportParameters(klhelper::BCommand& command) const
{
    const SessionSetup& setup = *m_session->setup;
    // The flags decide for all four parameters together, so a receiver finds either the whole
    // group or none of it.
    if (setup.instantSupportFlags == 0)
    {
        return;
    }
    command.AddParamUInt(klhelper::sessionstart::kSupportSession,
                         static_cast<std::uint32_t>(setup.instantSupport.number));
    command.AddParamUInt(klhelper::sessionstart::kInstantSupportFlags, setup.instantSupportFlags);
    command.AddParam(klhelper::sessionstart::kPasswordVerifier,
                     setup.instantSupport.passwordVerifier);
    command.AddParam(klhelper::sessionstart::kPasswordSalt, setup.instantSupport.salt);
}

bool InstantSupportSessionRecord::IsFlagBit1Set() const
{
    // Tests the second lowest bit alone: flags of 2 or 3 give true, 1 or 4 give false.
    return (m_session->setup->instantSupportFlags & 2) != 0;
}

}  // namespace klnetwork
