// A partner's meeting voice as one participant's command reader takes it:
// the first byte sets the scene (bit 0: the reader's output is connected;
// bit 1: the partner's session exists, with a participant manager; bit 2:
// the channel plays the partner's audio), then command records in wire
// form. A record of a voice type (41, 43, 54, 84 to 87) goes to the reader
// as it is; any other type is mapped onto one of them by its value, except
// type 240, which stands for a stream the partner registers (parameter 0 its
// ID, parameter 1 its type: 3, 25 or 26 by the value's remainder), and type
// 241, a change of whether the channel plays (parameter 0). Whatever the
// fields, only encoded frames, mute-channel and reset units leave, only
// with a connected output, no frame is longer than its command, and V1
// frames are numbered one after the other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/media/FuzzMediaSession.h"
#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/commands/VoIPBCommandReceiver.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace
{

constexpr int kMostVoiceRecords = 256;
constexpr std::uint32_t kVoiceFuzzSession = 77;
const klhelper::ParticipantIdentifier kVoiceFuzzPartner(0x1234, 77);
const klhelper::ParticipantIdentifier kVoiceFuzzSelf(0x5678, 77);
constexpr std::uint8_t kVoiceFuzzTypes[] = {41, 43, 54, 84, 85, 86, 87, 43};
constexpr std::uint32_t kVoiceFuzzStreamTypes[] = {3, 25, 26};

struct VoiceFuzzDirectoryScope
{
    explicit VoiceFuzzDirectoryScope(std::shared_ptr<klmultimedia::IVoiceSessionDirectory> d)
    {
        klmultimedia::SetVoiceSessionDirectory(std::move(d));
    }
    ~VoiceFuzzDirectoryScope() { klmultimedia::SetVoiceSessionDirectory(nullptr); }
};

std::shared_ptr<klshared::CServerClientBase> MakeVoiceFuzzSession()
{
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = kVoiceFuzzSession;
    connectParam->connectionMode = klshared::kMeetingConnection;
    auto manager = connectParam->GetParticipantManager();
    manager->SetMyParticipantIdentifier(kVoiceFuzzSelf);
    auto synchronised = std::make_shared<klhelper::BCommand>(13, 6, nullptr);
    synchronised->AddParamUInt(4, 0);
    manager->Received_MeetingCommand(synchronised);
    return std::make_shared<klfuzz::FuzzMediaSession>(connectParam);
}

klhelper::DataStream VoiceFuzzStream(const klhelper::BCommand& record)
{
    klhelper::DataStream stream;
    stream.source = kVoiceFuzzPartner;
    stream.streamID = record.GetParamUInt(0).second;
    stream.streamType = kVoiceFuzzStreamTypes[record.GetParamUInt(1).second % 3];
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::uint8_t scene = data[0];
    const bool connected = (scene & 1) != 0;
    const auto session = (scene & 2) != 0 ? MakeVoiceFuzzSession() : nullptr;
    VoiceFuzzDirectoryScope directory(
        session ? std::make_shared<klfuzz::FuzzSessionDirectory>(kVoiceFuzzSession, session)
                : nullptr);

    std::vector<MultimediaPipeline::DataPtr> output;
    auto reader =
        klmultimedia::VoIPBCommandReceiver::Create(kVoiceFuzzPartner, kVoiceFuzzSession, L"Fuzz: ");
    if (connected)
    {
        reader->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
            [&output](const MultimediaPipeline::DataPtr& unit) { output.push_back(unit); }));
    }
    reader->SetStreamUsed((scene & 4) != 0);

    std::int32_t lastV1 = 0;
    klfuzz::ForEachCommandRecord(
        data + 1, size - 1, kMostVoiceRecords,
        [&](klhelper::BCommand& record)
        {
            const std::uint8_t type = record.GetCommandType();
            if (type == 240)
            {
                reader->OnStreamRegistered(VoiceFuzzStream(record));
                return;
            }
            if (type == 241)
            {
                reader->SetStreamUsed(record.GetParamUInt(0).second != 0);
                return;
            }
            const bool voice = type == 41 || type == 43 || type == 54 || (type >= 84 && type <= 87);
            record.SetCommandType(voice ? type : kVoiceFuzzTypes[type % 8]);
            const std::uint32_t recordSize = record.GetSerializedSize();
            const bool v1 = reader->GetVersion() == klmultimedia::VoIP_Version_V1;
            const std::size_t before = output.size();
            auto command = std::make_shared<klhelper::BCommand>(record);
            klfuzz::Require(reader->HandleCommand(command));
            for (std::size_t i = before; i < output.size(); ++i)
            {
                const MultimediaPipeline::DataPtr& unit = output[i];
                const int kind = unit->GetKind();
                klfuzz::Require(kind == MultimediaPipeline::DataKindEncodedAudioFrame ||
                                kind == MultimediaPipeline::DataKindMuteChannel ||
                                kind == MultimediaPipeline::DataKindReset);
                if (kind != MultimediaPipeline::DataKindEncodedAudioFrame)
                {
                    continue;
                }
                const auto& frame = static_cast<const klmultimedia::AudioFrameEncoded&>(*unit);
                klfuzz::Require(frame.GetPayloadLength() <= recordSize);
                klfuzz::Require(frame.GetPayloadLength() == 0 || frame.GetPayload());
                if (record.GetCommandType() == 43)
                {
                    klfuzz::Require(v1 && unit->GetSequenceNumber() == lastV1 + 1);
                    lastV1 = unit->GetSequenceNumber();
                }
            }
            klfuzz::Require(connected || output.empty());
        });
    return 0;
}
