// The rights, access rules, general rights and meeting settings of the
// participant manager base: their change commands, handlers and queries.
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "participants/CParticipantManagerBase.h"

namespace klclientbase
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

// Parameters, by command.
constexpr std::uint8_t kRightsSubject = 110;
// Each command has its own block of numbers, and none of them reuses 4, 100 or 101, which carry
// the error, the sub-type and the distribution state in the same command.
constexpr std::uint8_t kRightsBits = 111;
constexpr std::uint8_t kRightsParticipant = 113;
constexpr std::uint8_t kRuleOwner = 130;
constexpr std::uint8_t kRuleSubject = 132;
constexpr std::uint8_t kRuleType = 133;
constexpr std::uint8_t kRuleSet = 135;
constexpr std::uint8_t kStreamRuleOwner = 140;
constexpr std::uint8_t kStreamRuleSubject = 141;
constexpr std::uint8_t kStreamRuleIndex = 142;
constexpr std::uint8_t kStreamRuleType = 143;
constexpr std::uint8_t kStreamRuleSet = 145;
constexpr std::uint8_t kGeneralParticipant = 150;
constexpr std::uint8_t kGeneralType = 151;
constexpr std::uint8_t kGeneralValue = 152;
constexpr std::uint8_t kSettingType = 160;
constexpr std::uint8_t kSettingValue = 161;
constexpr std::uint8_t kAccessParticipant = 170;
constexpr std::uint8_t kAccessRecord = 171;
constexpr std::uint8_t kNameFormat = 200;
constexpr std::uint8_t kNameCounter = 201;
constexpr std::uint8_t kModeFlags = 205;

// Settings 1 and 2 switch on only while setting 3 is on.
constexpr std::uint32_t kSettingChat = 1;
constexpr std::uint32_t kSettingFileShare = 2;
// Mode flags of the all-capabilities mode: 127 without bit 16.
constexpr std::uint32_t kAllCapabilitiesFlags = 111;
// Bits 1, 2 and 16. The mode needs the first two set and the last clear, so masking with 0x13 has
// to give exactly 3.
constexpr std::uint32_t kAllCapabilitiesMask = 0x13;

// Subjects the predicates look at.
constexpr std::uint32_t kSubjectAudio = 3;
constexpr std::uint32_t kSubjectVideo = 4;
constexpr std::uint32_t kSubjectChat = 5;
// Same number as kSubjectVideo, but a different table: this one is looked up in the access rules,
// kSubjectVideo in the rights. Changing one must not change the other.
constexpr std::uint32_t kSubjectShownTo = 4;
constexpr std::uint32_t kSubject8 = 8;
constexpr std::uint32_t kSubject10 = 10;
constexpr std::uint32_t kSubjectFileBox = 11;
// Bits of a rights value, which combine: 3 holds both, and each can be given without the other.
constexpr std::uint32_t kRightUse = 2;
constexpr std::uint32_t kRightReceive = 1;

ParticipantIdentifier ReadIdentifier(const BCommand& command, std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

void WriteIdentifier(BCommand& command, std::uint8_t number, const ParticipantIdentifier& id)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(id));
}

// A flag travels as one byte, 1 or 0. The handlers read it back with GetParamBool, so writer and
// reader have to change together.
void WriteBool(BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

// Throws klhelper::CException on a malformed list; the handlers read it before
// they pass the command on or change anything.
CParticipantManagerBase::ParticipantSet ReadSet(const BCommand& command, std::uint8_t number)
{
    // The copy into a set sorts the list and drops repeats, so a received 7, 3, 7 is stored as {3,
    // 7}.
    const auto list = command.GetParamVector(number, klhelper::DeserializeParticipantIdentifier);
    return CParticipantManagerBase::ParticipantSet(list.second.begin(), list.second.end());
}

void WriteSet(BCommand& command, std::uint8_t number,
              const CParticipantManagerBase::ParticipantSet& participants)
{
    command.SetParamVector(number, participants, klhelper::SerializeParticipantIdentifier);
}
}  // namespace

// --- Change operations.

BCommand CParticipantManagerBase::BuildRightsCommand(const ParticipantIdentifier& identifier,
                                                     std::uint32_t subject, std::uint32_t bits)
{
    // The bits are the complete new value for this participant and subject, not a difference.
    // Applying the same command twice therefore ends in the same state.
    BCommand command = BuildManagerCommand(kSubTypeSetRights);
    WriteIdentifier(command, kRightsParticipant, identifier);
    command.AddParamUInt(kRightsSubject, subject);
    command.AddParamUInt(kRightsBits, bits);
    return command;
}

std::uint32_t CParticipantManagerBase::SetRights(const ParticipantIdentifier& identifier,
                                                 std::uint32_t subject, std::uint32_t bits)
{
    // The local change takes the path of a received one: the command is built, offered to
    // ValidateAndDistributeCommand and only then stored. Writing to m_rights directly would leave
    // the other managers without the change.
    return HandleSetRights(BuildRightsCommand(identifier, subject, bits));
}

bool CParticipantManagerBase::AddRights(const ParticipantIdentifier& identifier,
                                        std::uint32_t subject, std::uint32_t bits)
{
    // Reads the current value and sends the combined one: with 1 stored, adding 2 sends 3. The
    // result of SetRights is not passed on, so the returned true does not tell whether the bits
    // were stored here.
    SetRights(identifier, subject, GetRights(identifier, subject) | bits);
    return true;
}

std::uint32_t CParticipantManagerBase::RemoveRights(const ParticipantIdentifier& identifier,
                                                    std::uint32_t subject, std::uint32_t bits)
{
    // With 3 stored, removing 2 sends 1. Removing the last bit leaves an entry of 0 rather than
    // erasing it.
    return SetRights(identifier, subject, GetRights(identifier, subject) & ~bits);
}

BCommand CParticipantManagerBase::BuildAccessRuleCommand(const ParticipantIdentifier& owner,
                                                         std::uint32_t subject, std::uint32_t type,
                                                         const ParticipantSet& participants)
{
    // The set is written for every rule type, also for those that do not consult it. This is how a
    // closed rule keeps its list on the receiving side.
    BCommand command = BuildManagerCommand(kSubTypeAccessRule);
    WriteIdentifier(command, kRuleOwner, owner);
    command.AddParamUInt(kRuleSubject, subject);
    command.AddParamUInt(kRuleType, type);
    WriteSet(command, kRuleSet, participants);
    return command;
}

std::uint32_t CParticipantManagerBase::SetAccessRule(const ParticipantIdentifier& owner,
                                                     std::uint32_t subject, std::uint32_t type,
                                                     const ParticipantSet& participants)
{
    return HandleAccessRule(BuildAccessRuleCommand(owner, subject, type, participants));
}

std::uint32_t CParticipantManagerBase::MergeParticipantSet(const ParticipantIdentifier& owner,
                                                           std::uint32_t subject,
                                                           std::uint32_t type,
                                                           const ParticipantSet& participants)
{
    // The rule is read under the mutex inside GetAccessRule and changed by
    // its command after that, so that the change hook runs unlocked.
    const std::optional<AccessRule> existing = GetAccessRule(owner, subject);
    // The type is replaced and the set only grows: {3, 7} merged with {5} gives {3, 5, 7}. To take
    // somebody out of a rule, use SetAccessRule, which replaces the whole set.
    ParticipantSet merged = existing ? existing->participants : ParticipantSet();
    merged.insert(participants.begin(), participants.end());
    return SetAccessRule(owner, subject, type, merged);
}

std::uint32_t CParticipantManagerBase::ClearAccessRule(const ParticipantIdentifier& owner,
                                                       std::uint32_t subject)
{
    // Merging an empty set changes the type alone. A later MergeParticipantSet with RuleListed
    // opens the rule again for the kept participants. Without an earlier rule this stores one of
    // type 0 with an empty set.
    return MergeParticipantSet(owner, subject, RuleNobody, ParticipantSet());
}

BCommand CParticipantManagerBase::BuildStreamAccessRuleCommand(const ParticipantIdentifier& owner,
                                                               std::uint32_t subject,
                                                               std::uint32_t index,
                                                               std::uint32_t type,
                                                               const ParticipantSet& participants)
{
    // The fields mirror those of an access rule under their own numbers, plus the index, which is
    // part of the key: rules that differ only in the index stand side by side.
    BCommand command = BuildManagerCommand(kSubTypeStreamAccessRule);
    WriteIdentifier(command, kStreamRuleOwner, owner);
    command.AddParamUInt(kStreamRuleSubject, subject);
    command.AddParamUInt(kStreamRuleIndex, index);
    command.AddParamUInt(kStreamRuleType, type);
    WriteSet(command, kStreamRuleSet, participants);
    return command;
}

std::uint32_t CParticipantManagerBase::SetStreamAccessRule(const ParticipantIdentifier& owner,
                                                           std::uint32_t subject,
                                                           std::uint32_t index, std::uint32_t type,
                                                           const ParticipantSet& participants)
{
    return HandleStreamAccessRule(
        BuildStreamAccessRuleCommand(owner, subject, index, type, participants));
}

BCommand CParticipantManagerBase::BuildGeneralRightCommand(const ParticipantIdentifier& identifier,
                                                           std::uint32_t type, bool value)
{
    // False is sent as an explicit value. A general right is never withdrawn by leaving it out,
    // and the receiver stores the false as an entry.
    BCommand command = BuildManagerCommand(kSubTypeGeneralRight);
    WriteIdentifier(command, kGeneralParticipant, identifier);
    command.AddParamUInt(kGeneralType, type);
    WriteBool(command, kGeneralValue, value);
    return command;
}

std::uint32_t CParticipantManagerBase::SetGeneralRight(const ParticipantIdentifier& identifier,
                                                       std::uint32_t type, bool value)
{
    return HandleGeneralRight(BuildGeneralRightCommand(identifier, type, value));
}

BCommand CParticipantManagerBase::BuildMeetingSettingCommand(std::uint32_t type, bool value)
{
    BCommand command = BuildManagerCommand(kSubTypeMeetingSetting);
    command.AddParamUInt(kSettingType, type);
    WriteBool(command, kSettingValue, value);
    return command;
}

std::uint32_t CParticipantManagerBase::SetMeetingSetting(std::uint32_t type, bool value)
{
    // kDone does not prove that the setting changed: switching on setting 1 or 2 while setting 3
    // is off also ends in kDone, with nothing stored.
    return HandleMeetingSetting(BuildMeetingSettingCommand(type, value));
}

BCommand CParticipantManagerBase::BuildMeetingAccessControlCommand(
    const ParticipantIdentifier& identifier, const MeetingAccessControl& record)
{
    BCommand command = BuildManagerCommand(kSubTypeMeetingAccessControl);
    WriteIdentifier(command, kAccessParticipant, identifier);
    // The record packs itself into this single parameter. HandleMeetingAccessControl rebuilds it
    // from the same number.
    record.WriteToBCommand(kAccessRecord, command);
    return command;
}

std::uint32_t CParticipantManagerBase::SetMeetingAccessControl(
    const ParticipantIdentifier& identifier, const MeetingAccessControl& record)
{
    return HandleMeetingAccessControl(BuildMeetingAccessControlCommand(identifier, record));
}

BCommand CParticipantManagerBase::BuildInteractionDefaultsCommand(
    const CInteractionDefaults& defaults)
{
    BCommand command = BuildManagerCommand(kSubTypeInteractionDefaults);
    // The defaults choose their own parameter numbers inside the command, and ReadFromBCommand is
    // the counterpart that the handler uses.
    defaults.WriteToBCommand(command);
    return command;
}

std::uint32_t CParticipantManagerBase::SetInteractionDefaults(const CInteractionDefaults& defaults)
{
    return HandleInteractionDefaults(BuildInteractionDefaultsCommand(defaults));
}

BCommand CParticipantManagerBase::BuildDefaultNameCommand(const std::wstring& format,
                                                          std::uint32_t counter)
{
    BCommand command = BuildManagerCommand(kSubTypeDefaultName);
    command.AddParam(kNameFormat, format);
    command.AddParamUInt(kNameCounter, counter);
    return command;
}

std::uint32_t CParticipantManagerBase::SetDefaultParticipantName(const std::wstring& format,
                                                                 std::uint32_t counter)
{
    // The handler returns kDone on both of its paths, as it does not look at the synchronisation
    // state, so the fixed result below loses nothing.
    HandleDefaultParticipantName(BuildDefaultNameCommand(format, counter));
    return kDone;
}

BCommand CParticipantManagerBase::BuildModeFlagsCommand(std::uint32_t flags)
{
    BCommand command = BuildManagerCommand(kSubTypeModeFlags);
    command.AddParamUInt(kModeFlags, flags);
    return command;
}

void CParticipantManagerBase::StoreDefaultNameFormat(const std::wstring& format)
{
    // No command is built and no hook runs, so nobody else learns of this format. The counter
    // keeps its value.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_defaultNameFormat = format;
}

void CParticipantManagerBase::SetModeFlags(std::uint32_t flags)
{
    // The handler's result is dropped because the function returns nothing. SetAllCapabilitiesMode
    // comes through here too, so an override of this method sees both kinds of change.
    HandleModeFlags(BuildModeFlagsCommand(flags));
}

std::vector<BCommand> CParticipantManagerBase::BuildStateCommands() const
{
    // Held over all the tables, so the commands describe one moment. The Build functions are
    // static and work on copies of the data. Meeting settings, interaction defaults, default name
    // and mode flags are not part of this list; a sender has to add them itself.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<BCommand> commands;
    for (const auto& [identifier, record] : m_meetingAccessControls)
    {
        commands.push_back(BuildMeetingAccessControlCommand(identifier, record));
    }
    // A receiver drops rights of a participant it does not know, see HandleSetRights. The
    // participants themselves therefore have to reach it before these commands do.
    for (const auto& [key, bits] : m_rights)
    {
        commands.push_back(BuildRightsCommand(key.first, key.second, bits));
    }
    for (const auto& [key, rule] : m_accessRules)
    {
        commands.push_back(
            BuildAccessRuleCommand(key.first, key.second, rule.type, rule.participants));
    }
    for (const auto& [key, rule] : m_streamAccessRules)
    {
        commands.push_back(BuildStreamAccessRuleCommand(
            std::get<0>(key), std::get<1>(key), std::get<2>(key), rule.type, rule.participants));
    }
    // Entries holding false are sent as well, so a receiver that still has true for the same key
    // is corrected.
    for (const auto& [key, value] : m_generalRights)
    {
        commands.push_back(BuildGeneralRightCommand(key.first, key.second, value));
    }
    return commands;
}

std::vector<BCommand> CParticipantManagerBase::BuildMeetingSettingCommands() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<BCommand> commands;
    // Setting 3 goes first: it is the master switch of settings 1 and 2,
    // which a receiver refuses to switch on while it is off.
    const auto master = m_meetingSettings.find(kSettingShowEverybody);
    // Without an entry nothing is sent for setting 3. A receiver without one treats it as off,
    // too.
    if (master != m_meetingSettings.end())
    {
        commands.push_back(BuildMeetingSettingCommand(master->first, master->second));
    }
    // The map runs in ascending order. Setting 3 is skipped here because it has already been added
    // above.
    for (const auto& [type, value] : m_meetingSettings)
    {
        if (type != kSettingShowEverybody)
        {
            commands.push_back(BuildMeetingSettingCommand(type, value));
        }
    }
    return commands;
}

void CParticipantManagerBase::SetAllCapabilitiesMode(bool on)
{
    // Calls the virtual SetModeFlags, so a derived manager that overrides it also takes part in
    // this switch.
    SetModeFlags(on ? kAllCapabilitiesFlags : kInitialModeFlags);
}

bool CParticipantManagerBase::AddRightsOfParticipantDefault(const ParticipantIdentifier& identifier,
                                                            std::uint32_t)
{
    // The base ignores the roles and grants nothing; it only tells whether the participant is
    // known. An unknown one is logged as critical, since rights for it would not be stored.
    if (HasParticipant(identifier))
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase::AddRightsOfParticipantDefault "
                                      L"called for invalid PID %1%") %
                      identifier.ToInt64(),
                  klhelper::LogLevelCritical);
    return false;
}

// --- Handlers.

std::uint32_t CParticipantManagerBase::HandleSetRights(BCommand command)
{
    // The command is taken by value because the derived manager may stamp it here. The fields are
    // read afterwards from that same copy. The command may already have gone on when the checks
    // below return early.
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const SubjectKey key{ReadIdentifier(command, kRightsParticipant),
                         command.GetParamUInt(kRightsSubject).second};
    const std::uint32_t bits = command.GetParamUInt(kRightsBits).second;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Only the not-started state refuses. Changes are accepted while the synchronisation is
        // running, so that the commands which fill the tables can be stored.
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        // Rights are kept for known participants only. A late command for somebody who has left
        // removes a leftover entry instead of creating one, and still counts as done.
        if (m_participants.count(key.first) == 0)
        {
            m_rights.erase(key);
            return kDone;
        }
        // A missing entry is created with 0. A first command with bits 0 thus leaves an entry
        // behind but counts as unchanged and calls no hook, while a first command with 2 is stored
        // and reported.
        std::uint32_t& stored = m_rights[key];
        if (stored == bits)
        {
            return kDone;
        }
        stored = bits;
    }
    // Works on the local copies, not on the reference into the map: once the mutex is released,
    // another thread may change or erase that entry.
    OnRightsChanged(key.first, key.second, bits);
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleAccessRule(BCommand command)
{
    // Read before it goes on: a list that cannot be read throws here, before
    // the change reached anybody.
    const SubjectKey key{ReadIdentifier(command, kRuleOwner),
                         command.GetParamUInt(kRuleSubject).second};
    const AccessRule rule{command.GetParamUInt(kRuleType).second, ReadSet(command, kRuleSet)};
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        // Unlike rights, a rule is stored without asking whether the owner is a known participant,
        // so it may arrive before its owner. There is no comparison with the old rule either, and
        // the hook below runs for an identical one as well.
        m_accessRules[key] = rule;
    }
    OnAccessRuleChanged(key.first, key.second, rule.type, rule.participants);
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleStreamAccessRule(BCommand command)
{
    // Read first, as an access rule.
    const StreamRuleKey key{ReadIdentifier(command, kStreamRuleOwner),
                            command.GetParamUInt(kStreamRuleSubject).second,
                            command.GetParamUInt(kStreamRuleIndex).second};
    const AccessRule rule{command.GetParamUInt(kStreamRuleType).second,
                          ReadSet(command, kStreamRuleSet)};
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        // Kept apart from m_accessRules. EvaluateAccessRule does not look at this table, so a
        // change here has no effect on its answer; readers come through GetStreamAccessRule.
        m_streamAccessRules[key] = rule;
    }
    OnStreamAccessRuleChanged(std::get<0>(key), std::get<1>(key), std::get<2>(key), rule.type,
                              rule.participants);
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleGeneralRight(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const SubjectKey key{ReadIdentifier(command, kGeneralParticipant),
                         command.GetParamUInt(kGeneralType).second};
    const bool value = command.GetParamBool(kGeneralValue).second;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        // Stored for any identifier, known or not. This lets a right arrive ahead of its
        // participant.
        m_generalRights[key] = value;
    }
    // Reported also when the value stays: listeners resynchronise on it.
    OnGeneralRightChanged(key.first, key.second, value);
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleMeetingSetting(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const std::uint32_t type = command.GetParamUInt(kSettingType).second;
    const bool value = command.GetParamBool(kSettingValue).second;
    // One command can change several settings. The changes are collected under the mutex and
    // reported after it was released, as hooks must not run while it is held.
    std::vector<std::pair<std::uint32_t, bool>> reports;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        // Looking up with [] creates setting 3 as off when it is missing. From then on
        // BuildMeetingSettingCommands sends it, too.
        const bool masterOn = m_meetingSettings[kSettingShowEverybody];
        // Only switching on is blocked. With setting 3 off, (1, on) is dropped without a report,
        // while (1, off) is stored and reported.
        if (!masterOn && (type == kSettingChat || type == kSettingFileShare) && value)
        {
            return kDone;
        }
        m_meetingSettings[type] = value;
        // Switching off the master takes its dependents with it. With 1 on, 2 off and 3 on, the
        // command (3, off) reports (1, off) and then (3, off); setting 2 was already off and is
        // not reported. Switching 3 on again does not bring setting 1 back.
        if (type == kSettingShowEverybody && !value)
        {
            for (const std::uint32_t dependent : {kSettingChat, kSettingFileShare})
            {
                bool& setting = m_meetingSettings[dependent];
                if (setting)
                {
                    setting = false;
                    reports.emplace_back(dependent, false);
                }
            }
        }
        // The setting named in the command is reported even when its value stays the same, and
        // after its dependents, so a listener that hears of the master finds them already off.
        reports.emplace_back(type, value);
    }
    for (const auto& [reported, reportedValue] : reports)
    {
        OnMeetingSettingChanged(reported, reportedValue);
    }
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleMeetingAccessControl(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const ParticipantIdentifier identifier = ReadIdentifier(command, kAccessParticipant);
    const MeetingAccessControl record(kAccessRecord, command);
    // No hook follows in this handler, so the mutex may be held to the end.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState == kSyncNotStarted)
    {
        return kNotSynchronized;
    }
    // On a key that exists, emplace would keep the old record, so that one has to go first. Both
    // steps run under the mutex, and no reader sees the gap between them.
    m_meetingAccessControls.erase(identifier);
    m_meetingAccessControls.emplace(identifier, record);
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleInteractionDefaults(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    // Read completely into a local object before the mutex is taken. The stored defaults are then
    // replaced as a whole, and an exception while reading leaves them as they were.
    CInteractionDefaults defaults(0);
    defaults.ReadFromBCommand(command);
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        m_interactionDefaults = defaults;
    }
    // Spares building and converting the text when messages of this level are not logged.
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(L"CParticipantManagerBase InteractionDefaults arrived : " +
                          klhelper::Utf8ToWString(defaults.ToString()),
                      klhelper::LogLevelInfo);
    }
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleModeFlags(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    // An atomic, so no mutex is needed. The flags are accepted in every synchronisation state, and
    // the hook runs even when the value is the same.
    m_modeFlags = command.GetParamUInt(kModeFlags).second;
    OnModeFlagsChanged();
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleDefaultParticipantName(BCommand command)
{
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const std::wstring format = command.GetParamString(kNameFormat).second;
    const std::uint32_t counter = command.GetParamUInt(kNameCounter).second;
    // Format and counter are stored under one lock, so another change cannot mix with this one.
    // The two getters lock separately, so a caller that uses both may get them from different
    // changes.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_defaultNameFormat = format;
    m_defaultNameCounter = counter;
    return kDone;
}

void CParticipantManagerBase::RemoveRightsOf(const ParticipantIdentifier& identifier)
{
    // A purely local clean-up: it sends no command and calls no hook. The mutex is recursive, so a
    // caller may already hold it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // std::get<0> works on the pair keys and on the tuple keys alike, and the owner comes first in
    // both, so one test serves all four tables.
    const auto ownedBy = [&identifier](const auto& entry)
    { return std::get<0>(entry.first) == identifier; };
    for (auto entry = m_rights.begin(); entry != m_rights.end();)
    {
        // erase returns the following entry. Advancing the erased iterator instead would be
        // undefined behaviour.
        entry = ownedBy(*entry) ? m_rights.erase(entry) : std::next(entry);
    }
    for (auto entry = m_accessRules.begin(); entry != m_accessRules.end();)
    {
        entry = ownedBy(*entry) ? m_accessRules.erase(entry) : std::next(entry);
    }
    for (auto entry = m_streamAccessRules.begin(); entry != m_streamAccessRules.end();)
    {
        entry = ownedBy(*entry) ? m_streamAccessRules.erase(entry) : std::next(entry);
    }
    // Rules that belong to others stay, but the participant is taken out of their lists. Only
    // RuleListed consults its set, so only those rules are trimmed. A list that becomes empty
    // keeps its rule, which then admits nobody.
    for (auto& entry : m_accessRules)
    {
        if (entry.second.type == RuleListed)
        {
            entry.second.participants.erase(identifier);
        }
    }
    for (auto& entry : m_streamAccessRules)
    {
        if (entry.second.type == RuleListed)
        {
            entry.second.participants.erase(identifier);
        }
    }
    for (auto entry = m_generalRights.begin(); entry != m_generalRights.end();)
    {
        entry = ownedBy(*entry) ? m_generalRights.erase(entry) : std::next(entry);
    }
}

// --- Queries.

std::uint32_t CParticipantManagerBase::GetRights(const ParticipantIdentifier& identifier,
                                                 std::uint32_t subject) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Uses find so that a query does not create an entry. A missing entry and a stored 0 both give
    // 0 here; HasRights can tell them apart.
    const auto found = m_rights.find({identifier, subject});
    return found == m_rights.end() ? 0 : found->second;
}

bool CParticipantManagerBase::HasRights(const ParticipantIdentifier& identifier,
                                        std::uint32_t subject, std::uint32_t bits) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_rights.find({identifier, subject});
    // Every asked bit has to be there: with 1 stored, asking for 3 gives 1 & 3 = 1 and so false.
    // Asking for 0 bits is true as soon as an entry exists.
    return found != m_rights.end() && (found->second & bits) == bits;
}

std::optional<CParticipantManagerBase::AccessRule> CParticipantManagerBase::GetAccessRule(
    const ParticipantIdentifier& owner, std::uint32_t subject) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_accessRules.find({owner, subject});
    // Hands out a copy, so the caller can go on using the rule after the mutex was released, as
    // MergeParticipantSet does.
    return found == m_accessRules.end() ? std::nullopt : std::optional<AccessRule>(found->second);
}

std::optional<CParticipantManagerBase::AccessRule> CParticipantManagerBase::GetStreamAccessRule(
    const ParticipantIdentifier& owner, std::uint32_t subject, std::uint32_t index) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_streamAccessRules.find({owner, subject, index});
    return found == m_streamAccessRules.end() ? std::nullopt
                                              : std::optional<AccessRule>(found->second);
}

bool CParticipantManagerBase::EvaluateAccessRule(const ParticipantIdentifier& owner,
                                                 const ParticipantIdentifier& requester,
                                                 std::uint32_t subject) const
{
    // Held until the answer is known, because the found entry is used throughout the switch. The
    // recursive mutex allows the calls made from there to lock it again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_accessRules.find({owner, subject});
    // Without a rule the subject is closed, just as with type 0.
    if (found == m_accessRules.end())
    {
        return false;
    }
    switch (found->second.type)
    {
        case RulePresenter:
            // Compares with the one identifier that GetPresenter names. If several participants
            // hold the role, only the lowest of them matches.
            return requester == GetPresenter();
        case RuleOwner:
            return requester == owner;
        case RuleAllButOwner:
            // Does not check that the requester is a known participant; RuleEverybody does not
            // either. A caller that needs this has to ask HasParticipant.
            return requester != owner;
        case RuleListed:
            return found->second.participants.count(requester) != 0;
        case RuleVisible:
        {
            // A requester without a record counts as not visible and is refused.
            const std::shared_ptr<klhelper::CParticipant> record = FindParticipant(requester);
            return record && record->IsVisible();
        }
        case RuleEverybody:
            return true;
        // RuleNobody ends here together with any number the enum does not know, so a type sent by
        // a newer partner stays closed.
        default:
            return false;
    }
}

bool CParticipantManagerBase::HasGeneralRight(const ParticipantIdentifier& identifier,
                                              std::uint32_t type) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_generalRights.find({identifier, type});
    // A right that was never set is the same as one set to false.
    return found != m_generalRights.end() && found->second;
}

bool CParticipantManagerBase::GetMeetingSetting(std::uint32_t type) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_meetingSettings.find(type);
    return found != m_meetingSettings.end() && found->second;
}

std::optional<MeetingAccessControl> CParticipantManagerBase::GetMeetingAccessControl(
    const ParticipantIdentifier& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_meetingAccessControls.find(identifier);
    // An empty result means that no record has arrived for this participant. The Can... checks
    // below treat that as a refusal.
    return found == m_meetingAccessControls.end()
               ? std::nullopt
               : std::optional<MeetingAccessControl>(found->second);
}

CInteractionDefaults CParticipantManagerBase::GetInteractionDefaults() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_interactionDefaults;
}

bool CParticipantManagerBase::IsAllCapabilitiesMode() const
{
    // 111 & 0x13 is 3, which is the mode; 127 & 0x13 is 19, because bit 16 is set, which is not.
    // Other bits do not matter: 3 alone would count as well.
    return (m_modeFlags & kAllCapabilitiesMask) == 3;
}

std::wstring CParticipantManagerBase::GetDefaultParticipantNameFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_defaultNameFormat;
}

std::uint32_t CParticipantManagerBase::GetDefaultParticipantNameCounter() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_defaultNameCounter;
}

std::uint32_t CParticipantManagerBase::GetParticipantShownState(
    const ParticipantIdentifier& identifier) const
{
    const std::shared_ptr<klhelper::CParticipant> record = FindParticipant(identifier);
    if (!record)
    {
        return 1;
    }
    // The || binds tighter than the ?:, so either reason is enough for 2. The own rule is
    // consulted only for a participant that is not visible by itself.
    return record->IsVisible() || IsShownByOwnRule(identifier) ? 2 : 1;
}

bool CParticipantManagerBase::IsShownByOwnRule(const ParticipantIdentifier& identifier) const
{
    // Setting 3 decides first and makes the rule irrelevant while it is on. Otherwise this
    // client's own rule for subject 4 is asked, with the given participant as requester.
    return GetMeetingSetting(kSettingShowEverybody) ||
           EvaluateAccessRule(m_myParticipant, identifier, kSubjectShownTo);
}

std::vector<ParticipantIdentifier> CParticipantManagerBase::GetShownParticipantIdentifiers() const
{
    std::vector<ParticipantIdentifier> shown;
    // Runs over a copy of the identifiers and keeps their ascending order. The mutex is not held
    // for the whole loop: a participant removed meanwhile gets state 1 and is left out.
    for (const ParticipantIdentifier& identifier : GetParticipantIdentifiers())
    {
        if (GetParticipantShownState(identifier) == 2)
        {
            shown.push_back(identifier);
        }
    }
    return shown;
}

bool CParticipantManagerBase::HasRight4(const ParticipantIdentifier& identifier) const
{
    // Subject 4 in the rights table, not the access rule of the same number that IsShownByOwnRule
    // asks.
    return HasRights(identifier, kSubjectVideo, kRightUse);
}

bool CParticipantManagerBase::HasRight5(const ParticipantIdentifier& identifier) const
{
    return HasRights(identifier, kSubjectChat, kRightUse);
}

bool CParticipantManagerBase::AmIAllowedRight3() const
{
    // A missing entry gives 0 and so false. For a single bit this is the same answer as HasRights
    // gives.
    return (GetRights(m_myParticipant, kSubjectAudio) & kRightUse) != 0;
}

bool CParticipantManagerBase::HasRight11(const ParticipantIdentifier& identifier) const
{
    return HasRights(identifier, kSubjectFileBox, kRightUse);
}

bool CParticipantManagerBase::HasReceiveRight11(const ParticipantIdentifier& identifier) const
{
    // Tests bit 1 where HasRight11 tests bit 2. A stored 2 passes there and fails here, and a
    // stored 3 passes both.
    return HasRights(identifier, kSubjectFileBox, kRightReceive);
}

bool CParticipantManagerBase::HasEffectiveRight11(const ParticipantIdentifier& identifier) const
{
    // The right alone is not enough: an organizer may use it at any time, the others only while
    // setting 2 is on. As switching off setting 3 also clears setting 2, it ends this for
    // everybody but organizers.
    return HasParticipant(identifier) && HasRight11(identifier) &&
           (IsParticipantOrganizer(identifier) || GetMeetingSetting(kSettingFileShare));
}

bool CParticipantManagerBase::HasRight10OrPresenter(const ParticipantIdentifier& identifier) const
{
    // The presenter passes without any rights entry. For the others, bit 2 of subject 10 decides.
    return IsParticipantPresenter(identifier) || HasRights(identifier, kSubject10, kRightUse);
}

bool CParticipantManagerBase::HasRight8ForRole(const ParticipantIdentifier& identifier) const
{
    // The presenter passes before roles and rights are looked at. Everybody else needs both the
    // role test and the right below.
    if (IsParticipantPresenter(identifier))
    {
        return true;
    }
    const klhelper::CParticipant record = GetParticipant(identifier);
    return record.HasRole(klhelper::RoleOrganizer | klhelper::RoleSpectator) &&
           HasRights(identifier, kSubject8, kRightUse);
}

bool CParticipantManagerBase::HasFeatureLevel25(const ParticipantIdentifier& identifier) const
{
    // The pointer is null for an unknown participant, and the test below then gives false without
    // touching the record.
    const std::shared_ptr<klhelper::CParticipant> record = FindParticipant(identifier);
    return record && record->HasFeatureLevel(25);
}

bool CParticipantManagerBase::CanBecomePresenter(const ParticipantIdentifier& identifier) const
{
    // The records of both sides must have arrived, and the asked item must be 0 in each. The
    // general right comes on top: even with two fitting records the answer is false until general
    // right 6 was set to true for the participant.
    const std::optional<MeetingAccessControl> mine = GetMeetingAccessControl(m_myParticipant);
    const std::optional<MeetingAccessControl> theirs = GetMeetingAccessControl(identifier);
    return mine && theirs && mine->GetItem(MeetingAccessControl::JoinMeeting) == 0 &&
           theirs->GetItem(MeetingAccessControl::HostMeeting) == 0 &&
           HasGeneralRight(identifier, kGeneralRightBecomePresenter);
}

bool CParticipantManagerBase::CanControlThisComputer(const ParticipantIdentifier& identifier) const
{
    // Two different items are compared: what this side lets others do, and what the other side may
    // do. Both must be 0; a missing record or any other value refuses.
    const std::optional<MeetingAccessControl> mine = GetMeetingAccessControl(m_myParticipant);
    const std::optional<MeetingAccessControl> theirs = GetMeetingAccessControl(identifier);
    return mine && theirs && mine->GetItem(MeetingAccessControl::ControlThisComputer) == 0 &&
           theirs->GetItem(MeetingAccessControl::ControlRemoteComputers) == 0;
}

bool CParticipantManagerBase::CanMakeOrganizer(const ParticipantIdentifier& actor,
                                               const ParticipantIdentifier& target) const
{
    // Only the target's record is read, and only the value 1 refuses. A value of 2 passes here,
    // while in CanControlThisComputer it would refuse. The target must not be an organizer yet, so
    // asking again after the change gives false.
    const std::optional<MeetingAccessControl> theirs = GetMeetingAccessControl(target);
    return theirs && theirs->GetItem(MeetingAccessControl::BecomeOrganizer) != 1 &&
           IsParticipantOrganizer(actor) && !IsParticipantOrganizer(target);
}

// --- Hooks.

void CParticipantManagerBase::OnRightsChanged(const ParticipantIdentifier&, std::uint32_t,
                                              std::uint32_t)
{
}

void CParticipantManagerBase::OnAccessRuleChanged(const ParticipantIdentifier&, std::uint32_t,
                                                  std::uint32_t, const ParticipantSet&)
{
}

void CParticipantManagerBase::OnStreamAccessRuleChanged(const ParticipantIdentifier&, std::uint32_t,
                                                        std::uint32_t, std::uint32_t,
                                                        const ParticipantSet&)
{
}

void CParticipantManagerBase::OnGeneralRightChanged(const ParticipantIdentifier& identifier,
                                                    std::uint32_t type, bool value)
{
    // Unlike the other change hooks, this one does work in the base. An override has to call it,
    // or the waiting list no longer follows the own right. The handler also reports unchanged
    // values, so SetEnabled may get the same value repeatedly.
    if (identifier == m_myParticipant && type == kGeneralRightAdmitWaiting)
    {
        m_pendingParticipants.SetEnabled(value);
    }
}

// Called once per reported setting, so a single command that switches off setting 3 can lead to as
// many as three calls.
void CParticipantManagerBase::OnMeetingSettingChanged(std::uint32_t, bool) {}

void CParticipantManagerBase::OnModeFlagsChanged() {}

}  // namespace klclientbase
