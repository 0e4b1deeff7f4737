// Bytes per second of one file sent as a file group between two stream
// instances of one process (the transmitter's window and packages, the
// receiver's file writer), each participant with its own participant
// manager, the commands carried in order by one delivery thread as the
// session's channel would carry them; beside a raw loopback TCP socket pair
// whose reader writes the same bytes to a file, in the same run.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/text/TextConversion.h"
#include "datatransfer/features/DataTransceiverSendFile.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace
{

using Script = kltest::ScriptedNetworkSide;
using Command = std::shared_ptr<klhelper::BCommand>;

constexpr std::size_t kFileSize = 16 << 20;
constexpr std::uint32_t kBenchSession = 4800;
constexpr std::uint32_t kBenchDtId = 913;

std::filesystem::path BenchFolder(const char* name)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kl-file-group-bench-" + std::to_string(::getpid())) / name;
    std::filesystem::create_directories(folder);
    return folder;
}

const std::filesystem::path& SourceFile()
{
    static const std::filesystem::path path = []
    {
        const auto file = BenchFolder("source") / "payload.bin";
        std::mt19937 random(7);
        std::vector<char> bytes(kFileSize);
        for (auto& byte : bytes)
        {
            byte = static_cast<char>(random());
        }
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }();
    return path;
}

// One participant: its socket, its connect parameters with the participant
// manager, and its stream instance, whose finish events are counted.
struct BenchParticipant
{
    BenchParticipant(std::uint32_t socketId, klhelper::ParticipantIdentifier own) : identifier(own)
    {
        socket->SetSocketID(socketId);
        param->sessionID = kBenchSession;
        param->GetParticipantManager()->SetMyParticipantIdentifier(own);
        param->GetParticipantManager()->Received_MeetingCommand(Script::SynchronizationComplete());
        instance = std::make_shared<kldatatransceiver::DataTransceiverInstanceKLStreams>(
            kBenchDtId, socket,
            [this](const kldatatransceiver::LegacyFileEventObject& event)
            {
                if (event.GetType() == 9)
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    ++finished;
                    changed.notify_all();
                }
                return 0u;
            },
            2, 2, param, kldatatransceiver::DataTransceiverSendFile::kMaxFileSize);
        instance->SetWeakSelf(instance);
    }
    ~BenchParticipant() { instance->SetGuiCallback(nullptr); }

    bool WaitFinished(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished >= count; });
    }

    const klhelper::ParticipantIdentifier identifier;
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> param = klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<kldatatransceiver::DataTransceiverInstanceKLStreams> instance;
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
};

void Deliver(kltest::SessionCommandLink& link, BenchParticipant& from, BenchParticipant& to,
             const Command& command)
{
    const auto commandClass = command->GetParamUChar(254).second;
    const auto type = command->GetCommandType();
    if (commandClass == 6 && type == 3)
    {
        to.param->GetParticipantManager()->Received_MeetingCommand(
            Script::Subscribe(command->GetParamUInt(3).second, from.identifier,
                              command->GetParamUChar(100).second == 1, from.identifier));
        return;
    }
    if (commandClass != 4)
    {
        return;
    }
    Script::AddIdentifier(*command, 248, from.identifier);
    if (type == 62)
    {
        to.instance->ProcessInfos(*command);
    }
    else if (type == 63)
    {
        to.instance->ProcessChunks(*command);
    }
    link.Acknowledge(*command);
}

void BM_FileGroupBetweenTwoStreamInstances(benchmark::State& state)
{
    kltest::SessionCommandLink link;
    BenchParticipant owner(4801, klhelper::ParticipantIdentifier(100, kBenchSession));
    BenchParticipant receiver(4802, klhelper::ParticipantIdentifier(200, kBenchSession));
    link.ObserveRegistrations(
        [&](std::uint32_t, std::uint32_t streamId)
        {
            for (BenchParticipant* side : {&owner, &receiver})
            {
                side->param->GetParticipantManager()->Received_MeetingCommand(
                    Script::RegisterStream(streamId, owner.identifier, 8));
            }
        });
    link.Route(4801, [&](const Command& c) { Deliver(link, owner, receiver, c); });
    link.Route(4802, [&](const Command& c) { Deliver(link, receiver, owner, c); });
    owner.instance->Init(false);
    receiver.instance->Activate();
    const auto sources = BenchFolder("offered");
    const auto target = BenchFolder("received");
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A new name each round: every offer is its own stream.
        const auto offered = sources / ("payload-" + std::to_string(round) + ".bin");
        std::filesystem::remove(offered);
        std::filesystem::create_hard_link(SourceFile(), offered);
        std::filesystem::remove(target / offered.filename());
        owner.instance->AddFile(klhelper::Utf8ToWString(offered.string()), false);
        link.WaitIdle();
        std::uint32_t id = 0;
        const auto remote = receiver.instance->GetRemoteFileInfos();
        for (std::size_t i = 0; i < remote.Size(); ++i)
        {
            if (remote.GetAt(i).GetName() == klhelper::Utf8ToWString(offered.filename().string()))
            {
                id = remote.GetAt(i).GetId();
            }
        }
        state.ResumeTiming();
        if (id == 0)
        {
            state.SkipWithError("the offer did not arrive");
            break;
        }
        if (!receiver.instance->RequestFile(id, klhelper::Utf8ToWString(target.string()), 3) ||
            !receiver.WaitFinished(++round))
        {
            state.SkipWithError("the file did not arrive");
            break;
        }
    }
    link.WaitIdle();
    link.Route(4801, {});
    link.Route(4802, {});
    link.ObserveRegistrations({});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_FileGroupBetweenTwoStreamInstances)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

// The same bytes over a loopback TCP connection, the reader writing them to
// a file: what the machine does without the stream instances.
void BM_LoopbackTcpIntoAFile(benchmark::State& state)
{
    std::vector<char> bytes(kFileSize);
    std::ifstream(SourceFile(), std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto target = BenchFolder("tcp") / "payload.bin";
    for (auto _ : state)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        std::thread reader(
            [&]
            {
                const int connection = ::accept(listener, nullptr, nullptr);
                std::ofstream out(target, std::ios::binary | std::ios::trunc);
                std::vector<char> buffer(32768);
                for (;;)
                {
                    const ssize_t got = ::read(connection, buffer.data(), buffer.size());
                    if (got <= 0)
                    {
                        break;
                    }
                    out.write(buffer.data(), got);
                }
                ::close(connection);
            });
        const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        std::size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t put = ::write(writer, bytes.data() + sent,
                                        std::min<std::size_t>(32768, bytes.size() - sent));
            if (put <= 0)
            {
                break;
            }
            sent += static_cast<std::size_t>(put);
        }
        ::close(writer);
        reader.join();
        ::close(listener);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LoopbackTcpIntoAFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
