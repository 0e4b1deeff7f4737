// Secure-packet round trips with 1 KiB payloads between two machines'
// connections on the in-memory router (each one: the request sealed and
// opened, the reply sealed and opened, the serial checks, the router
// commands), beside AES-GCM sealing and opening of the same payloads alone.
#include <benchmark/benchmark.h>

#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "tests/support/network/SecureChannelWorld.h"
#include "transport/router/CRCmdAck.h"

namespace
{

constexpr std::uint32_t kPayloadSize = 1024;
constexpr std::uint32_t kRequesterID = 100001;
constexpr std::uint32_t kReceiverID = 100002;
constexpr int kBenchClass = 99;

klhelper::BCommand PayloadCommand()
{
    klhelper::BCommand command(1, kBenchClass, nullptr);
    command.AddParam(1, klhelper::ByteArrayTuple::Allocate(kPayloadSize));
    return command;
}

void SecurePacketRoundTrip(benchmark::State& state)
{
    kltest::SecureChannelWorld world;
    kltest::SimulatedMachine& requester = world.AddMachine(kRequesterID);
    kltest::SimulatedMachine& receiver = world.AddMachine(kReceiverID);
    const klhelper::ByteArrayTuple payload = PayloadCommand().Serialize();
    // The receiver answers with the same command, its wire form made once
    // as the request's is: building payloads is not the channel's work.
    boost::signals2::scoped_connection echo = receiver.Network()->RegisterCommandReceiver(
        kBenchClass, [&payload](const klencrypt::SecureNetworkData& data)
        { data.acknowledgement->Complete(payload, 1); });
    world.Connect(requester, kReceiverID);
    const auto network = requester.Network();
    int answered = 0;
    const auto completion =
        [&answered](const boost::system::error_code& error, const klhelper::BCommand&)
    {
        if (!error)
        {
            ++answered;
        }
    };
    // The test router keeps every message for tests to look at, which a
    // router does not: the benchmark would measure that record.
    world.GetRouter().SetRecording(false);
    for (auto _ : state)
    {
        network->SendSecurePayload(kReceiverID, klhelper::SecureNetworkCommands::PayloadBCommand,
                                   payload, completion);
        world.Pump();
    }
    if (answered != static_cast<int>(state.iterations()))
    {
        state.SkipWithError("a round trip was not answered");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kPayloadSize);
}
BENCHMARK(SecurePacketRoundTrip)->Unit(benchmark::kMicrosecond);

// What the cipher alone costs of a round trip: the same payload sealed and
// opened twice (request and reply).
void AesGcmOfTheSamePayloads(benchmark::State& state)
{
    const klencrypt::CipherAESGCM cipher(
        std::make_shared<klencrypt::CryptoKeyAES>(false, klhelper::ByteArrayTuple::Allocate(32)));
    const klhelper::ByteArrayTuple payload = PayloadCommand().Serialize();
    for (auto _ : state)
    {
        for (int direction = 0; direction < 2; ++direction)
        {
            const klhelper::ByteArrayTuple sealed = cipher.Encrypt(payload);
            benchmark::DoNotOptimize(cipher.Decrypt(sealed));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kPayloadSize);
}
BENCHMARK(AesGcmOfTheSamePayloads)->Unit(benchmark::kMicrosecond);

}  // namespace
