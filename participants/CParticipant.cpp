#include "participants/CParticipant.h"

#include <mutex>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{
// The highest value the parameter-104 state may take when read.
constexpr std::uint32_t kRecordParam104Limit = 2;

}  // namespace

std::vector<std::uint64_t> DeserializeCapabilityWords(const ByteArrayTuple& bytes)
{
    std::vector<std::uint64_t> words;
    for (std::uint32_t offset = 0; offset + 8 <= bytes.Length(); offset += 8)
    {
        std::uint64_t word = 0;
        for (std::uint32_t index = 8; index-- > 0;)
        {
            word = (word << 8) | bytes.Data()[offset + index];
        }
        words.push_back(word);
    }
    return words;
}

ByteArrayTuple SerializeCapabilityWords(const std::vector<std::uint64_t>& words)
{
    ByteArrayTuple bytes = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(words.size() * 8));
    for (std::size_t word = 0; word < words.size(); ++word)
    {
        for (std::size_t index = 0; index < 8; ++index)
        {
            bytes.Data()[8 * word + index] = static_cast<std::uint8_t>(words[word] >> (8 * index));
        }
    }
    return bytes;
}

CParticipant::CParticipant(const ParticipantIdentifier& identifier) : m_identifier(identifier) {}

CParticipant::CParticipant(const ParticipantIdentifier& identifier, std::uint32_t roles,
                           const std::wstring& name, const std::optional<std::uint32_t>& accountID,
                           bool visible, const std::uint32_t& param104,
                           const std::vector<std::uint64_t>& capabilityWords,
                           std::uint32_t featureLevel, const std::string& pictureBaseURL)
    : m_identifier(identifier),
      m_roles(roles),
      m_name(name),
      m_accountID(accountID),
      m_visible(visible),
      m_param104(param104),
      m_capabilityWords(capabilityWords),
      m_featureLevel(featureLevel),
      m_pictureBaseURL(pictureBaseURL)
{
}

CParticipant::CParticipant(const BCommand& command)
{
    ReadFromCommand(command);
}

CParticipant::CParticipant(const CParticipant& other)
{
    std::shared_lock<std::shared_mutex> source(other.m_lock);
    CopyFieldsFrom(other);
}

CParticipant& CParticipant::operator=(const CParticipant& other)
{
    if (this == &other)
    {
        return *this;
    }
    // Both locks at once (try-and-back-off), so that a.operator=(b) and
    // b.operator=(a) on two threads cannot hold one lock each and wait.
    std::shared_lock<std::shared_mutex> source(other.m_lock, std::defer_lock);
    std::unique_lock<std::shared_mutex> target(m_lock, std::defer_lock);
    std::lock(source, target);
    CopyFieldsFrom(other);
    return *this;
}

CParticipant::~CParticipant() = default;

void CParticipant::CopyFieldsFrom(const CParticipant& other)
{
    m_identifier = other.m_identifier;
    m_roles = other.m_roles;
    m_name = other.m_name;
    m_accountID = other.m_accountID;
    m_visible = other.m_visible;
    m_param104 = other.m_param104;
    m_capabilityWords = other.m_capabilityWords;
    m_featureLevel = other.m_featureLevel;
    m_pictureBaseURL = other.m_pictureBaseURL;
}

ParticipantIdentifier CParticipant::GetParticipantIdentifier() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_identifier;
}

bool CParticipant::IsValid() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_identifier != InvalidParticipantIdentifier;
}

std::wstring CParticipant::GetName() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_name;
}

void CParticipant::SetName(const std::wstring& name)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_name = name;
}

std::optional<std::uint32_t> CParticipant::GetAccountID() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_accountID;
}

void CParticipant::SetAccountID(std::uint32_t accountID)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_accountID = accountID;
}

bool CParticipant::IsVisible() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_visible;
}

void CParticipant::SetVisible(bool visible)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_visible = visible;
}

std::uint32_t CParticipant::GetRoles() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_roles;
}

void CParticipant::SetRoles(std::uint32_t roles)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_roles = roles;
}

bool CParticipant::IsPresenter() const
{
    return HasRole(RolePresenter);
}

bool CParticipant::IsOrganizer() const
{
    return HasRole(RoleOrganizer);
}

void CParticipant::SetPresenter(bool presenter)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_roles = presenter ? (m_roles | RolePresenter) : (m_roles & ~std::uint32_t{RolePresenter});
}

void CParticipant::SetOrganizer(bool organizer)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_roles = organizer ? (m_roles | RoleOrganizer) : (m_roles & ~std::uint32_t{RoleOrganizer});
}

bool CParticipant::HasRole(std::uint32_t roles) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return (m_roles & roles) != 0;
}

std::uint32_t CParticipant::GetParam104() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_param104;
}

void CParticipant::SetParam104(std::uint32_t value)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_param104 = value;
}

std::uint64_t CParticipant::GetCapabilityWord(int streamType) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    // Type 0 is the unknown stream type: it never has features.
    if (streamType < 1 || static_cast<std::size_t>(streamType) >= m_capabilityWords.size())
    {
        return 0;
    }
    return m_capabilityWords[static_cast<std::size_t>(streamType)];
}

std::vector<std::uint64_t> CParticipant::GetCapabilityWords() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_capabilityWords;
}

std::uint32_t CParticipant::GetFeatureLevel() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_featureLevel;
}

bool CParticipant::HasFeatureLevel(std::uint32_t level) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_featureLevel == level || (m_featureLevel & 6) != 0;
}

std::string CParticipant::GetPictureBaseURL() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_pictureBaseURL;
}

void CParticipant::SetPictureBaseURL(const std::string& url)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_pictureBaseURL = url;
}

void CParticipant::ReadFromCommand(const BCommand& command)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // A record without a roles parameter is a spectator; this is set before
    // the type is looked at, as partners expect.
    m_roles = RoleSpectator;
    if (command.GetCommandType() != kRecordCommandType)
    {
        return;
    }
    const auto roles = command.GetParamUInt(kRecordRoles);
    if (roles.first == 4)
    {
        m_roles = roles.second;
    }
    if (command.HasParam(kRecordName))
    {
        m_name = command.GetParamString(kRecordName).second;
    }
    const auto accountID = command.GetParamUInt(kRecordAccountID);
    if (accountID.first == 4)
    {
        m_accountID = accountID.second;
    }
    if (command.HasParam(kRecordIdentifier))
    {
        m_identifier = DeserializeParticipantIdentifier(command.GetParam(kRecordIdentifier));
    }
    const auto visible = command.GetParamBool(kRecordVisible);
    if (visible.first == 1)
    {
        m_visible = visible.second;
    }
    const auto state = command.GetParamUInt(kRecordState104);
    if (state.first == 4)
    {
        m_param104 = state.second > kRecordParam104Limit ? kRecordParam104Limit : state.second;
    }
    m_capabilityWords = DeserializeCapabilityWords(command.GetParam(kRecordCapabilityWords));
    const auto featureLevel = command.GetParamUInt(kRecordFeatureLevel);
    m_featureLevel = featureLevel.first == 4 ? featureLevel.second : 0;
    if (command.HasParam(kRecordPictureBaseURL))
    {
        const ByteArrayTuple url = command.GetParam(kRecordPictureBaseURL);
        m_pictureBaseURL.assign(reinterpret_cast<const char*>(url.Data()), url.Length());
    }
}

bool CParticipant::WriteToCommand(BCommand& command) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (command.GetCommandType() != kRecordCommandType)
    {
        return false;
    }
    command.AddParam(kRecordIdentifier, SerializeParticipantIdentifier(m_identifier));
    command.AddParamUInt(kRecordRoles, m_roles);
    command.AddParam(kRecordName, m_name);
    if (m_accountID)
    {
        command.AddParamUInt(kRecordAccountID, *m_accountID);
    }
    const std::uint8_t visible = m_visible ? 1 : 0;
    command.AddParam(kRecordVisible, &visible, 1);
    command.AddParamUInt(kRecordState104, m_param104);
    if (!m_capabilityWords.empty())
    {
        command.AddParam(kRecordCapabilityWords, SerializeCapabilityWords(m_capabilityWords));
    }
    command.AddParamUInt(kRecordFeatureLevel, m_featureLevel);
    if (!m_pictureBaseURL.empty())
    {
        command.AddParam(kRecordPictureBaseURL, m_pictureBaseURL.data(),
                         static_cast<std::int32_t>(m_pictureBaseURL.size()));
    }
    return true;
}

int RoleBitsToRoleNumber(std::uint32_t roles)
{
    if (roles & RolePresenter)
    {
        return 1;
    }
    if (roles & RoleSpectator)
    {
        return 2;
    }
    if (roles & RoleOrganizer)
    {
        return 3;
    }
    return 0;
}

std::string RolesToString(std::uint32_t roles, bool withPrefix)
{
    static const std::string prefix = "Role_";
    static const struct
    {
        std::uint32_t bit;
        std::string name;
    } names[] = {
        {RolePresenter, "Presenter"}, {RoleSpectator, "Spectator"}, {RoleOrganizer, "Organizer"}};
    static const std::string unknown = "Unknown";

    std::string text;
    for (const auto& entry : names)
    {
        if ((roles & entry.bit) == 0)
        {
            continue;
        }
        if (!text.empty())
        {
            text += ", ";
        }
        if (withPrefix)
        {
            text += prefix;
        }
        text += entry.name;
    }
    if (text.empty())
    {
        text = withPrefix ? prefix + unknown : unknown;
    }
    return text;
}

}  // namespace klhelper
