#include "participants/CParticipantManagerBase.h"

#include <boost/signals2/connection.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"

namespace klclientbase
{

namespace
{
using klhelper::CParticipant;
using klhelper::ParticipantIdentifier;

// Parameters of the participant command.
constexpr std::uint8_t kUpdateParticipant = 120;
constexpr std::uint8_t kUpdateRoles = 121;
constexpr std::uint8_t kUpdateVisible = 123;
constexpr std::uint8_t kUpdateName = 124;
constexpr std::uint8_t kUpdateState104 = 125;
constexpr std::uint8_t kUpdateCapabilityWords = 126;
constexpr std::uint8_t kUpdateFeatureLevel = 127;
constexpr std::uint8_t kUpdateAccountID = 128;
constexpr std::uint8_t kUpdatePictureURL = 129;

constexpr std::uint32_t kUpdateParam104Limit = 2;

std::wstring CutName(const std::wstring& name)
{
    return name.substr(0, CParticipantManagerBase::kMaximumNameLength);
}

// The stored record, to send with one value changed. Every update carries
// the whole record, and the meeting may have made the participant
// presenter meanwhile, which shows it (as SetParticipantRole does): an
// organiser's or presenter's update shows it, or a copy older than that
// change (the own account arriving while the meeting makes it presenter)
// would hide it from everybody again.
CParticipant CopyForUpdate(const std::shared_ptr<CParticipant>& stored,
                           const ParticipantIdentifier& identifier)
{
    CParticipant copy = stored ? *stored : CParticipant(identifier);
    if ((copy.GetRoles() & (klhelper::RolePresenter | klhelper::RoleOrganizer)) != 0)
    {
        copy.SetVisible(true);
    }
    return copy;
}

}  // namespace

CParticipantManagerBase::CParticipantManagerBase(std::uint32_t synchronizationState)
    : m_synchronizationState(synchronizationState), m_pendingParticipants(*this)
{
}

CParticipantManagerBase::~CParticipantManagerBase() = default;

klhelper::BCommand CParticipantManagerBase::BuildManagerCommand(std::uint8_t subType)
{
    klhelper::BCommand command(kCommandType, kCommandClass, nullptr);
    command.AddParamUInt(kParamDistribution, kMadeHere);
    command.AddParam(kParamSubType, &subType, 1);
    command.AddParamUInt(kParamError, 0);
    return command;
}

void CParticipantManagerBase::AcceptPendingParticipant(
    const klhelper::ParticipantIdentifier& identifier)
{
    m_pendingParticipants.Accept(identifier);
}

void CParticipantManagerBase::DenyPendingParticipant(
    const klhelper::ParticipantIdentifier& identifier)
{
    m_pendingParticipants.Deny(identifier);
}

void CParticipantManagerBase::RemoveAutoAcceptId(std::uint32_t value, bool account)
{
    m_pendingParticipants.RemoveAutoAcceptId(value, account);
}

boost::signals2::connection CParticipantManagerBase::ConnectPendingParticipantAdded(
    const PendingParticipantsList::AddedSlot& slot)
{
    return m_pendingParticipants.ConnectAdded(slot);
}

boost::signals2::connection CParticipantManagerBase::ConnectPendingParticipantRemoved(
    const PendingParticipantsList::RemovedSlot& slot)
{
    return m_pendingParticipants.ConnectRemoved(slot);
}

std::shared_ptr<CParticipant> CParticipantManagerBase::FindParticipant(
    const ParticipantIdentifier& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_participants.find(identifier);
    return found == m_participants.end() ? nullptr : found->second;
}

std::vector<ParticipantIdentifier> CParticipantManagerBase::GetParticipantIdentifiers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<ParticipantIdentifier> identifiers;
    for (const auto& entry : m_participants)
    {
        identifiers.push_back(entry.first);
    }
    return identifiers;
}

std::uint32_t CParticipantManagerBase::GetParticipantCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<std::uint32_t>(m_participants.size());
}

bool CParticipantManagerBase::HasParticipant(const ParticipantIdentifier& identifier) const
{
    return FindParticipant(identifier) != nullptr;
}

CParticipant CParticipantManagerBase::GetParticipant(const ParticipantIdentifier& identifier) const
{
    const std::shared_ptr<CParticipant> record = FindParticipant(identifier);
    return record ? *record : CParticipant(klhelper::InvalidParticipantIdentifier);
}

CParticipant CParticipantManagerBase::GetMyParticipant() const
{
    return GetParticipant(m_myParticipant);
}

void CParticipantManagerBase::SetMyParticipantIdentifier(const ParticipantIdentifier& identifier)
{
    if (identifier.GetHigh() == 0 || identifier.GetLow() == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CParticipantManagerBase::SetMyParticipantIdentifier(): pID invalid: %1%") %
                identifier.ToInt64(),
            klhelper::LogLevelWarning);
    }
    m_myParticipant = identifier;
}

std::uint32_t CParticipantManagerBase::AddOrUpdateParticipant(const klhelper::BCommand& received)
{
    klhelper::BCommand command = received;
    if (!ValidateAndDistributeCommand(command))
    {
        return kDone;
    }
    const ParticipantIdentifier identifier =
        klhelper::DeserializeParticipantIdentifier(command.GetParam(kUpdateParticipant));
    const std::uint32_t roles = command.GetParamUInt(kUpdateRoles).second;
    const std::wstring name = CutName(command.GetParamString(kUpdateName).second);
    const bool visible = command.GetParamBool(kUpdateVisible).second;
    const auto state104 = command.GetParamUInt(kUpdateState104);
    // An absent value counts as the highest one.
    const std::uint32_t param104 = state104.first == 4 && state104.second < kUpdateParam104Limit
                                       ? state104.second
                                       : kUpdateParam104Limit;
    const std::vector<std::uint64_t> words =
        klhelper::DeserializeCapabilityWords(command.GetParam(kUpdateCapabilityWords));
    const std::uint32_t featureLevel = command.GetParamUInt(kUpdateFeatureLevel).second;
    const klhelper::ByteArrayTuple urlBytes = command.GetParam(kUpdatePictureURL);
    const std::string url(reinterpret_cast<const char*>(urlBytes.Data()), urlBytes.Length());
    const auto account = command.GetParamUInt(kUpdateAccountID);
    const std::optional<std::uint32_t> accountID =
        account.first == 4 ? std::optional<std::uint32_t>(account.second) : std::nullopt;

    std::shared_ptr<CParticipant> record;
    std::uint32_t oldRoles = 0;
    bool added = false;
    // The record names an account it did not name before.
    bool accountArrived = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        const auto found = m_participants.find(identifier);
        if (found == m_participants.end())
        {
            klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase participant %1% (ID %2%) "
                                              L"was added with the role %3%") %
                              name % identifier.ToInt64() % roles,
                          klhelper::LogLevelInfo);
            record = std::make_shared<CParticipant>(identifier, roles, name, accountID, visible,
                                                    param104, words, featureLevel, url);
            m_participants.emplace(identifier, record);
            added = true;
            accountArrived = accountID.has_value();
        }
        else
        {
            // The capabilities and feature level of a known participant stay
            // as it announced them.
            record = found->second;
            oldRoles = record->GetRoles();
            record->SetVisible(visible);
            record->SetName(name);
            record->SetRoles(roles);
            record->SetParam104(param104);
            if (accountID)
            {
                accountArrived = record->GetAccountID() != accountID;
                record->SetAccountID(*accountID);
                record->SetPictureBaseURL(url);
            }
        }
    }
    if (accountArrived)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase participant %1% (ID %2%) "
                                          L"names the account %3%") %
                          name % identifier.ToInt64() % *accountID,
                      klhelper::LogLevelInfo);
    }
    if (added)
    {
        OnParticipantAdded(identifier);
        OnParticipantRoleChanged(identifier, 0, roles);
    }
    else if (oldRoles != roles)
    {
        OnParticipantRoleChanged(identifier, oldRoles, roles);
    }
    OnParticipantChanged(identifier, *record);
    return kDone;
}

std::uint32_t CParticipantManagerBase::SendParticipantUpdate(
    const ParticipantIdentifier& identifier, const CParticipant& record)
{
    return AddOrUpdateParticipant(BuildParticipantRecord(identifier, record));
}

klhelper::BCommand CParticipantManagerBase::BuildParticipantRecord(
    const ParticipantIdentifier& identifier, const CParticipant& record)
{
    klhelper::BCommand command = BuildManagerCommand(kSubTypeParticipant);
    command.AddParam(kUpdateParticipant, klhelper::SerializeParticipantIdentifier(identifier));
    const std::uint8_t visible = record.IsVisible() ? 1 : 0;
    command.AddParam(kUpdateVisible, &visible, 1);
    command.AddParam(kUpdateName, CutName(record.GetName()));
    if (const auto accountID = record.GetAccountID())
    {
        command.AddParamUInt(kUpdateAccountID, *accountID);
    }
    command.AddParamUInt(kUpdateRoles, record.GetRoles());
    command.AddParamUInt(kUpdateState104, record.GetParam104());
    const std::vector<std::uint64_t> words = record.GetCapabilityWords();
    if (!words.empty())
    {
        command.AddParam(kUpdateCapabilityWords, klhelper::SerializeCapabilityWords(words));
    }
    command.AddParamUInt(kUpdateFeatureLevel, record.GetFeatureLevel());
    const std::string url = record.GetPictureBaseURL();
    if (!url.empty())
    {
        command.AddParam(kUpdatePictureURL, url.data(), static_cast<std::int32_t>(url.size()));
    }
    return command;
}

std::uint32_t CParticipantManagerBase::SetParticipantRole(const ParticipantIdentifier& identifier,
                                                          std::uint32_t roles)
{
    std::shared_ptr<CParticipant> stored;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_synchronizationState == kSyncNotStarted)
        {
            return kNotSynchronized;
        }
        stored = FindParticipant(identifier);
    }
    if (!stored)
    {
        return kRefused;
    }
    CParticipant copy = *stored;
    copy.SetRoles(roles);
    copy.SetVisible(
        (roles & klhelper::RolePresenter) != 0 ? true : (roles & klhelper::RoleOrganizer) != 0);
    return SendParticipantUpdate(identifier, copy);
}

bool CParticipantManagerBase::SetParticipantName(const ParticipantIdentifier& identifier,
                                                 const std::wstring& name)
{
    const std::shared_ptr<CParticipant> stored = FindParticipant(identifier);
    CParticipant copy = CopyForUpdate(stored, identifier);
    if (stored && copy.GetName() == name)
    {
        return true;
    }
    copy.SetName(name);
    return SendParticipantUpdate(identifier, copy) == kDone;
}

bool CParticipantManagerBase::SetMyAccountID(std::uint32_t accountID)
{
    const std::shared_ptr<CParticipant> stored = FindParticipant(m_myParticipant);
    CParticipant copy = CopyForUpdate(stored, m_myParticipant);
    if (stored && copy.GetAccountID() == std::optional<std::uint32_t>(accountID))
    {
        return true;
    }
    copy.SetAccountID(accountID);
    return SendParticipantUpdate(m_myParticipant, copy) == kDone;
}

bool CParticipantManagerBase::SetMyPictureURL(const std::string& url)
{
    const std::shared_ptr<CParticipant> stored = FindParticipant(m_myParticipant);
    CParticipant copy = CopyForUpdate(stored, m_myParticipant);
    if (stored && copy.GetPictureBaseURL() == url)
    {
        return true;
    }
    copy.SetPictureBaseURL(url);
    return SendParticipantUpdate(m_myParticipant, copy) == kDone;
}

void CParticipantManagerBase::SetParticipantParam104(const ParticipantIdentifier& identifier,
                                                     std::uint32_t value)
{
    const std::shared_ptr<CParticipant> stored = FindParticipant(identifier);
    if (!stored)
    {
        return;
    }
    CParticipant copy = CopyForUpdate(stored, identifier);
    copy.SetParam104(value);
    SendParticipantUpdate(identifier, copy);
}

std::uint32_t CParticipantManagerBase::RemoveParticipant(const ParticipantIdentifier& identifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState != kSyncComplete)
    {
        return kNotSynchronized;
    }
    if (m_participants.erase(identifier) == 0)
    {
        return kRefused;
    }
    RemoveRightsOf(identifier);
    m_meetingAccessControls.erase(identifier);
    return kDone;
}

ParticipantGroup CParticipantManagerBase::GetParticipantsWithRole(std::uint32_t roles) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    ParticipantGroup group;
    for (const auto& [identifier, record] : m_participants)
    {
        if (record->HasRole(roles))
        {
            group.Add(identifier);
        }
    }
    return group;
}

bool CParticipantManagerBase::IsParticipantPresenter(const ParticipantIdentifier& identifier) const
{
    const std::shared_ptr<CParticipant> record = FindParticipant(identifier);
    return record && record->IsPresenter();
}

bool CParticipantManagerBase::IsParticipantOrganizer(const ParticipantIdentifier& identifier) const
{
    const std::shared_ptr<CParticipant> record = FindParticipant(identifier);
    return record && record->IsOrganizer();
}

ParticipantIdentifier CParticipantManagerBase::GetPresenter() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [identifier, record] : m_participants)
    {
        if (record->IsPresenter())
        {
            return identifier;
        }
    }
    return klhelper::InvalidParticipantIdentifier;
}

bool CParticipantManagerBase::CanControl(const ParticipantIdentifier& actor,
                                         const ParticipantIdentifier& target) const
{
    if (IsParticipantPresenter(target))
    {
        return false;
    }
    return IsParticipantOrganizer(actor) || IsParticipantPresenter(actor);
}

std::uint32_t CParticipantManagerBase::GetStreamSubject(std::uint32_t streamType)
{
    // Indexed by stream type 0 to 26.
    static const std::uint32_t subjects[kStreamTypeCount] = {
        0, 1, 2, 3, 4, 5, 6, 7, 11, 12, 2, 14, 15, 16, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 27};
    return streamType < kStreamTypeCount ? subjects[streamType] : 0;
}

std::vector<std::uint64_t> CParticipantManagerBase::BuildSupportedStreamFeatures()
{
    // Every supported type has bit 1; the screen types also the bits 2, 4
    // and 8 of their encodings. VPN, drag and drop and printing are not
    // offered by this client.
    std::vector<std::uint64_t> words(kStreamTypeCount, 1);
    words[klhelper::StreamType_Unknown] = 0;
    words[klhelper::StreamType_Screen] = 15;
    words[klhelper::StreamType_ScreenVideo] = 15;
    words[klhelper::StreamType_VPN] = 0;
    words[klhelper::StreamType_DragDrop] = 0;
    words[klhelper::StreamType_Print] = 0;
    return words;
}

std::vector<std::uint64_t> CParticipantManagerBase::BuildPartnerStreamFeatures()
{
    std::vector<std::uint64_t> words(kStreamTypeCount, 1);
    words[klhelper::StreamType_Unknown] = 0;
    words[klhelper::StreamType_RemoteAudio] = 0;
    words[klhelper::StreamType_RemoteAudioControl] = 0;
    words[klhelper::StreamType_Print] = 0;
    return words;
}

void CParticipantManagerBase::SetRCAccessControl(const RCAccessControl& record, std::int32_t level)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (level >= m_accessControlLevel)
    {
        m_accessControl = record;
        m_accessControlLevel = level;
    }
}

RCAccessControl CParticipantManagerBase::GetStoredRCAccessControl() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_accessControl;
}

std::int32_t CParticipantManagerBase::GetStoredRCAccessControlLevel() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_accessControlLevel;
}

std::uint32_t CParticipantManagerBase::GetSynchronizationState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_synchronizationState;
}

void CParticipantManagerBase::SetSynchronizationState(std::uint32_t state)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_synchronizationState = state;
}

std::uint32_t CParticipantManagerBase::UpdateManagerByCommand(const klhelper::BCommand& command)
{
    const auto subType = command.GetParamUChar(kParamSubType);
    const std::uint8_t handled = subType.first == 1 ? subType.second : 0;
    try
    {
        return HandleManagerCommand(handled, command);
    }
    catch (const klhelper::CException& error)
    {
        // Each handler reads the whole command before it passes it on or
        // changes anything: the manager stays as it was.
        klhelper::LogException(klhelper::LogFormat(L"CParticipantManagerBase::"
                                                   L"UpdateManagerByCommand(): malformed "
                                                   L"command of sub-type %1% dropped") %
                                   static_cast<int>(handled),
                               error);
        return kRefused;
    }
}

std::uint32_t CParticipantManagerBase::HandleManagerCommand(std::uint8_t subType,
                                                            const klhelper::BCommand& command)
{
    switch (subType)
    {
        case kSubTypePendingParticipant:
            // Done whatever the list made of it.
            m_pendingParticipants.PendingParticipantChanged(command);
            return kDone;
        // Mode flags and the default name are done whatever came of them.
        case kSubTypeModeFlags:
            HandleModeFlags(command);
            return kDone;
        case kSubTypeDefaultName:
            HandleDefaultParticipantName(command);
            return kDone;
        case kSubTypeInteractionDefaults:
            return HandleInteractionDefaults(command);
        case kSubTypeManagerState:
            return HandleManagerStateCommand(command);
        case kSubTypeAdmin:
            return HandleAdminCommand(command);
        case kSubTypeMeetingAccessControl:
            return HandleMeetingAccessControl(command);
        case kSubTypeMeetingSetting:
            return HandleMeetingSetting(command);
        case kSubTypeGeneralRight:
            return HandleGeneralRight(command);
        case kSubTypeStreamAccessRule:
            return HandleStreamAccessRule(command);
        case kSubTypeAccessRule:
            return HandleAccessRule(command);
        case kSubTypeParticipant:
            return AddOrUpdateParticipant(command);
        case kSubTypeSetRights:
            return HandleSetRights(command);
        default:
            klhelper::Log(
                L"CParticipantManagerBase::UpdateManagerByCommand unknown command received",
                klhelper::LogLevelError);
            return kRefused;
    }
}

std::uint32_t CParticipantManagerBase::HandleManagerStateCommand(const klhelper::BCommand&)
{
    return kDone;
}

std::uint32_t CParticipantManagerBase::HandleAdminCommand(const klhelper::BCommand&)
{
    return kDone;
}

void CParticipantManagerBase::OnParticipantChanged(const ParticipantIdentifier&,
                                                   const CParticipant&)
{
}

void CParticipantManagerBase::OnParticipantAdded(const ParticipantIdentifier&) {}

void CParticipantManagerBase::OnParticipantRoleChanged(const ParticipantIdentifier&, std::uint32_t,
                                                       std::uint32_t)
{
}

}  // namespace klclientbase
