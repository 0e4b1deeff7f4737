// Display names of the interface's participant manager, the partner of a
// session, the order of participant lists and the file-box rights.
#include <algorithm>

#include "app/names/CNameCache.h"
#include "app/text/IDText.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "core/net/NetworkAddress.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "session/participants/ParticipantOrder.h"

namespace klshared
{

namespace
{
using klhelper::ParticipantIdentifier;

constexpr TConnectionMode kMeetingConnectionMode = 9;
constexpr std::int32_t kBrowserNumericID = 777;
constexpr wchar_t kTestConnectionIDText[] = L"12345";

// The editions that show support sessions with the partner's names.
bool IsFullClientEdition()
{
    return klhelper::IsEditionFullClient() || klhelper::IsEditionModule23();
}

bool IsSupportSession(const std::shared_ptr<CConnectParam>& connectParam)
{
    return IsFullClientEdition() && connectParam && connectParam->supportKind != 0;
}

std::wstring UnknownPartnerText()
{
    return TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
}

std::wstring InBrackets(const std::wstring& text)
{
    return L" (" + text + L")";
}

// The ID shown for a participant: the numeric ID grouped with spaces, the
// browser text for the browser ID, the IPv4 address of a LAN connection.
std::wstring NumericIDText(const ParticipantIdentifier& identifier, std::uint32_t flags,
                           const std::shared_ptr<CConnectParam>& connectParam)
{
    const std::uint32_t numericID = static_cast<std::uint32_t>(identifier.GetHigh());
    std::wstring text = std::to_wstring(numericID);
    klclientbase::FormatID(text, true);
    if ((flags & CParticipantManager::DisplayBrowserName) != 0 &&
        identifier.GetHigh() == kBrowserNumericID)
    {
        text = TranslateStringID(L"IDS_BUDDY_BROWSER");
    }
    if (connectParam && connectParam->lanConnection)
    {
        text = klhelper::IPToString(numericID);
    }
    return text;
}

// The ID a display name shows: the test connection's for the other side of
// one, else the numeric ID, and none when the test-connection ID is asked
// for without a session to tell.
std::wstring ShownIDText(const ParticipantIdentifier& identifier, std::uint32_t flags, bool isMe,
                         const std::shared_ptr<CConnectParam>& connectParam)
{
    const bool testConnectionID = (flags & CParticipantManager::DisplayTestConnectionID) != 0;
    if (testConnectionID && !isMe && connectParam && connectParam->testConnection)
    {
        return kTestConnectionIDText;
    }
    if (!testConnectionID || connectParam)
    {
        return NumericIDText(identifier, flags, connectParam);
    }
    return std::wstring();
}

// What a display name is made of besides the name.
struct NameDecorations
{
    bool numericID = false;
    bool role = false;
    // The name as the name cache knows it comes first.
    bool nameCache = false;
    // The name cache's name of the other side of a support session.
    bool otherParticipantMode = false;
};

NameDecorations DecorationsFor(std::uint32_t flags, bool isMe,
                               const std::shared_ptr<CConnectParam>& connectParam)
{
    using M = CParticipantManager;
    NameDecorations shown;
    if (connectParam && connectParam->connectionMode == kMeetingConnectionMode)
    {
        shown.numericID = (flags & M::DisplayNumericID) != 0;
        shown.role = (flags & (M::DisplayRole | M::DisplayRoleInMeetings)) != 0;
    }
    else
    {
        shown.numericID = (flags & (M::DisplayNumericID | M::DisplayNumericIDOutsideMeetings)) != 0;
        shown.role = (flags & M::DisplayRole) != 0;
        shown.nameCache = connectParam && (flags & M::DisplayNameCacheOutsideMeetings) != 0;
    }
    if (IsSupportSession(connectParam) && !isMe)
    {
        // Support sessions name the other side as the name cache knows it,
        // without decorations.
        shown.nameCache = true;
        shown.otherParticipantMode = true;
        shown.numericID = false;
        shown.role = false;
    }
    return shown;
}

}  // namespace

std::wstring CParticipantManager::GetParticipantDisplayName(const ParticipantIdentifier& identifier,
                                                            std::uint32_t flags) const
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    std::wstring result = UnknownPartnerText();
    if (identifier == klhelper::InvalidParticipantIdentifier)
    {
        if (IsSupportSession(connectParam) && !connectParam->partnerName.empty())
        {
            result = connectParam->partnerName;
        }
        return result;
    }
    const bool isMe = identifier == GetMyParticipantIdentifier();

    const std::wstring idText = ShownIDText(identifier, flags, isMe, connectParam);
    const NameDecorations shown = DecorationsFor(flags, isMe, connectParam);
    std::wstring name;
    if (shown.nameCache)
    {
        if (const std::shared_ptr<CNameCache> cache = CNameCache::GetInstance())
        {
            name = cache->GetName(static_cast<std::uint32_t>(identifier.GetHigh()),
                                  shown.otherParticipantMode);
        }
    }
    const bool known = HasParticipant(identifier);
    const klhelper::CParticipant participant = GetParticipant(identifier);
    if (name.empty() && known)
    {
        name = participant.GetName();
    }

    if (name.empty())
    {
        return idText.empty() ? result : idText;
    }
    result = name;
    if (shown.numericID && !idText.empty())
    {
        result += InBrackets(idText);
    }
    if (shown.role && known)
    {
        if (participant.IsPresenter())
        {
            result += InBrackets(TranslateStringID(L"IDS_MEETING_INFO_PRESENTER"));
        }
        else if (participant.IsOrganizer())
        {
            result += InBrackets(TranslateStringID(L"IDS_MEETING_INFO_ORGANIZER"));
        }
    }
    return result;
}

ParticipantIdentifier CParticipantManager::GetPartnerParticipantIdentifier() const
{
    const ParticipantIdentifier own = GetMyParticipantIdentifier();
    const ParticipantIdentifier presenter = GetPresenter();
    if (presenter != klhelper::InvalidParticipantIdentifier && presenter != own)
    {
        return presenter;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::vector<ParticipantIdentifier> identifiers = GetParticipantIdentifiers();
    if (identifiers.size() == 2)
    {
        return identifiers[0] != own ? identifiers[0] : identifiers[1];
    }
    return klhelper::InvalidParticipantIdentifier;
}

std::wstring CParticipantManager::GetPartnerDisplayName(std::uint32_t flags) const
{
    const std::shared_ptr<CConnectParam> connectParam = GetConnectParam();
    if (!connectParam)
    {
        return UnknownPartnerText();
    }
    if (connectParam->connectionMode == kMeetingConnectionMode)
    {
        return connectParam->meetingIdentifier.ToString();
    }
    const ParticipantIdentifier partner = GetPartnerParticipantIdentifier();
    if (partner != klhelper::InvalidParticipantIdentifier)
    {
        return GetParticipantDisplayName(partner, flags);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_lastRemovedName.empty() ? UnknownPartnerText() : m_lastRemovedName;
}

std::vector<ParticipantIdentifier> CParticipantManager::GetParticipantIdentifiersSorted() const
{
    std::vector<klhelper::CParticipant> records;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const ParticipantIdentifier& identifier : GetParticipantIdentifiers())
        {
            records.push_back(GetParticipant(identifier));
        }
    }
    // Stable: participants the order cannot tell apart stay in identifier
    // order, so a list does not reshuffle between two refreshes.
    std::stable_sort(records.begin(), records.end(), CompareParticipantsByRoleAndName);
    std::vector<ParticipantIdentifier> identifiers;
    identifiers.reserve(records.size());
    for (const klhelper::CParticipant& record : records)
    {
        identifiers.push_back(record.GetParticipantIdentifier());
    }
    return identifiers;
}

bool CParticipantManager::IsDeniedByMeetingAccessControl(const ParticipantIdentifier& identifier,
                                                         std::size_t item) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::optional<klclientbase::MeetingAccessControl> control =
        GetMeetingAccessControl(identifier);
    return control && control->GetItem(item) != 0;
}

bool CParticipantManager::CanParticipantRight11Send(const ParticipantIdentifier& identifier) const
{
    return HasRight11(identifier) &&
           !IsDeniedByMeetingAccessControl(
               identifier, klclientbase::MeetingAccessControl::ShareFilesWithFilebox);
}

bool CParticipantManager::CanParticipantEffectiveRight11Send(
    const ParticipantIdentifier& identifier) const
{
    return HasEffectiveRight11(identifier) &&
           !IsDeniedByMeetingAccessControl(
               identifier, klclientbase::MeetingAccessControl::ShareFilesWithFilebox);
}

bool CParticipantManager::CanParticipantRight11(const ParticipantIdentifier& identifier) const
{
    return HasReceiveRight11(identifier) &&
           !IsDeniedByMeetingAccessControl(
               identifier, klclientbase::MeetingAccessControl::ReceiveFilesFromFilebox);
}

bool CParticipantManager::CanParticipantAnyRight11(const ParticipantIdentifier& identifier) const
{
    return CanParticipantRight11(identifier) || CanParticipantRight11Send(identifier) ||
           CanParticipantEffectiveRight11Send(identifier);
}

}  // namespace klshared
