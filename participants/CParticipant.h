#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{

class BCommand;

// Role bits of a participant; a participant may hold several at once.
enum ParticipantRole : std::uint32_t
{
    RoleNone = 0,
    RolePresenter = 1,
    RoleSpectator = 2,
    RoleOrganizer = 4,
};

// The record of one participant of a session or meeting: identity, roles,
// display name, account data and the values partners read to decide what
// the participant can do. Managers keep records behind shared pointers and
// hand out copies, so a record read elsewhere is a snapshot.
//
// Thread-safe: every accessor takes the record's own reader-writer lock for
// the duration of the call. Copying takes the source's lock shared and the
// target's exclusively, both at once without lock-order deadlock, so that
// two records copied into each other from two threads never block.
class CParticipant
{
public:
    // Command type of the participant record command (a participant
    // announcement); the record neither sets nor checks the class.
    static constexpr std::uint8_t kRecordCommandType = 4;
    // Parameters of the participant record command.
    static constexpr std::uint8_t kRecordIdentifier = 1;
    static constexpr std::uint8_t kRecordRoles = 100;
    static constexpr std::uint8_t kRecordName = 101;
    static constexpr std::uint8_t kRecordVisible = 102;
    static constexpr std::uint8_t kRecordState104 = 104;
    static constexpr std::uint8_t kRecordCapabilityWords = 105;
    static constexpr std::uint8_t kRecordFeatureLevel = 106;
    static constexpr std::uint8_t kRecordAccountID = 107;
    static constexpr std::uint8_t kRecordPictureBaseURL = 108;

    explicit CParticipant(const ParticipantIdentifier& identifier);
    CParticipant(const ParticipantIdentifier& identifier, std::uint32_t roles,
                 const std::wstring& name, const std::optional<std::uint32_t>& accountID,
                 bool visible, const std::uint32_t& param104,
                 const std::vector<std::uint64_t>& capabilityWords, std::uint32_t featureLevel,
                 const std::string& pictureBaseURL);
    // The empty record with ReadFromCommand applied.
    explicit CParticipant(const BCommand& command);
    CParticipant(const CParticipant& other);
    CParticipant& operator=(const CParticipant& other);
    virtual ~CParticipant();

    ParticipantIdentifier GetParticipantIdentifier() const;
    bool IsValid() const;
    std::wstring GetName() const;
    void SetName(const std::wstring& name);
    std::optional<std::uint32_t> GetAccountID() const;
    void SetAccountID(std::uint32_t accountID);
    bool IsVisible() const;
    void SetVisible(bool visible);
    std::uint32_t GetRoles() const;
    void SetRoles(std::uint32_t roles);
    bool IsPresenter() const;
    bool IsOrganizer() const;
    void SetPresenter(bool presenter);
    void SetOrganizer(bool organizer);
    // True when any of `roles` is held.
    bool HasRole(std::uint32_t roles) const;
    std::uint32_t GetParam104() const;
    // Stored unchanged; only the command reader limits the value.
    void SetParam104(std::uint32_t value);
    // The word of a stream type; 0 for the unknown type (0), negative types
    // and types past the list.
    std::uint64_t GetCapabilityWord(int streamType) const;
    // The whole list, as a manager forwards it.
    std::vector<std::uint64_t> GetCapabilityWords() const;
    std::uint32_t GetFeatureLevel() const;
    // True for the exact level, and for any level with bit 2 or bit 4 set.
    bool HasFeatureLevel(std::uint32_t level) const;
    std::string GetPictureBaseURL() const;
    void SetPictureBaseURL(const std::string& url);

    // Reads the participant record command. The roles become spectator
    // before the type is looked at, so a command of another type changes
    // only the roles; parameters of a wrong width count as absent.
    void ReadFromCommand(const BCommand& command);
    // Writes the participant record command; false (nothing written) for a
    // command of another type.
    bool WriteToCommand(BCommand& command) const;

private:
    void CopyFieldsFrom(const CParticipant& other);

    ParticipantIdentifier m_identifier;
    std::uint32_t m_roles = RoleNone;
    std::wstring m_name;
    std::optional<std::uint32_t> m_accountID;
    bool m_visible = false;
    std::uint32_t m_param104 = 0;
    std::vector<std::uint64_t> m_capabilityWords;
    std::uint32_t m_featureLevel = 0;
    std::string m_pictureBaseURL;
    mutable std::shared_mutex m_lock;
};

// Capability words on the wire: 8 bytes each, little-endian, one after
// another; trailing bytes of a shorter word are ignored.
std::vector<std::uint64_t> DeserializeCapabilityWords(const ByteArrayTuple& bytes);
ByteArrayTuple SerializeCapabilityWords(const std::vector<std::uint64_t>& words);

// 1 presenter, else 2 spectator, else 3 organizer, else 0.
int RoleBitsToRoleNumber(std::uint32_t roles);
// "Presenter", "Spectator", "Organizer" for the bits that are set, joined by
// ", ", each with "Role_" in front when `withPrefix`; "Unknown" (prefixed
// likewise) when none is set. Other bits are ignored.
std::string RolesToString(std::uint32_t roles, bool withPrefix);

}  // namespace klhelper
