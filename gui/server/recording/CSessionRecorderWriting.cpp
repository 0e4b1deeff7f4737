/*
 * Collects time-stamped commands in a memory block and writes the blocks to the recording file
 * behind its header. Screen updates enter through Send, which serializes them into m_staging;
 * ProcessStagedCommand sorts them by their first byte, and AddCommandToBuffer appends them to
 * m_block. A command of type 25 is a key frame: it closes the current block and opens the next,
 * which begins with the stored setups. The recorder also poses as a socket that can be sent to but
 * delivers nothing. m_stateMutex and m_bufferMutex are recursive, since these methods call one
 * another with them held.
 */
#include "gui/server/recording/CSessionRecorder.h"

#include <boost/signals2/connection.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/server/recording/SessionRecordingFile.h"
#include "session/CEventProperties.h"

// The recording as it is written: key frames, the staged commands with
// their time stamps, the file's header and its compressed blocks, and the
// recorder's side of the session's socket.

namespace klgui
{
namespace
{

constexpr std::uint32_t kRecorderSocketID = 0;

}  // namespace

// --- Key frames and the socket side.

bool CSessionRecorder::IsKeyFrameDue()
{
    // Once due, the key frame stays due on every call until KeyFrameReady clears it, so a request
    // is not lost if the caller cannot serve it at once. The interval runs from the last request,
    // not from the frame's arrival. Outside recording and starting, the flag is cleared.
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateRecording || m_state == StateStarting)
    {
        const std::uint64_t now = Now();
        if (!m_keyFrameDue &&
            static_cast<std::uint32_t>(now - m_lastKeyFrameRequest) > kKeyFrameInterval)
        {
            m_lastKeyFrameRequest = now;
            m_keyFrameDue = true;
        }
        return m_keyFrameDue;
    }
    m_keyFrameDue = false;
    return false;
}

// In the starting state this is what begins the recording; in other states it only settles the
// open request.
void CSessionRecorder::KeyFrameReady()
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateStarting)
    {
        m_waitingForKeyFrame = false;
        InternalRecordStart();
    }
    m_keyFrameDue = false;
}

// Reports a closed socket at once, so a caller does not wait for data.
int CSessionRecorder::Receive(std::shared_ptr<klhelper::BCommand>& out, bool)
{
    out.reset();
    return ReceiveClosed;
}

bool CSessionRecorder::Send(klhelper::BCommand& command, std::uint32_t, std::uint32_t,
                            ResponseCallback, std::uint32_t)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    // Both mutexes are taken together because AddCommandToBuffer, further down, locks state before
    // buffer. Taking only the buffer mutex here would reverse that order and risk a deadlock.
    std::scoped_lock lock(m_bufferMutex, m_stateMutex);
    if (!m_staging.Append(bytes.Data(), bytes.Length()))
    {
        return false;
    }
    ProcessStagedCommand();
    // True means the command was staged; it may still be dropped for its type or the recorder's
    // state.
    return true;
}

bool CSessionRecorder::Close(bool)
{
    m_socketClosed = true;
    return true;
}

std::uint32_t CSessionRecorder::GetSocketID() const
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    return session ? session->GetSessionID() : kRecorderSocketID;
}

boost::signals2::connection CSessionRecorder::ConnectCommandHandler(CommandHandler,
                                                                    std::weak_ptr<void>)
{
    // Nothing is ever received.
    return boost::signals2::connection();
}

boost::signals2::connection CSessionRecorder::ConnectNotify(NotifyCallback, std::weak_ptr<void>)
{
    return boost::signals2::connection();
}

// Expects one whole command in m_staging and leaves it empty again. The caller should already hold
// m_stateMutex, as Send does, because the buffer mutex is locked here first.
void CSessionRecorder::ProcessStagedCommand()
{
    std::lock_guard<std::recursive_mutex> lock(m_bufferMutex);
    if (m_staging.Empty())
    {
        return;
    }
    const std::uint8_t type = m_staging.At(0);
    if (type == 2)
    {
        AddCommandToBuffer(m_staging.Data(), m_staging.Size(), false);
        m_staging.Reset();
    }
    else if (type == 25)
    {
        FinishKeyFrame();
        // Set after the call, since FinishKeyFrame clears the flag for the block it closes.
        m_blockHasKeyFrame = true;
    }
    else
    {
        // Only screen updates come this way; anything else would block every
        // later update behind it.
        klhelper::Log(klhelper::LogFormat(L"SessionRecorder: dropped a command of type %1% handed "
                                          L"to the recorder") %
                          static_cast<unsigned int>(type),
                      klhelper::LogLevelWarning);
        m_staging.Reset();
    }
}

void CSessionRecorder::FinishKeyFrame()
{
    std::scoped_lock lock(m_stateMutex, m_bufferMutex);
    // A block without a key frame is not written. Commands gathered before the first key frame are
    // therefore discarded when AddCommandToBuffer resets the block for that frame.
    if (!m_block.Empty() && m_blockHasKeyFrame && m_state != StateStopped)
    {
        WriteCompressedBlock();
    }
    m_blockHasKeyFrame = false;
    AddCommandToBuffer(m_staging.Data(), m_staging.Size(), false);
    m_staging.Reset();
    ++m_keyFrameCounter;
}

// Puts the stamp between two 0D 0A pairs, lowest byte first. A stamp of 1500 (0x5DC) becomes 0D 0A
// DC 05 00 00 0D 0A.
void CSessionRecorder::AppendTimeStamp(std::uint32_t stamp)
{
    const std::uint8_t bytes[8] = {0x0D,
                                   0x0A,
                                   static_cast<std::uint8_t>(stamp),
                                   static_cast<std::uint8_t>(stamp >> 8),
                                   static_cast<std::uint8_t>(stamp >> 16),
                                   static_cast<std::uint8_t>(stamp >> 24),
                                   0x0D,
                                   0x0A};
    m_block.Append(bytes, sizeof(bytes));
}

void CSessionRecorder::AddSerializedCommand(const klhelper::BCommand& command, bool marker)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    AddCommandToBuffer(bytes.Data(), bytes.Length(), marker);
}

// Accepts commands while recording or paused, drops them silently while starting, and logs the
// drop in other states. A command of type 25 empties the block first, so a block worth keeping
// must be written beforehand, as FinishKeyFrame does.
void CSessionRecorder::AddCommandToBuffer(const std::uint8_t* bytes, std::uint32_t length,
                                          bool marker)
{
    std::lock_guard<std::recursive_mutex> stateLock(m_stateMutex);
    const unsigned int state = m_state;
    if (state == StateStarting)
    {
        return;
    }
    if (state != StateRecording && state != StatePaused)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"SessionRecorder: Command not added to buffer due to recorder state %1%") %
                state,
            klhelper::LogLevelInfo);
        return;
    }
    // Must come before the look at bytes[0], which does not exist in an empty command.
    if (length == 0)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
    const std::uint32_t stamp = static_cast<std::uint32_t>(Now() - m_startTick);
    if (bytes[0] == 25)
    {
        m_block.Reset(m_block.Capacity());
        ResetTileReencoder();
        // The stored commands repeated below share the key frame's stamp and stand before it, so
        // the block carries the setups its later commands build on. Those not yet received are
        // empty and are skipped.
        const auto append = [this, stamp](const klhelper::ByteArrayTuple& cached)
        {
            if (!cached.Empty())
            {
                AppendTimeStamp(stamp);
                m_block.Append(cached.Data(), cached.Length());
            }
        };
        if (m_videoKeyFrame)
        {
            klhelper::BCommand blockMarker(recordingfile::videokeyframe::kType, 4, nullptr);
            blockMarker.AddParamUInt(recordingfile::videokeyframe::kBlock,
                                     static_cast<std::uint32_t>(m_videoKeyFrameBlock));
            append(blockMarker.Serialize());
        }
        append(m_displayParameters);
        append(m_command12);
        {
            std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
            for (const auto& [key, setup] : m_mediaSetups)
            {
                // Consent is checked anew at each key frame, so setups of a participant who has
                // since refused do not enter the new block.
                if (IsParticipantRecorded(key.first))
                {
                    append(setup);
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            for (const auto& [participant, channel] : m_voiceChannels)
            {
                if (IsParticipantRecorded(participant))
                {
                    append(channel.init);
                    append(channel.complete);
                }
            }
        }
        append(m_command74);
        // Called after the two scopes above have ended, because it locks m_mediaSetupMutex itself
        // and that mutex is not recursive.
        UpdateMetadataParticipants();
    }
    if (marker)
    {
        AppendTimeStamp(stamp);
        m_block.Append(m_stateMarker.Data(), m_stateMarker.Length());
    }
    AppendTimeStamp(stamp);
    m_block.Append(bytes, length);
}

// Builds the header from the living session and stores it, so that WriteFileHeader can use it
// later. The session is queried before m_linkMutex is taken; the lock covers only the store.
void CSessionRecorder::RememberSession(const IRecordedSession& session)
{
    RecordingHeader header;
    header.partnerName = session.GetPartnerName();
    header.localParticipant = GetLocalParticipantIdentifier();
    header.guid = session.GetGuidText();
    header.hasParticipantManager = session.HasParticipantManager();
    if (header.hasParticipantManager)
    {
        const std::vector<RecordedParticipant> participants = session.GetParticipants();
        const klhelper::ParticipantIdentifier partner = session.GetPartnerParticipantIdentifier();
        std::uint32_t own = 0;
        std::uint32_t other = 0;
        for (const RecordedParticipant& participant : participants)
        {
            if (participant.identifier == header.localParticipant)
            {
                own = participant.featureWord2;
            }
            if (participant.identifier == partner)
            {
                other = participant.featureWord2;
            }
        }
        // Only the low four bits of the own word count, and in mode 1 only those the partner has
        // too. Own 0x1E gives 0xE; with a partner word of 0x6 mode 1 leaves 0x6. A participant not
        // found counts as 0.
        std::uint32_t features = own & 0xF;
        if (session.GetConnectionMode() == 1)
        {
            features &= other;
        }
        header.screenFeatures = features;
    }
    std::lock_guard<std::mutex> lock(m_linkMutex);
    m_rememberedHeader = header;
    m_sessionRemembered = true;
}

// Called with m_headerMutex held. The settings and the date are filled in at writing time, on top
// of the remembered session data. m_headerWritten is set only on success, so after a failure the
// next block tries again.
bool CSessionRecorder::WriteFileHeader()
{
    // A session that ended before the first block was written still gets
    // its header from what it said while it lived: the recording is not
    // lost with it.
    if (const std::shared_ptr<IRecordedSession> session = LockSession())
    {
        RememberSession(*session);
    }
    RecordingHeader header;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        if (!m_sessionRemembered)
        {
            klhelper::Log(L"SessionRecorder: session gone, no header written",
                          klhelper::LogLevelError);
            return false;
        }
        header = m_rememberedHeader;
    }
    const RecorderSettings settings = m_environment.settings();
    header.productVersion = settings.version;
    header.date = m_recordingDate;
    header.server = settings.gatewayName;
    header.clientID = settings.clientIdOfSession;
    if (!m_file.WriteHeader(BuildRecordingHeader(header)))
    {
        return false;
    }
    m_headerWritten = true;
    return true;
}

// Makes sure the header precedes the first block. The block is emptied in every case: if the
// header cannot be written its contents are discarded, and a block whose writing failed is not
// kept for another attempt.
bool CSessionRecorder::WriteCompressedBlock()
{
    std::lock_guard<std::mutex> headerLock(m_headerMutex);
    if (!m_headerWritten && !WriteFileHeader())
    {
        std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
        m_block.Reset(m_block.Capacity());
        return false;
    }
    std::lock_guard<std::recursive_mutex> bufferLock(m_bufferMutex);
    const bool written = m_file.WriteBlock(m_block.Data(), m_block.Size());
    m_block.Reset(m_block.Capacity());
    return written;
}

// Runs at each key frame and gathers over the whole recording: entries are added or renamed but
// not removed, and the audio and video flags are only ever switched on here. Participants without
// consent get an entry with their name, but no flags.
void CSessionRecorder::UpdateMetadataParticipants()
{
    if (m_type73Recorded)
    {
        m_metadata.hasRemoteAudio = true;
    }
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    // Refreshes the remembered header while the session still lives.
    RememberSession(*session);
    if (!session->HasParticipantManager())
    {
        return;
    }
    for (const RecordedParticipant& participant : session->GetParticipants())
    {
        RecordingParticipantEntry& entry = m_metadata.participants[participant.identifier];
        entry.name = participant.name;
        if (IsParticipantRecorded(participant.identifier))
        {
            std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
            if (!entry.hasVideo)
            {
                // The second part of the setup key tells the medium: 4 for video, 1 for audio.
                entry.hasVideo = m_mediaSetups.count({participant.identifier, 4}) != 0;
            }
            if (!entry.hasAudio)
            {
                entry.hasAudio = m_mediaSetups.count({participant.identifier, 1}) != 0;
            }
        }
    }
}

}  // namespace klgui
