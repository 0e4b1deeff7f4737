// Secure-packet round trips with 1 KiB payloads between two machines'
// connections on the in-memory router (each one: the request sealed and
// opened, the reply sealed and opened, the serial checks, the router
// commands), beside AES-GCM sealing and opening of the same payloads alone
// and beside a TLS 1.3 pair of openssl carrying the same payloads.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/CallgrindWindow.h"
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

// Two machines' connections on the in-memory router; the receiver answers
// every request with the same command.
class EchoingChannel
{
public:
    explicit EchoingChannel(const klhelper::ByteArrayTuple& payload) : m_payload(payload)
    {
        kltest::SimulatedMachine& requester = m_world.AddMachine(kRequesterID);
        kltest::SimulatedMachine& receiver = m_world.AddMachine(kReceiverID);
        // The answer's wire form is made once as the request's is: building
        // payloads is not the channel's work.
        m_echo = receiver.Network()->RegisterCommandReceiver(
            kBenchClass, [this](const klencrypt::SecureNetworkData& data)
            { data.acknowledgement->Complete(m_payload, 1); });
        m_world.Connect(requester, kReceiverID);
        m_network = requester.Network();
        // The test router keeps every message for tests to look at, which a
        // router does not: the benchmark would measure that record.
        m_world.GetRouter().SetRecording(false);
    }

    // Kept out of line so that a profiler counts one call per round trip.
    [[gnu::noinline]] void RoundTrip()
    {
        m_network->SendSecurePayload(
            kReceiverID, klhelper::SecureNetworkCommands::PayloadBCommand, m_payload,
            [this](const boost::system::error_code& error, const klhelper::BCommand&)
            {
                if (!error)
                {
                    ++m_answered;
                }
            });
        m_world.Pump();
    }

    std::int64_t Answered() const { return m_answered; }

private:
    kltest::SecureChannelWorld m_world;
    klhelper::ByteArrayTuple m_payload;
    boost::signals2::scoped_connection m_echo;
    std::shared_ptr<klnetwork::SecureNetwork> m_network;
    std::int64_t m_answered = 0;
};

void SecurePacketRoundTrip(benchmark::State& state)
{
    EchoingChannel channel(PayloadCommand().Serialize());
    for (auto _ : state)
    {
        channel.RoundTrip();
    }
    if (channel.Answered() != static_cast<std::int64_t>(state.iterations()))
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

// A TLS 1.3 client and server of openssl joined by an in-memory BIO pair,
// handshake done: the baseline of a secure layer's cost per record. The
// server's certificate is a throwaway self-signed P-256 key.
class TlsPair
{
public:
    TlsPair()
    {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509* certificate = X509_new();
        Require(key != nullptr && certificate != nullptr, "TLS key");
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("bench"), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        Require(X509_sign(certificate, key, EVP_sha256()) > 0, "TLS certificate");

        m_serverContext.reset(SSL_CTX_new(TLS_server_method()));
        m_clientContext.reset(SSL_CTX_new(TLS_client_method()));
        for (SSL_CTX* context : {m_serverContext.get(), m_clientContext.get()})
        {
            SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
            SSL_CTX_set_ciphersuites(context, "TLS_AES_256_GCM_SHA384");
        }
        // No session tickets: they would arrive inside the first timed read.
        SSL_CTX_set_num_tickets(m_serverContext.get(), 0);
        Require(SSL_CTX_use_certificate(m_serverContext.get(), certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(m_serverContext.get(), key) == 1,
                "TLS server key");
        X509_free(certificate);
        EVP_PKEY_free(key);

        m_server.reset(SSL_new(m_serverContext.get()));
        m_client.reset(SSL_new(m_clientContext.get()));
        BIO* clientEnd = nullptr;
        BIO* serverEnd = nullptr;
        Require(BIO_new_bio_pair(&clientEnd, 0, &serverEnd, 0) == 1, "TLS BIO pair");
        SSL_set_bio(m_client.get(), clientEnd, clientEnd);
        SSL_set_bio(m_server.get(), serverEnd, serverEnd);
        SSL_set_connect_state(m_client.get());
        SSL_set_accept_state(m_server.get());
        for (int step = 0; step < 16 && !(SSL_is_init_finished(m_client.get()) &&
                                          SSL_is_init_finished(m_server.get()));
             ++step)
        {
            SSL_do_handshake(m_client.get());
            SSL_do_handshake(m_server.get());
        }
        Require(SSL_is_init_finished(m_client.get()) && SSL_is_init_finished(m_server.get()),
                "TLS handshake");
    }

    SSL* Client() const { return m_client.get(); }
    SSL* Server() const { return m_server.get(); }

private:
    static void Require(bool ok, const char* what)
    {
        if (!ok)
        {
            throw std::runtime_error(what);
        }
    }

    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> m_serverContext{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> m_clientContext{nullptr, SSL_CTX_free};
    std::unique_ptr<SSL, void (*)(SSL*)> m_server{nullptr, SSL_free};
    std::unique_ptr<SSL, void (*)(SSL*)> m_client{nullptr, SSL_free};
};

// One record each way; false if a side did not get the whole payload.
// Kept out of line so that a profiler counts one call per round trip.
[[gnu::noinline]] bool TlsRoundTrip(const TlsPair& pair, const klhelper::ByteArrayTuple& payload,
                                    std::vector<std::uint8_t>& received)
{
    const int length = static_cast<int>(payload.Length());
    for (const auto& [sender, receiver] :
         {std::pair{pair.Client(), pair.Server()}, std::pair{pair.Server(), pair.Client()}})
    {
        if (SSL_write(sender, payload.Data(), length) != length ||
            SSL_read(receiver, received.data(), static_cast<int>(received.size())) != length)
        {
            return false;
        }
    }
    return true;
}

// The secure packet's round trip beside the same payloads over TLS 1.3
// (TLS_AES_256_GCM_SHA384) in memory, one of each in turn so that both see
// the same machine. Time: the secure packet's round trip; counters: TLS's
// round trip and the ratio secure packet / TLS.
void SecurePacketBesideTls(benchmark::State& state)
{
    const klhelper::ByteArrayTuple payload = PayloadCommand().Serialize();
    EchoingChannel channel(payload);
    const TlsPair pair;
    std::vector<std::uint8_t> received(payload.Length());
    using Clock = std::chrono::steady_clock;
    Clock::duration channelTime{};
    Clock::duration tlsTime{};
    klbench::CallgrindWindow::Open();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        channel.RoundTrip();
        const Clock::time_point middle = Clock::now();
        if (!TlsRoundTrip(pair, payload, received))
        {
            state.SkipWithError("a TLS record did not arrive whole");
            break;
        }
        const Clock::time_point end = Clock::now();
        channelTime += middle - start;
        tlsTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    klbench::CallgrindWindow::Close();
    if (channel.Answered() != static_cast<std::int64_t>(state.iterations()))
    {
        state.SkipWithError("a round trip was not answered");
    }
    const double iterations = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    const auto perRoundTripUs = [iterations](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / iterations; };
    state.counters["tls_us"] = perRoundTripUs(tlsTime);
    state.counters["ratio"] = perRoundTripUs(channelTime) / perRoundTripUs(tlsTime);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kPayloadSize);
}
BENCHMARK(SecurePacketBesideTls)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
