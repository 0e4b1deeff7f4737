/*
 * Sorts the session's received commands by type number and decides for each whether it is kept as
 * state, written to the running recording, or both. Display, media, voice channel and overlay
 * set-up is kept even while nothing is recorded, so a recording that begins later can still draw
 * on it. Other commands are written in passing or dropped. Screen updates depend on what came
 * before: display parameters supply the stream numbers by which overlays are filed, and a kept
 * overlay is written ahead of the video key frame that needs it.
 */
#include "gui/server/recording/CSessionRecorder.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/CEventProperties.h"

// What the recorder keeps of the commands the session receives: display
// and media set-up, voice, cache settings, overlays and screen updates.

namespace klgui
{
namespace
{

namespace ScreenParam = klshared::ScreenParam;
using klhelper::BCommand;

// A small unsigned parameter of 1, 2 or 4 bytes.
std::uint32_t SmallUInt(const klhelper::BCommand& command, std::uint8_t number)
{
    // The bytes are read lowest first and anything past the fourth is ignored: 34 12 (hex) gives
    // 0x1234, and an empty value gives 0.
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    std::uint32_t value = 0;
    const std::uint32_t length = bytes.Length() < 4 ? bytes.Length() : 4;
    for (std::uint32_t i = 0; i < length; ++i)
    {
        value |= static_cast<std::uint32_t>(bytes.Data()[i]) << (8 * i);
    }
    return value;
}

std::int32_t ReadI32(const std::uint8_t* bytes)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

}  // namespace

// --- Received commands.

void CSessionRecorder::RecordCommand(const klhelper::BCommand& command)
{
    switch (command.GetCommandType())
    {
        case 0:
        case 25:
        case 54:
            if (m_state == StateRecording)
            {
                AddSerializedCommand(command, false);
            }
            break;
        case 42:
        case 43:
        case 44:
            // These types are written only with the consent of the participant named in the
            // command, and nothing is kept of them for later.
            if (m_state == StateRecording &&
                IsParticipantRecorded(command.GetParticipantIdentifier()))
            {
                AddSerializedCommand(command, false);
            }
            break;
        case 1:
            RecordDisplayParameters(command);
            break;
        case 2:
            RecordScreenUpdate(command);
            break;
        case 12:
            RecordCommand12(command);
            break;
        case 36:
            RecordCacheSettings(command);
            break;
        case 41:
            RecordMediaSetup(command);
            break;
        case 73:
            RecordCommand73(command);
            break;
        case 74:
            RecordCommand74(command);
            break;
        case 84:
        case 85:
        case 87:
            RecordVoiceCommand(command);
            break;
        default:
            break;
    }
}

void CSessionRecorder::RecordDisplayParameters(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    // Kept in every state; only the write below depends on a running recording.
    m_displayParameters = command.Serialize();
    // UpdateOverlay compares an overlay's stream with these two numbers, so they must be refreshed
    // with each new set of display parameters.
    m_displayStream14 =
        SmallUInt(command, klshared::remotescreen::display::kParamRemoteDesktopNumber);
    m_displayStream246 = SmallUInt(command, BCommand::kParamStreamType);
    // New display parameters end the current video run: plain updates of encoding 19 are then
    // dropped until another key frame sets this again.
    m_videoKeyFrame = false;
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(m_displayParameters.Data(), m_displayParameters.Length(), true);
    }
}

void CSessionRecorder::RecordCommand12(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    // Only a command carrying the hot spot replaces the kept one. One without it is still
    // recorded, but must not overwrite the kept copy.
    const bool cached = command.HasParam(klshared::cursorcommand::kParamHotSpotX);
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    if (cached)
    {
        m_command12 = bytes;
    }
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(bytes.Data(), bytes.Length(), cached);
    }
}

void CSessionRecorder::RecordMediaSetup(const klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant = command.GetParticipantIdentifier();
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    {
        std::lock_guard<std::mutex> lock(m_mediaSetupMutex);
        // Keyed by participant and codec type, so a repeated set-up replaces the older one while
        // set-ups for two codecs of one participant stand side by side. It is stored before the
        // consent test, so it is there if consent comes later.
        m_mediaSetups[{participant,
                       SmallUInt(command, klmultimedia::IVideoCodec::kParamCodecType)}] = bytes;
    }
    if (m_state == StateRecording && IsParticipantRecorded(participant))
    {
        AddCommandToBuffer(bytes.Data(), bytes.Length(), true);
    }
}

void CSessionRecorder::RecordCommand74(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    m_command74 = command.Serialize();
    if (m_state == StateRecording)
    {
        AddCommandToBuffer(m_command74.Data(), m_command74.Length(), true);
    }
}

void CSessionRecorder::RecordCommand73(const klhelper::BCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    if (m_state == StateRecording)
    {
        // Set under the same lock as the state test, so the flag is raised only along with a
        // command handed to the recording.
        m_type73Recorded = true;
        AddSerializedCommand(command, false);
    }
}

void CSessionRecorder::RecordVoiceCommand(const klhelper::BCommand& command)
{
    const klhelper::ParticipantIdentifier participant = command.GetParticipantIdentifier();
    switch (command.GetCommandType())
    {
        case 84:
        {
            klhelper::Log(klhelper::LogFormat(L"CSessionRecorder::Received_VoIPInitReceiver %1%") %
                              participant.ToInt64(),
                          klhelper::LogLevelInfo);
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            // A new type 84 replaces the whole entry, which also discards the type 87 kept for the
            // previous channel set-up.
            m_voiceChannels[participant] = VoIPChannelInitialization{command.Serialize(), {}};
            break;
        }
        case 85:
            OnVoiceData(command);
            break;
        case 87:
        {
            std::lock_guard<std::mutex> lock(m_voiceMutex);
            const auto found = m_voiceChannels.find(participant);
            // A type 87 with no earlier type 84 is not kept, though it can still be recorded
            // below.
            if (found != m_voiceChannels.end())
            {
                found->second.complete = command.Serialize();
            }
            break;
        }
        default:
            break;
    }
    // Consent decides only about recording; the channel set-up above is kept either way.
    if (IsParticipantRecorded(participant))
    {
        AddSerializedCommand(command, false);
    }
}

void CSessionRecorder::RecordCacheSettings(const klhelper::BCommand& command)
{
    if (m_state != StateRecording)
    {
        return;
    }
    const std::int64_t identifier =
        static_cast<std::int32_t>(SmallUInt(command, ScreenParam::kWindowId));
    const auto [length, fullScreen] = command.GetParamBool(ScreenParam::kRestoreWindow);
    // Goes on only for a non-zero window that either has the restore flag present and true or
    // names lines to restore.
    if (identifier == 0 ||
        !((length != 0 && fullScreen) || command.HasParam(ScreenParam::kRestoreLines)))
    {
        return;
    }
    // The -1 sides become 0 after the + 1 below, so a missing or wrongly sized rectangle yields
    // the empty region 0, 0, 0, 0.
    std::int32_t rectangle[4] = {0, 0, -1, -1};
    const klhelper::ByteArrayTuple bytes = command.GetParam(ScreenParam::kWindowRect);
    if (bytes.Length() == 16)
    {
        for (int i = 0; i < 4; ++i)
        {
            rectangle[i] = ReadI32(bytes.Data() + 4 * i);
        }
    }
    // The command's right and bottom are inclusive, the callee's exclusive: 0, 0, 1919, 1079
    // becomes 0, 0, 1920, 1080.
    RecordRegionFromBuffer(rectangle[0], rectangle[1], rectangle[2] + 1, rectangle[3] + 1);
}

void CSessionRecorder::UpdateOverlay(const klhelper::BCommand& command)
{
    const std::uint8_t kind =
        static_cast<std::uint8_t>(SmallUInt(command, ScreenParam::kVideoStatus));
    const std::uint32_t stream = SmallUInt(command, BCommand::kParamStreamType);
    std::optional<klhelper::ByteArrayTuple>* entry = nullptr;
    // Tested first, so when both stream numbers are equal the overlay is filed here.
    if (stream == m_displayStream246)
    {
        entry = &m_overlay246;
    }
    else if (stream == m_displayStream14)
    {
        entry = &m_overlay14;
    }
    if (entry == nullptr)
    {
        return;
    }
    // These two kinds remove the kept overlay and end the video run, so later plain video updates
    // wait for a new key frame.
    if (kind == 4 || kind == 6)
    {
        entry->reset();
        m_videoKeyFrame = false;
        return;
    }
    klhelper::BCommand copy(command);
    // Kind 3 refreshes the kept overlay without becoming its status: the copy takes over the
    // status kept before, or 2 if there was none. With 5 kept, a kind 3 command is stored as 5.
    // The received command itself stays unchanged.
    if (kind == 3)
    {
        std::uint8_t replaced = 2;
        if (*entry)
        {
            const klhelper::BCommand old = klhelper::BCommand::FromBuffer(**entry);
            replaced = static_cast<std::uint8_t>(SmallUInt(old, ScreenParam::kVideoStatus));
        }
        copy.AddParam(ScreenParam::kVideoStatus, &replaced, 1);
    }
    *entry = copy.Serialize();
}

bool CSessionRecorder::ShouldRecordScreenUpdate(const klhelper::BCommand& command) const
{
    if (command.HasParam(ScreenParam::kNotRecorded))
    {
        return false;
    }
    switch (SmallUInt(command, ScreenParam::kEncoding))
    {
        case 19:
            // A video update passes once a key frame has opened the run, if it is itself a key
            // frame (lowest flag bit), or if it carries a video status.
            return m_videoKeyFrame || (SmallUInt(command, ScreenParam::kVideoFlags) & 1) != 0 ||
                   command.HasParam(ScreenParam::kVideoStatus);
        case 14:
        case 15:
            return false;
        default:
            return true;
    }
}

void CSessionRecorder::RecordScreenUpdate(const klhelper::BCommand& command)
{
    // UpdateOverlay and ShouldRecordScreenUpdate take no lock themselves and rely on this one.
    std::lock_guard<std::recursive_mutex> lock(m_stateMutex);
    // Done before the state test, so overlays are tracked while nothing is being recorded.
    if (command.HasParam(ScreenParam::kVideoStatus))
    {
        UpdateOverlay(command);
    }
    if (m_state != StateRecording || !ShouldRecordScreenUpdate(command))
    {
        return;
    }
    const std::uint32_t encoding = SmallUInt(command, ScreenParam::kEncoding);
    if (encoding == 16)
    {
        RecordTileCacheRestore(command);
        return;
    }
    // Video updates with a status skip this branch and are serialised by the screen side below.
    if (encoding == 19 && !command.HasParam(ScreenParam::kVideoStatus))
    {
        const std::uint32_t frameNumber = SmallUInt(command, ScreenParam::kFrameNumber);
        // The kept overlays must go in ahead of the key frame, which is written further down.
        // Without a kept m_overlay14, the run flag and the number base stay as they were.
        if ((SmallUInt(command, ScreenParam::kVideoFlags) & 1) != 0 && m_overlay14)
        {
            m_videoKeyFrame = true;
            m_frameNumberBase = frameNumber;
            m_videoKeyFrameBlock = m_keyFrameCounter - 1;
            AddCommandToBuffer(m_overlay14->Data(), m_overlay14->Length(), false);
            if (m_overlay246)
            {
                AddCommandToBuffer(m_overlay246->Data(), m_overlay246->Length(), false);
            }
        }
        // Frame numbers are recorded relative to the key frame: with base 500, frame 500 becomes 0
        // and 503 becomes 3. A number of 0 is left alone, since the unsigned subtraction would
        // wrap to a huge value.
        if (frameNumber != 0)
        {
            klhelper::BCommand copy(command);
            copy.AddParamUInt(ScreenParam::kFrameNumber, frameNumber - m_frameNumberBase);
            AddSerializedCommand(copy, false);
        }
        else
        {
            AddSerializedCommand(command, false);
        }
        return;
    }
    klhelper::ByteArrayTuple serialized;
    // A failed or empty serialisation adds nothing to the recording.
    if (SerializeScreenUpdate(command, serialized) && !serialized.Empty())
    {
        AddCommandToBuffer(serialized.Data(), serialized.Length(), false);
    }
}

}  // namespace klgui
