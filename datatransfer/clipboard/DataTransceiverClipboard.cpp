/*
 * Keeps one clipboard instance for each admitted participant and carries clipboard announcements
 * in both directions. AddParticipant checks the settings, the mode and the access rights, picks
 * the extended or the text form, registers the instance with the controller and then starts it;
 * RemoveParticipant stops the instance before it unregisters it. An extended instance announces a
 * snapshot with SendClipboardContent, and the stream commands that follow reach its source and
 * sink through ProcessCommand. A partner's announcements enter through ReceivedClipboard, which
 * drops those that carry a snapshot of this side. The command paths find their instance in a map
 * guarded by a recursive mutex.
 */
#include "datatransfer/clipboard/DataTransceiverClipboard.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/clipboard/ClipboardCommand.h"
#include "datatransfer/clipboard/ClipboardController.h"
#include "datatransfer/clipboard/ClipboardSenderReceiver.h"
#include "datatransfer/clipboard/ClipboardSnapshot.h"
#include "datatransfer/clipboard/LegacyClipboard.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace kldatatransceiver
{

namespace
{

// The private stream's kind and type.
constexpr std::uint32_t kStreamKind = 4;
constexpr std::uint32_t kStreamType = 24;
// The chunks command's transmission, data index, acknowledgement and finish.
constexpr std::uint8_t kParamTransmission = 2;
constexpr std::uint8_t kParamDataIndex = 3;
constexpr std::uint8_t kParamAcknowledge = 5;
constexpr std::uint8_t kParamFinish = 7;

// Connection modes that synchronise the clipboard, and the one that may use
// the extended clipboard.
constexpr std::uint32_t kModeRemoteControl = 1;
// Meeting and remote support pass IsClipboardAllowed, but ChooseClipboardForm gives both the
// legacy form.
constexpr std::uint32_t kModeMeeting = 9;
constexpr std::uint32_t kModeRemoteSupport = 10;

// A setting counts as on unless it is registered and holds false, so missing settings or an
// unregistered key leave the feature working.
bool SettingOn(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return true;
    }
    return settings->GetBool(key);
}

}  // namespace

// Read afresh on each call: AddParticipant asks it for new participants and ReceivedClipboard for
// each command. Switching the setting off therefore stops incoming clipboards at once, though the
// instances stay.
bool IsClipboardSyncOn()
{
    return SettingOn(klshared::UserSettingsKeys::ClipboardSync);
}

// Decides only between the two forms. When it is off, an admitted participant still gets the
// legacy text instance.
bool IsExtendedClipboardSyncOn()
{
    return SettingOn(klshared::UserSettingsKeys::ClipboardSyncExtended);
}

// The base classes are initialised before the members, so the stream base gets its copy of the
// options before the move empties the parameter.
DataTransceiverInstanceClipboard::DataTransceiverInstanceClipboard(
    std::shared_ptr<ParticipantOptionsClipboard> options, klplatform::Pasteboard& pasteboard)
    : DataTransceiverInstancePrivateStream(kStreamKind, kStreamType, 1, 0, options),
      m_clipboardOptions(std::move(options)),
      m_pasteboard(pasteboard)
{
}

// Without options the result is a default identifier.
klhelper::ParticipantIdentifier DataTransceiverInstanceClipboard::GetParticipantIdentifier() const
{
    return m_clipboardOptions ? m_clipboardOptions->GetParticipantIdentifier()
                              : klhelper::ParticipantIdentifier();
}

bool DataTransceiverInstanceClipboard::Start()
{
    // The source and sink need not exist when this returns, and SendClipboardContent answers false
    // until they do. The result of Start is true in every case and so says nothing about the
    // stream.
    OpenStream();
    return true;
}

void DataTransceiverInstanceClipboard::CreateEndpoints()
{
    // ClipboardSourceOf and ClipboardSinkOf cast without a check and rely on exactly these two
    // types being set here. Change the types here and there together.
    SetEndpoints(std::make_shared<ClipboardSource>(m_clipboardOptions),
                 std::make_shared<ClipboardSink>(m_clipboardOptions, m_pasteboard));
}

std::shared_ptr<ClipboardSource> DataTransceiverInstanceClipboard::ClipboardSourceOf() const
{
    // A null source stays null through the cast, so callers test the result before use.
    return std::static_pointer_cast<ClipboardSource>(GetSource());
}

std::shared_ptr<ClipboardSink> DataTransceiverInstanceClipboard::ClipboardSinkOf() const
{
    return std::static_pointer_cast<ClipboardSink>(GetSink());
}

bool DataTransceiverInstanceClipboard::IsBusy() const
{
    // The clipboard interface and the stream base each declare IsBusy. The stream's version does
    // not implement the interface's pure one, so this override has to forward to it.
    return DataTransceiverInstancePrivateStream::IsBusy();
}

// A snapshot is in use while the source sends from it or the sink receives into it. Before the
// endpoints exist the answer is false.
bool DataTransceiverInstanceClipboard::IsSnapshotInUse(ClipboardSnapshotID snapshotId) const
{
    return (GetSource() && GetSource()->IsTransmitting(snapshotId)) ||
           (GetSink() && GetSink()->IsReceiving(snapshotId));
}

void DataTransceiverInstanceClipboard::ProcessCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    // The parameters tell a request for data from the other stream commands: it names a
    // transmission and a data index but carries neither an acknowledgement nor a finish. For
    // example, a command with parameter 2 = 70 and parameter 3 = 0 is answered here if neither
    // endpoint knows transmission 70. The same command with parameter 5 as well goes on to
    // DispatchStreamCommand.
    const auto source = ClipboardSourceOf();
    const auto sink = GetSink();
    if (command && source && sink && command->HasParam(kParamTransmission) &&
        command->HasParam(kParamDataIndex) && !command->HasParam(kParamAcknowledge) &&
        !command->HasParam(kParamFinish))
    {
        const std::uint32_t transmissionId = command->GetParamUInt(kParamTransmission).second;
        // Both endpoints are asked, since the same two parameters may belong to a transmission
        // this side receives. Testing the source alone would answer "no data" to a transfer the
        // sink still runs.
        if (!sink->HasReceiver(transmissionId) && !source->HasSender(transmissionId))
        {
            // A request for a snapshot this side no longer serves (its
            // transmission ended) gets "no data" rather than silence, which
            // would hold the partner's paste for a minute.
            ClipboardSender(transmissionId, m_clipboardOptions).SenderSignalNoData(transmissionId);
            return;
        }
    }
    DispatchStreamCommand(command);
}

void DataTransceiverInstanceClipboard::ReceivedStreamCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    // Goes straight to the dispatcher, without the "no data" answer that ProcessCommand gives for
    // unknown transmissions.
    DispatchStreamCommand(command);
}

void DataTransceiverInstanceClipboard::ReceivedClipboardContent(
    const std::shared_ptr<ClipboardContent>& content)
{
    // Content that arrives before the sink exists is dropped, not kept for later.
    if (const auto sink = ClipboardSinkOf())
    {
        sink->ReceivedClipboardContent(content);
    }
}

bool DataTransceiverInstanceClipboard::AllowsCommonFormats() const
{
    // Common formats depend on the options being enabled, files on access being granted; the two
    // are tested separately, so one may be allowed without the other.
    return m_clipboardOptions && m_clipboardOptions->IsEnabled();
}

bool DataTransceiverInstanceClipboard::AllowsFiles() const
{
    return m_clipboardOptions && m_clipboardOptions->IsAccessGranted();
}

void DataTransceiverInstanceClipboard::Stop()
{
    // Ends the transmissions of both endpoints but leaves the endpoints in place. Either may still
    // be missing if the stream never got as far as creating them.
    if (const auto source = GetSource())
    {
        source->StopAll();
    }
    if (const auto sink = GetSink())
    {
        sink->StopAll();
    }
}

bool DataTransceiverInstanceClipboard::SendClipboardContent(
    const std::shared_ptr<ClipboardSnapshot>& snapshot,
    const std::shared_ptr<ClipboardContent>& content, const klhelper::ParticipantIdentifier& source,
    const std::wstring&)
{
    // The result tells whether the announcement was dealt with, not whether it was sent: content
    // skipped because of its source gives true, while a missing snapshot, socket, content or
    // endpoint gives false.
    if (!m_clipboardOptions || !snapshot)
    {
        return false;
    }
    // A partner's content never goes back to it, nor this side's own.
    if (source == m_clipboardOptions->GetParticipantIdentifier() ||
        source == m_clipboardOptions->GetOwnParticipantIdentifier())
    {
        return true;
    }
    const auto socket = m_clipboardOptions->GetPseudoSocket();
    if (!socket || !content)
    {
        return false;
    }
    const auto clipboardSource = ClipboardSourceOf();
    if (!clipboardSource)
    {
        return false;
    }
    // The snapshot is set before the announcement goes out, so that a request the partner makes on
    // receiving it finds the snapshot in the source.
    clipboardSource->SetSnapshot(snapshot);
    // The rows are changed in a copy because the caller's content is shared and may be announced
    // to other participants too.
    ClipboardContent copy = *content;
    // A private row already in the content is taken out first, so the announcement carries just
    // the one added below, with this side's identifier and this snapshot's ID. Left in, the old
    // row would stand beside the new one.
    copy.RemoveRowsOfFormat(ClipboardFormat::kPrivateRow);
    const auto information = ClipboardInformation::Serialize(ClipboardInformation(
        m_clipboardOptions->GetOwnParticipantIdentifier(), snapshot->GetSnapshotId()));
    copy.AddRow(std::make_shared<ClipboardContentRow>(ClipboardFormat::kPrivateRow, L"",
                                                      information.Length(), information, 0));
    const auto serialized = ClipboardContent::Serialize(copy);
    klhelper::BCommand command(ClipboardCommand::kType, ClipboardCommand::kClass, nullptr);
    // The stream ID goes along with the content, so the announcement names the stream that belongs
    // to it.
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, m_clipboardOptions->GetStreamId());
    command.AddParam(ClipboardCommand::kParamContent, serialized.Data(), serialized.Length());
    klhelper::Log(klhelper::LogFormat(L"CClipboardSender::SendClipboardContent: Size of "
                                      L"serialized clipboard content: %1% Bytes") %
                      serialized.Length(),
                  klhelper::LogLevelVerbose);
    socket->Send(command, ClipboardCommand::kChannelFlags, ClipboardCommand::kDestinationMask,
                 nullptr, 0);
    return true;
}

// AcquireInstance is paired with the ReleaseInstance in the destructor; m_processWide records that
// the pair is owed.
DataTransceiverClipboard::DataTransceiverClipboard()
    : m_controller(ClipboardController::AcquireInstance()), m_processWide(true)
{
}

DataTransceiverClipboard::DataTransceiverClipboard(std::shared_ptr<IClipboardController> controller)
    : m_controller(std::move(controller)), m_processWide(false)
{
}

DataTransceiverClipboard::~DataTransceiverClipboard()
{
    // The identifiers are copied first because RemoveParticipant erases from m_instances, which
    // would invalidate the iterator of a loop over the map. The lock is also released before the
    // removals, so that no instance is stopped under it.
    std::vector<klhelper::ParticipantIdentifier> participants;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& entry : m_instances)
        {
            participants.push_back(entry.first);
        }
    }
    for (const auto& participant : participants)
    {
        // The call is virtual, but in a destructor it runs this class's version; an override in a
        // derived class is not reached.
        RemoveParticipant(participant);
    }
    if (m_processWide)
    {
        // Comes last, since the removals above still call the controller. A controller passed in
        // from outside is not released here.
        ClipboardController::ReleaseInstance();
    }
}

// Every condition must hold: sync switched on, connection parameters still alive, mode 1, 9 or 10,
// and a remote control access value of exactly 0. Mode 2, for example, is refused even with the
// setting on.
bool DataTransceiverClipboard::IsClipboardAllowed(const ParticipantOptionsClipboard& options,
                                                  const klclientbase::RCAccessControl& access) const
{
    if (!IsClipboardSyncOn())
    {
        return false;
    }
    const auto connectParam = options.GetConnectParam().lock();
    if (!connectParam)
    {
        return false;
    }
    const std::uint32_t mode = connectParam->GetConnectionMode();
    if (mode != kModeRemoteControl && mode != kModeMeeting && mode != kModeRemoteSupport)
    {
        return false;
    }
    return access.GetRemoteControl() == 0;
}

// The tests run from general to specific, and the first that fails settles on the text form. With
// both settings on, mode 1, a clipboard version of 1 and a list of this side and the partner, the
// result is Extended; a third participant in the list makes it Legacy.
DataTransceiverClipboard::ClipboardForm DataTransceiverClipboard::ChooseClipboardForm(
    const ParticipantOptionsClipboard& options) const
{
    if (!IsExtendedClipboardSyncOn())
    {
        return ClipboardForm::Legacy;
    }
    const auto connectParam = options.GetConnectParam().lock();
    if (!connectParam || connectParam->GetConnectionMode() != kModeRemoteControl)
    {
        return ClipboardForm::Legacy;
    }
    // Version 0 and below mean the text form, so a partner has to report at least 1 for the
    // extended one.
    if (options.GetClipboardVersion() <= 0)
    {
        return ClipboardForm::Legacy;
    }
    const auto& participants = connectParam->GetParticipantManager();
    if (!participants)
    {
        // With no participant manager there is no list to wait for or count, so the form is
        // settled at once instead of staying undecided.
        return ClipboardForm::Extended;
    }
    // Until the list holds the partner it is still being filled (and a
    // partner named before it joined the session's meeting has no private
    // stream to it): the form chosen now would stay for the session.
    if (!participants->HasParticipant(options.GetParticipantIdentifier()))
    {
        return ClipboardForm::Undecided;
    }
    return participants->GetParticipantIdentifiersSorted().size() == 2 ? ClipboardForm::Extended
                                                                       : ClipboardForm::Legacy;
}

void DataTransceiverClipboard::AddParticipant(
    const std::shared_ptr<ParticipantOptionsClipboard>& options,
    const klclientbase::RCAccessControl& access)
{
    if (!options || !IsClipboardAllowed(*options, access))
    {
        return;
    }
    std::shared_ptr<IDataTransceiverInstanceClipboard> instance;
    {
        // The lock spans the lookup, the choice and the insertion, so two calls for one
        // participant cannot both create an instance.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto participant = options->GetParticipantIdentifier();
        if (m_instances.count(participant) != 0)
        {
            // A repeated call leaves the existing instance and its form alone, even if the
            // participant count has changed since. Only a removal followed by a new AddParticipant
            // chooses again.
            return;
        }
        const ClipboardForm form = ChooseClipboardForm(*options);
        if (form == ClipboardForm::Undecided)
        {
            klhelper::Log(klhelper::LogFormat(L"DataTransceiverClipboard::AddParticipant: "
                                              L"participant %1% waits for the participant list") %
                              participant.ToInt64(),
                          klhelper::LogLevelVerbose);
            // Nothing is stored, so a later call for this participant passes the duplicate test
            // and chooses anew.
            return;
        }
        if (form == ClipboardForm::Extended)
        {
            instance = std::make_shared<DataTransceiverInstanceClipboard>(
                options, m_controller->GetPasteboard());
        }
        else
        {
            instance = std::make_shared<DataTransceiverInstanceLegacyClipboard>(options);
        }
        // The map owns the instance; the controller is handed only a weak pointer.
        m_instances[participant] = instance;
        m_controller->StartSynchronizeClipboard(instance);
    }
    // Start runs after the lock is released, so opening the stream does not hold up other users of
    // the map. The instance is already in the map by then, so commands that arrive during the
    // start find it.
    instance->Start();
}

void DataTransceiverClipboard::RemoveParticipant(const klhelper::ParticipantIdentifier& participant)
{
    // The local pointer keeps the instance alive until the function ends, even after the map lets
    // go of it.
    const auto instance = GetInstance(participant);
    if (instance)
    {
        // Stop runs without m_mutex held, since ending transmissions may call into other objects.
        instance->Stop();
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The erase count decides who unregisters: an unknown participant, or a second removal that
    // lost the race, gets 0 and leaves the controller alone.
    if (m_instances.erase(participant) != 0)
    {
        m_controller->StopSynchronizeClipboard(participant);
    }
}

std::shared_ptr<IDataTransceiverInstanceClipboard> DataTransceiverClipboard::GetInstance(
    const klhelper::ParticipantIdentifier& participant) const
{
    // The shared pointer is copied under the lock, so the caller can use the instance after
    // another thread has removed it.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_instances.find(participant);
    return found == m_instances.end() ? nullptr : found->second;
}

void DataTransceiverClipboard::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return;
    }
    // A command from a participant without an instance is dropped, which covers those refused or
    // still undecided in AddParticipant.
    if (const auto instance = GetInstance(command->GetParticipantIdentifier()))
    {
        instance->ProcessCommand(command);
    }
}

void DataTransceiverClipboard::ReceivedClipboard(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command || !IsClipboardSyncOn())
    {
        return;
    }
    const auto participant = command->GetParticipantIdentifier();
    const auto instance = GetInstance(participant);
    // Text and content are looked at independently, so a command that carries both has both
    // handled.
    if (command->HasParam(ClipboardCommand::kParamLegacyText))
    {
        // Taken only from a participant this side synchronises with.
        if (instance)
        {
            m_controller->ReceivedLegacyClipboardText(
                command->GetParamString(ClipboardCommand::kParamLegacyText).second);
        }
    }
    const klhelper::ByteArrayTuple bytes = command->GetParam(ClipboardCommand::kParamContent);
    if (bytes.Length() == 0)
    {
        return;
    }
    // The bytes come from the partner and may not parse. The exception is logged and ends here, so
    // one malformed announcement does not break the session's command thread.
    try
    {
        auto content = std::make_shared<ClipboardContent>(ClipboardContent::Deserialize(bytes));
        // The source is taken from the command itself, so it does not depend on what the
        // serialized content holds.
        content->SetSourceParticipant(participant);
        // An announcement may come back carrying a snapshot this side made. Passing it on would
        // offer this side its own clipboard as a partner's.
        if (!m_controller->IsOwnSnapshot(content->GetSnapshotId()) && instance)
        {
            instance->ReceivedClipboardContent(content);
        }
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(
            L"DataTransceiverClipboard::ReceivedClipboard: Received invalid "
            L"clipboard content",
            exception);
    }
}

}  // namespace kldatatransceiver
