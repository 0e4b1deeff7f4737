// Throughput of meeting data-stream packets on 1 MiB of command records
// (4 KiB each, three quarters text-like, one quarter random): building the
// packets of an own stream (zlib through the stream buffer, AES-256-OFB per
// packet) and taking them apart on a subscribed remote stream (decrypt,
// inflate, parse), beside the stream buffer plus the cipher alone on the
// same bytes and a plain memcpy, so that the packets' own cost shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/io/CIOService.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/meeting/streams/StreamManagerAsio.h"
#include "network/sessions/registry/KLSessionInformationManager.h"

namespace
{

constexpr std::size_t kTotalBytes = 1 << 20;
constexpr std::uint32_t kRecordBytes = 4096;
constexpr std::uint32_t kCarrierMaximum = 32768;
const klhelper::ParticipantIdentifier kBenchSelf(1, 11);
const klhelper::ParticipantIdentifier kBenchPartner(2, 22);

std::vector<std::uint8_t> BenchKey()
{
    std::vector<std::uint8_t> key(48);
    for (std::size_t i = 0; i < key.size(); ++i)
    {
        key[i] = static_cast<std::uint8_t>(i * 11 + 3);
    }
    return key;
}

const std::vector<klhelper::BCommand>& Records()
{
    static const std::vector<klhelper::BCommand> records = []
    {
        static const char* const words[] = {"session ",   "partner ",  "screen ", "0x2417 ",
                                            "keyboard\n", "transfer ", "the ",    "of "};
        std::mt19937 random(1);
        std::vector<klhelper::BCommand> list;
        for (std::size_t made = 0; made < kTotalBytes; made += kRecordBytes)
        {
            std::string bytes;
            while (bytes.size() < kRecordBytes)
            {
                if (random() % 4 == 0)
                {
                    for (int i = 0; i < 256; ++i)
                    {
                        bytes.push_back(static_cast<char>(random()));
                    }
                }
                else
                {
                    bytes += words[random() % 8];
                }
            }
            bytes.resize(kRecordBytes);
            klhelper::BCommand command(1, 4, nullptr);
            command.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
            list.push_back(command);
        }
        return list;
    }();
    return records;
}

// The sessions start the I/O service's worker; it must stop before the
// process's static objects go.
void StopSessionsAtExit()
{
    klnetwork::KLSessionInformationManager::GetInstance().Shutdown();
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
}

// The manager without a strand or transport: the benchmark drives it.
class BenchStreamManager : public klnetwork::StreamManagerAsio
{
public:
    using StreamManagerAsio::StreamManagerAsio;
    void DeliverCommand(klhelper::BCommand&) override { ++delivered; }
    std::size_t delivered = 0;

protected:
    void Post(std::function<void()>) override {}
    void SendTransportPacket(const klhelper::CCommand&, Completion) override {}
    bool RateLimitsApply() const override { return false; }
};

struct BenchEnd
{
    std::shared_ptr<klnetwork::KLSessionInformation> session =
        klnetwork::KLSessionInformationManager::GetInstance().CreateSession(0);
    std::shared_ptr<BenchStreamManager> manager = std::make_shared<BenchStreamManager>(*session);
    explicit BenchEnd(const klhelper::ParticipantIdentifier& own)
    {
        static const bool registered = [] { return std::atexit(StopSessionsAtExit) == 0; }();
        (void)registered;
        const auto key = BenchKey();
        manager->JoinMeeting(own, klhelper::BCommand(4), key.data(), 48, false);
    }
    void Router(std::uint8_t type, const klhelper::ParticipantIdentifier& source,
                std::uint32_t streamID, std::uint32_t compression)
    {
        klhelper::BCommand command(type, 6, nullptr);
        command.AddParam(1, klhelper::SerializeParticipantIdentifier(source));
        command.AddParamUInt(3, streamID);
        command.AddParamUInt(4, 0);
        command.AddParamUInt(100, type == 3 ? 1 : 2);
        if (type == 3)
        {
            const std::uint8_t yes = 1;
            command.AddParam(100, &yes, 1);
        }
        command.AddParamUInt(105, compression);
        command.AddParamUInt(250, 7);
        manager->Received_MeetingCommand(command);
    }
};

// All records through a fresh own stream, packet by packet.
std::vector<klhelper::CCommand> BuildPackets(BenchEnd& end, std::uint32_t streamID,
                                             std::uint32_t compression)
{
    end.Router(1, kBenchSelf, streamID, compression);
    for (klhelper::BCommand record : Records())
    {
        record.AddParamUInt(246, streamID);
        end.manager->OutgoingKLCommand(record);
    }
    std::vector<klhelper::CCommand> packets;
    for (;;)
    {
        klnetwork::CStreamManager::GetOutgoingPacketResult result;
        end.manager->GetOutgoingPacket(kCarrierMaximum - 12, result);
        if (!result.produced)
        {
            break;
        }
        packets.push_back(std::move(result.packet));
    }
    end.Router(2, kBenchSelf, streamID, compression);
    return packets;
}

void BM_DataStreamPacketsBuild(benchmark::State& state)
{
    const auto compression = static_cast<std::uint32_t>(state.range(0));
    BenchEnd sender(kBenchSelf);
    std::uint32_t streamID = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuildPackets(sender, streamID++, compression));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_DataStreamPacketsTakeApart(benchmark::State& state)
{
    const auto compression = static_cast<std::uint32_t>(state.range(0));
    BenchEnd sender(kBenchSelf);
    const std::vector<klhelper::CCommand> packets = BuildPackets(sender, 9, compression);
    BenchEnd receiver(kBenchPartner);
    for (auto _ : state)
    {
        receiver.Router(1, kBenchSelf, 9, compression);
        receiver.Router(3, kBenchPartner, 9, compression);
        for (const klhelper::CCommand& packet : packets)
        {
            receiver.manager->IncomingStreamCommand(packet, false);
        }
        receiver.Router(2, kBenchSelf, 9, compression);
    }
    if (receiver.manager->delivered != state.iterations() * Records().size())
    {
        state.SkipWithError("not every record was delivered");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

// The same bytes through a compressing stream buffer and the cipher, then
// the cipher and an inflating buffer: what the packets are built around.
void BM_StreamDataPlusAES(benchmark::State& state)
{
    const auto compression = static_cast<std::uint32_t>(state.range(0));
    const bool plain = compression == 1;
    const auto key = BenchKey();
    klhelper::CAESEncryption cipher;
    cipher.SetEncryptionKey(key.data(), 48);
    cipher.SetDecryptionKey(key.data(), 48);
    std::vector<std::vector<std::uint8_t>> wire;
    for (const auto& record : Records())
    {
        const auto bytes = record.Serialize();
        wire.emplace_back(bytes.Data(), bytes.Data() + bytes.Length());
    }
    klhelper::CStreamData out(
        plain ? klhelper::CStreamData::ModePlain : klhelper::CStreamData::ModeCompress,
        compression);
    klhelper::CStreamData in(
        plain ? klhelper::CStreamData::ModePlain : klhelper::CStreamData::ModeDecompress,
        compression);
    std::vector<std::uint8_t> packet(kCarrierMaximum);
    std::uint64_t counter = 1;
    for (auto _ : state)
    {
        out.ResetCompression();
        in.ResetCompression();
        for (const auto& bytes : wire)
        {
            out.AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), true);
            while (out.GetSize() != 0)
            {
                const std::uint32_t length =
                    std::min<std::uint32_t>(out.GetSize(), kCarrierMaximum - 24);
                out.Read(packet.data(), length);
                cipher.Encrypt(packet.data(), length, counter);
                cipher.Decrypt(packet.data(), length, counter++);
                in.AddData(packet.data(), length, true);
            }
            in.Skip(in.GetSize());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

void BM_DataStreamMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kTotalBytes, 0x5A);
    std::vector<std::uint8_t> to(kTotalBytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kTotalBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalBytes));
}

}  // namespace

// Compression setting 1: plain bytes; 3: zlib level 6; 6: zlib level 1.
BENCHMARK(BM_DataStreamPacketsBuild)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataStreamPacketsTakeApart)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDataPlusAES)->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataStreamMemcpy)->Unit(benchmark::kMillisecond);
