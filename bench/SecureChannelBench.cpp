// Secure-packet round trips with 1 KiB payloads between two machines'
// connections on the in-memory router (each one: the request sealed and
// opened, the reply sealed and opened, the serial checks, the router
// commands), beside AES-GCM sealing and opening of the same payloads alone
// and beside a TLS 1.3 pair of openssl carrying the same payloads.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <vector>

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

// The same payloads as the secure packet's round trip, over TLS 1.3
// (TLS_AES_256_GCM_SHA384) in memory.
void TlsPairOfTheSamePayloads(benchmark::State& state)
{
    const TlsPair pair;
    const klhelper::ByteArrayTuple payload = PayloadCommand().Serialize();
    std::vector<std::uint8_t> received(payload.Length());
    for (auto _ : state)
    {
        if (!TlsRoundTrip(pair, payload, received))
        {
            state.SkipWithError("a TLS record did not arrive whole");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 * kPayloadSize);
}
BENCHMARK(TlsPairOfTheSamePayloads)->Unit(benchmark::kMicrosecond);

}  // namespace
