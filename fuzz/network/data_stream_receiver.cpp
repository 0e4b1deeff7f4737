// What a router or partner sends on a meeting session's data streams:
// CMD_DATA_STREAM packets of any form for streams that are registered or
// not, subscribed or not, plain or compressed, encrypted or not, mixed with
// the router's registrations, subscriptions and closes. Decrypted payloads
// are untrusted (OFB has no integrity). Whatever comes, the stored packets
// stay within their bounds and nothing reads past a packet.
//
// Input: one byte of options (bit 0 stream key, bit 1 compressed streams),
// then records of a kind byte, a 16-bit length and that many bytes:
//   kind % 4 == 0: the bytes are a whole packet;
//   kind % 4 == 1: a well-formed header (stream 100 + kind bits 2-3, packet
//                  ID and flags from the first 6 bytes) before the rest;
//   kind % 4 == 2: the router registers stream 100 + bits 2-3;
//   kind % 4 == 3: the router subscribes (bit 4 set) or unsubscribes it, or
//                  closes it (bit 5 set).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"
#include "network/meeting/MeetingCommandReceiver.h"
#include "network/meeting/streams/CPacketCache.h"
#include "network/meeting/streams/StreamManagerAsio.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"

namespace
{

const klhelper::ParticipantIdentifier kFuzzSelf(1, 11);
const klhelper::ParticipantIdentifier kStreamPartner(2, 22);

// Runs its strand by hand and counts what it delivers.
class FuzzStreamManager : public klnetwork::StreamManagerAsio
{
public:
    using StreamManagerAsio::StreamManagerAsio;
    void Drain()
    {
        while (!m_work.empty())
        {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            work();
        }
    }
    void DeliverCommand(klhelper::BCommand&) override { ++delivered; }
    std::size_t delivered = 0;

protected:
    void Post(std::function<void()> function) override { m_work.push_back(std::move(function)); }
    void SendTransportPacket(const klhelper::CCommand&, Completion) override {}
    std::uint32_t GetMaxPacketSize() const override { return 1400; }

private:
    std::deque<std::function<void()>> m_work;
};

void FromRouter(klnetwork::KLSessionInformation& session, klhelper::BCommand command)
{
    command.AddParamUInt(4, 0);
    session.setup->meetingCommandReceiver->ReceivedCommand(command);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();

    auto& registry = klnetwork::KLSessionInformationManager::GetInstance();
    {
        const auto session = registry.CreateSession(0);
        auto manager = std::make_shared<FuzzStreamManager>(*session);
        for (auto& member : session->setup->members)
        {
            if (member == session->setup->streamManager)
            {
                member = manager;
            }
        }
        session->setup->streamManager = manager;
        manager->Initialize();
        std::uint8_t key[48];
        for (std::uint8_t index = 0; index < sizeof key; ++index)
        {
            key[index] = static_cast<std::uint8_t>(index * 5 + 1);
        }
        manager->JoinMeeting(kFuzzSelf, klhelper::BCommand(4), key, (options & 1) ? 48 : 0, true);
        const std::uint32_t compression = (options & 2) ? 3 : 1;

        while (input.Left() != 0)
        {
            const std::uint8_t kind = input.TakeByte();
            const std::uint16_t length = static_cast<std::uint16_t>(
                input.TakeByte() | (static_cast<std::uint16_t>(input.TakeByte()) << 8));
            const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
            const std::uint32_t streamID = 100 + ((kind >> 2) & 3);
            switch (kind % 4)
            {
                case 0:
                    manager->ReceivedDataStream(
                        klhelper::CCommand(klhelper::CMD_DATA_STREAM, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size())));
                    break;
                case 1:
                {
                    std::vector<std::uint8_t> packet(12, 0);
                    klhelper::WriteLE16(packet.data(), 12);
                    // Packet ID (bytes 0 to 3), then the flags (4 and 5).
                    for (std::size_t i = 0; i < 6 && i < bytes.size(); ++i)
                    {
                        packet[i < 4 ? 4 + i : i - 2] = bytes[i];
                    }
                    klhelper::WriteLE32(packet.data() + 8, streamID);
                    if (bytes.size() > 6)
                    {
                        packet.insert(packet.end(), bytes.begin() + 6, bytes.end());
                    }
                    manager->ReceivedDataStream(
                        klhelper::CCommand(klhelper::CMD_DATA_STREAM, packet.data(),
                                           static_cast<std::uint32_t>(packet.size())));
                    break;
                }
                case 2:
                {
                    klhelper::BCommand registered(1, 6, nullptr);
                    registered.AddParam(1,
                                        klhelper::SerializeParticipantIdentifier(kStreamPartner));
                    registered.AddParamUInt(3, streamID);
                    registered.AddParamUInt(100, 2);
                    registered.AddParamUInt(105, compression);
                    FromRouter(*session, registered);
                    break;
                }
                default:
                {
                    klhelper::BCommand change((kind & 0x20) ? 2 : 3, 6, nullptr);
                    change.AddParam(1, klhelper::SerializeParticipantIdentifier(kFuzzSelf));
                    change.AddParamUInt(3, streamID);
                    const std::uint8_t subscribed = (kind & 0x10) ? 1 : 0;
                    change.AddParam(100, &subscribed, 1);
                    FromRouter(*session, change);
                    break;
                }
            }
            manager->Drain();
            Require(manager->GetCachedBytes() <= klnetwork::CPacketCache::kMaxTotalBytes);
            Require(manager->GetAnticipatedStreamCount() <=
                    klnetwork::CStreamManager::kMaxAnticipatedStreams);
        }
    }
    registry.Shutdown();
    return 0;
}
