#include "session/participants/CParticipant.h"

#include <mutex>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
namespace
{
// Parameters of the participant record command.
constexpr std::uint8_t kParamIdentifier = 1;
constexpr std::uint8_t kParamRoles = 100;
constexpr std::uint8_t kParamName = 101;
constexpr std::uint8_t kParamVisible = 102;
constexpr std::uint8_t kParamState104 = 104;
constexpr std::uint8_t kParamCapabilityWords = 105;
constexpr std::uint8_t kParamFeatureLevel = 106;
constexpr std::uint8_t kParamAccountID = 107;
constexpr std::uint8_t kParamPictureBaseURL = 108;

// The highest value the parameter-104 state may take when read.
constexpr std::uint32_t kParam104Limit = 2;

std::uint64_t ReadLittleEndian64(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int index = 7; index >= 0; --index)
    {
        value = (value << 8) | bytes[index];
    }
    return value;
}

void WriteLittleEndian64(std::uint64_t value, std::uint8_t* bytes)
{
    for (int index = 0; index < 8; ++index)
    {
        bytes[index] = static_cast<std::uint8_t>(value >> (8 * index));
    }
}
}  // namespace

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
    const auto roles = command.GetParamUInt(kParamRoles);
    if (roles.first == 4)
    {
        m_roles = roles.second;
    }
    if (command.HasParam(kParamName))
    {
        m_name = command.GetParamString(kParamName).second;
    }
    const auto accountID = command.GetParamUInt(kParamAccountID);
    if (accountID.first == 4)
    {
        m_accountID = accountID.second;
    }
    if (command.HasParam(kParamIdentifier))
    {
        m_identifier = DeserializeParticipantIdentifier(command.GetParam(kParamIdentifier));
    }
    const auto visible = command.GetParamBool(kParamVisible);
    if (visible.first == 1)
    {
        m_visible = visible.second;
    }
    const auto state = command.GetParamUInt(kParamState104);
    if (state.first == 4)
    {
        m_param104 = state.second > kParam104Limit ? kParam104Limit : state.second;
    }
    const ByteArrayTuple words = command.GetParam(kParamCapabilityWords);
    m_capabilityWords.clear();
    for (std::uint32_t offset = 0; offset + 8 <= words.Length(); offset += 8)
    {
        m_capabilityWords.push_back(ReadLittleEndian64(words.Data() + offset));
    }
    const auto featureLevel = command.GetParamUInt(kParamFeatureLevel);
    m_featureLevel = featureLevel.first == 4 ? featureLevel.second : 0;
    if (command.HasParam(kParamPictureBaseURL))
    {
        const ByteArrayTuple url = command.GetParam(kParamPictureBaseURL);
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
    command.AddParam(kParamIdentifier, SerializeParticipantIdentifier(m_identifier));
    command.AddParamUInt(kParamRoles, m_roles);
    command.AddParam(kParamName, m_name);
    if (m_accountID)
    {
        command.AddParamUInt(kParamAccountID, *m_accountID);
    }
    const std::uint8_t visible = m_visible ? 1 : 0;
    command.AddParam(kParamVisible, &visible, 1);
    command.AddParamUInt(kParamState104, m_param104);
    if (!m_capabilityWords.empty())
    {
        ByteArrayTuple words =
            ByteArrayTuple::Allocate(static_cast<std::uint32_t>(m_capabilityWords.size() * 8));
        for (std::size_t index = 0; index < m_capabilityWords.size(); ++index)
        {
            WriteLittleEndian64(m_capabilityWords[index], words.Data() + 8 * index);
        }
        command.AddParam(kParamCapabilityWords, words);
    }
    command.AddParamUInt(kParamFeatureLevel, m_featureLevel);
    if (!m_pictureBaseURL.empty())
    {
        command.AddParam(kParamPictureBaseURL, m_pictureBaseURL.data(),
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
