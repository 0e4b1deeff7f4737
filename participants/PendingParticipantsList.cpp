#include "participants/PendingParticipantsList.h"

#include <boost/signals2/signal.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "participants/CParticipantManagerBase.h"

namespace klclientbase
{
namespace
{
using Action = klhelper::PendingParticipantChangeEnums::Action;

constexpr std::uint8_t kPendingAction = 200;
constexpr std::uint8_t kPendingIdentifier = 201;
constexpr std::uint8_t kPendingName = 202;
constexpr std::uint8_t kPendingCarried = 203;
constexpr std::uint8_t kPendingAccountID = 204;
constexpr std::uint8_t kPendingPicture = 205;

// The picture record: a command of this type with the URL in parameter 100.
constexpr std::uint8_t kPictureRecordType = 1;
constexpr std::uint8_t kPictureParamURL = 100;

std::wstring IdentifierText(const klhelper::ParticipantIdentifier& identifier)
{
    return std::to_wstring(identifier.ToInt64());
}
}  // namespace

struct PendingParticipantsList::Signals
{
    boost::signals2::signal<void(const klhelper::ParticipantIdentifier&, const PendingParticipant&)>
        added;
    boost::signals2::signal<void(const klhelper::ParticipantIdentifier&)> removed;
    boost::signals2::signal<void(const klhelper::ParticipantIdentifier&, Action)> changed;
};

PendingParticipantsList::PendingParticipantsList(CParticipantManagerBase& owner)
    : m_owner(owner), m_signals(std::make_unique<Signals>())
{
}

PendingParticipantsList::~PendingParticipantsList() = default;

void PendingParticipantsList::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
    {
        return;
    }
    std::map<klhelper::ParticipantIdentifier, PendingParticipant> entries;
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        entries = m_entries;
    }
    for (const auto& [identifier, entry] : entries)
    {
        if (!enabled)
        {
            m_signals->removed(identifier);
        }
        else if (entry.state == Action::Add)
        {
            // Accepted or denied entries are not offered again.
            m_signals->added(identifier, entry);
        }
    }
    m_enabled = enabled;
}

bool PendingParticipantsList::PendingParticipantChanged(klhelper::BCommand command)
{
    if (!m_owner.ValidateAndDistributeCommand(command))
    {
        return false;
    }
    const klhelper::ParticipantIdentifier identifier =
        klhelper::DeserializeParticipantIdentifier(command.GetParam(kPendingIdentifier));
    const std::uint32_t action = command.GetParamUInt(kPendingAction).second;

    if (action == Action::Add)
    {
        return AddEntry(command, identifier);
    }
    if (action == Action::Remove)
    {
        {
            std::lock_guard<std::mutex> lock(m_entriesMutex);
            if (m_entries.erase(identifier) == 0)
            {
                klhelper::Log(
                    klhelper::LogFormat(L"PendingParticipantsList::PendingParticipantChanged(): "
                                        L"pid %1% not in list") %
                        IdentifierText(identifier),
                    klhelper::LogLevelWarning);
                return false;
            }
        }
        if (m_enabled)
        {
            m_signals->removed(identifier);
        }
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_entriesMutex);
        const auto entry = m_entries.find(identifier);
        if (entry == m_entries.end())
        {
            return false;
        }
        entry->second.state = static_cast<std::int32_t>(action);
    }
    if (m_enabled)
    {
        m_signals->changed(identifier, static_cast<Action>(action));
    }
    return true;
}

bool PendingParticipantsList::AddEntry(const klhelper::BCommand& command,
                                       const klhelper::ParticipantIdentifier& identifier)
{
    PendingParticipant entry;
    entry.name = command.GetParamString(kPendingName).second;
    {
        std::unique_lock<std::mutex> lock(m_entriesMutex);
        if (m_entries.count(identifier) != 0)
        {
            lock.unlock();
            klhelper::Log(
                klhelper::LogFormat(L"PendingParticipantsList::PendingParticipantChanged(): "
                                    L"pid %1% already added") %
                    IdentifierText(identifier),
                klhelper::LogLevelWarning);
            return false;
        }
        if (IsAutoAccepted(command))
        {
            lock.unlock();
            Accept(identifier);
            return true;
        }
        const auto accountID = command.GetParamInt(kPendingAccountID);
        entry.accountID = accountID.first == 4 ? accountID.second : 0;
        entry.pictureBaseURL = DecodePictureURL(command.GetParamByteArray(kPendingPicture));
        m_entries[identifier] = entry;
    }
    if (m_enabled)
    {
        m_signals->added(identifier, entry);
    }
    return true;
}

void PendingParticipantsList::Accept(const klhelper::ParticipantIdentifier& identifier)
{
    Decide(identifier, Action::Accept);
}

void PendingParticipantsList::Deny(const klhelper::ParticipantIdentifier& identifier)
{
    Decide(identifier, Action::Deny);
}

void PendingParticipantsList::Decide(const klhelper::ParticipantIdentifier& identifier,
                                     Action action)
{
    if (!m_enabled)
    {
        return;
    }
    PendingParticipantChanged(
        BuildPendingParticipantCommand(action, identifier, L"", 0, 0, klhelper::ByteArray()));
}

klhelper::BCommand PendingParticipantsList::BuildPendingParticipantCommand(
    std::uint32_t action, const klhelper::ParticipantIdentifier& identifier,
    const std::wstring& name, std::uint32_t param203, std::uint32_t accountID,
    const klhelper::ByteArray& pictureRecord)
{
    klhelper::BCommand command = CParticipantManagerBase::BuildManagerCommand(
        CParticipantManagerBase::kSubTypePendingParticipant);
    command.AddParamUInt(kPendingAction, action);
    command.AddParam(kPendingIdentifier, klhelper::SerializeParticipantIdentifier(identifier));
    command.AddParam(kPendingName, name);
    command.AddParamUInt(kPendingCarried, param203);
    command.AddParamUInt(kPendingAccountID, accountID);
    command.AddParam(kPendingPicture, pictureRecord.AsTuple());
    return command;
}

std::vector<klhelper::BCommand> PendingParticipantsList::GetPendingAddCommands() const
{
    std::vector<klhelper::BCommand> commands;
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    for (const auto& [identifier, entry] : m_entries)
    {
        if (entry.state == Action::Add)
        {
            commands.push_back(BuildPendingParticipantCommand(
                Action::Add, identifier, entry.name, 0, static_cast<std::uint32_t>(entry.accountID),
                EncodePictureURL(entry.pictureBaseURL)));
        }
    }
    return commands;
}

klhelper::ByteArray PendingParticipantsList::EncodePictureURL(const std::string& url)
{
    klhelper::BCommand record(kPictureRecordType);
    record.AddParam(kPictureParamURL, url);
    const klhelper::ByteArrayTuple bytes = record.Serialize();
    return klhelper::ByteArray(bytes, true);
}

std::string PendingParticipantsList::DecodePictureURL(const klhelper::ByteArray& record)
{
    if (record.GetLength() == 0)
    {
        return std::string();
    }
    try
    {
        klhelper::BCommand command;
        command.Deserialize(record.GetData(), static_cast<std::int32_t>(record.GetLength()));
        if (command.GetCommandType() != kPictureRecordType || !command.HasParam(kPictureParamURL))
        {
            return std::string();
        }
        const klhelper::ByteArrayTuple url = command.GetParam(kPictureParamURL);
        return std::string(reinterpret_cast<const char*>(url.Data()), url.Length());
    }
    catch (const klhelper::CException&)
    {
        return std::string();
    }
}

boost::signals2::connection PendingParticipantsList::ConnectAdded(const AddedSlot& slot)
{
    return m_signals->added.connect(slot);
}

boost::signals2::connection PendingParticipantsList::ConnectRemoved(const RemovedSlot& slot)
{
    return m_signals->removed.connect(slot);
}

boost::signals2::connection PendingParticipantsList::ConnectChanged(const ChangedSlot& slot)
{
    return m_signals->changed.connect(slot);
}

bool PendingParticipantsList::IsAutoAccepted(const klhelper::BCommand& addCommand) const
{
    const klhelper::ParticipantIdentifier identifier =
        klhelper::DeserializeParticipantIdentifier(addCommand.GetParam(kPendingIdentifier));
    const std::uint32_t high = static_cast<std::uint32_t>(identifier.GetHigh());
    const std::uint32_t account = addCommand.GetParamUInt(kPendingAccountID).second;
    return (high != 0 && IsOnAutoAcceptList(high, false)) ||
           (account != 0 && IsOnAutoAcceptList(account, true));
}

bool PendingParticipantsList::IsOnAutoAcceptList(std::uint32_t value, bool account) const
{
    std::lock_guard<std::mutex> lock(m_autoAcceptMutex);
    const std::set<std::uint32_t>& values = account ? m_autoAcceptAccountIDs : m_autoAcceptIDs;
    return values.count(value) != 0;
}

void PendingParticipantsList::RemoveAutoAcceptId(std::uint32_t value, bool account)
{
    std::lock_guard<std::mutex> lock(m_autoAcceptMutex);
    (account ? m_autoAcceptAccountIDs : m_autoAcceptIDs).erase(value);
}

}  // namespace klclientbase
