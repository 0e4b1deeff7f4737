// AES-256-GCM sealing and opening of 1 KiB payloads each way, the product's
// cipher beside openssl's EVP keyed once per direction (as a TLS record
// layer keeps its keys: per message only the nonce is set). Both write and
// read the same message layout (length field, 12-byte nonce, ciphertext,
// tag), checked across before timing, so that the two do the same work.
// The two run in alternating batches within one benchmark, so that both see
// the same machine, and the benchmark prints the ratio itself.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/CallgrindWindow.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/random/ProcessRandom.h"

namespace
{

constexpr std::uint32_t kPayloadSize = 1024;
constexpr std::uint32_t kLengthField = 4;
constexpr std::uint32_t kNonceLength = 12;
constexpr std::uint32_t kTagLength = 16;
constexpr std::uint32_t kPrefix = kLengthField + kNonceLength;
constexpr std::uint32_t kSealedSize = kPrefix + kPayloadSize + kTagLength;
constexpr int kDirections = 2;
// Round trips per timed batch: the clock costs tens of nanoseconds of a
// round trip's microseconds, and the two sides alternate closely.
constexpr int kBatch = 1;

void Require(bool ok, const char* what)
{
    if (!ok)
    {
        throw std::runtime_error(what);
    }
}

// One direction's sealing and opening contexts of openssl, keyed once.
class EvpDirection
{
public:
    explicit EvpDirection(const std::uint8_t* key)
        : m_seal(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free),
          m_open(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free)
    {
        Require(EVP_EncryptInit_ex(m_seal.get(), EVP_aes_256_gcm(), nullptr, key, nullptr) == 1,
                "EVP seal key");
        Require(EVP_DecryptInit_ex(m_open.get(), EVP_aes_256_gcm(), nullptr, key, nullptr) == 1,
                "EVP open key");
    }

    // Writes kSealedSize bytes to `out`.
    void Seal(const std::uint8_t* plaintext, std::uint8_t* out)
    {
        klhelper::WriteLE32(out, kNonceLength);
        klencrypt::GenerateProcessRandom(out + kLengthField, kNonceLength);
        int written = 0;
        int last = 0;
        Require(
            EVP_EncryptInit_ex(m_seal.get(), nullptr, nullptr, nullptr, out + kLengthField) == 1 &&
                EVP_EncryptUpdate(m_seal.get(), out + kPrefix, &written, plaintext,
                                  static_cast<int>(kPayloadSize)) == 1 &&
                EVP_EncryptFinal_ex(m_seal.get(), out + kPrefix + written, &last) == 1 &&
                EVP_CIPHER_CTX_ctrl(m_seal.get(), EVP_CTRL_GCM_GET_TAG, kTagLength,
                                    out + kPrefix + kPayloadSize) == 1,
            "EVP seal");
    }

    // Opens kSealedSize bytes at `message` to kPayloadSize bytes at `out`.
    bool Open(const std::uint8_t* message, std::uint8_t* out)
    {
        int written = 0;
        int last = 0;
        std::uint8_t tag[kTagLength];
        std::memcpy(tag, message + kPrefix + kPayloadSize, kTagLength);
        return klhelper::ReadLE32(message) == kNonceLength &&
               EVP_DecryptInit_ex(m_open.get(), nullptr, nullptr, nullptr,
                                  message + kLengthField) == 1 &&
               EVP_DecryptUpdate(m_open.get(), out, &written, message + kPrefix,
                                 static_cast<int>(kPayloadSize)) == 1 &&
               EVP_CIPHER_CTX_ctrl(m_open.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag) == 1 &&
               EVP_DecryptFinal_ex(m_open.get(), out + written, &last) == 1;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> m_seal;
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> m_open;
};

struct Payloads
{
    std::vector<std::uint8_t> plaintext = std::vector<std::uint8_t>(kPayloadSize);
    // A tuple, as the product opens tuples.
    klhelper::ByteArrayTuple sealed = klhelper::ByteArrayTuple::Allocate(kSealedSize);
    std::vector<std::uint8_t> opened = std::vector<std::uint8_t>(kPayloadSize);
};

// The product's side as the secure channel uses it: sealed into the
// caller's buffer, opened into a new one. Kept out of line so that a
// profiler counts one call per round trip.
[[gnu::noinline]] void ProductRoundTrip(const klencrypt::CipherAESGCM* const (&directions)[2],
                                        Payloads& payloads)
{
    for (const klencrypt::CipherAESGCM* direction : directions)
    {
        direction->EncryptTo(payloads.plaintext.data(), kPayloadSize, payloads.sealed.Data());
        const klhelper::ByteArrayTuple opened = direction->Decrypt(payloads.sealed);
        benchmark::DoNotOptimize(opened.Data());
    }
}

[[gnu::noinline]] void EvpRoundTrip(EvpDirection (&directions)[2], Payloads& payloads)
{
    for (EvpDirection& direction : directions)
    {
        direction.Seal(payloads.plaintext.data(), payloads.sealed.Data());
        Require(direction.Open(payloads.sealed.Data(), payloads.opened.data()), "EVP open");
        benchmark::DoNotOptimize(payloads.opened.data());
    }
}

// Each side opens what the other sealed: the two write the same layout.
bool SameMessages(const klencrypt::CipherAESGCM& product, EvpDirection& evp, Payloads& payloads)
{
    product.EncryptTo(payloads.plaintext.data(), kPayloadSize, payloads.sealed.Data());
    if (!evp.Open(payloads.sealed.Data(), payloads.opened.data()) ||
        payloads.opened != payloads.plaintext)
    {
        return false;
    }
    evp.Seal(payloads.plaintext.data(), payloads.sealed.Data());
    const klhelper::ByteArrayTuple opened = product.Decrypt(payloads.sealed);
    return opened.Length() == kPayloadSize &&
           std::memcmp(opened.Data(), payloads.plaintext.data(), kPayloadSize) == 0;
}

// Time: the product's round trip. Counters: EVP's round trip and the ratio
// product / EVP (the bar is at most 1.3).
void BM_AesGcmRoundTripBesideEvp(benchmark::State& state)
{
    std::uint8_t keyBytes[32];
    klencrypt::GenerateProcessRandom(keyBytes, sizeof keyBytes);
    const auto key = std::make_shared<klencrypt::CryptoKeyAES>(
        false, klhelper::ByteArrayTuple::Copy(keyBytes, sizeof keyBytes));
    const klencrypt::CipherAESGCM request(key);
    const klencrypt::CipherAESGCM reply(key);
    const klencrypt::CipherAESGCM* const product[kDirections] = {&request, &reply};
    EvpDirection evp[kDirections] = {EvpDirection(keyBytes), EvpDirection(keyBytes)};
    Payloads payloads;
    for (std::uint32_t i = 0; i < kPayloadSize; ++i)
    {
        payloads.plaintext[i] = static_cast<std::uint8_t>(i * 31);
    }
    if (!SameMessages(request, evp[0], payloads))
    {
        state.SkipWithError("the product's and EVP's messages differ");
        return;
    }

    using Clock = std::chrono::steady_clock;
    Clock::duration productTime{};
    Clock::duration evpTime{};
    std::int64_t roundTrips = 0;
    klbench::CallgrindWindow::Open();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            ProductRoundTrip(product, payloads);
        }
        const Clock::time_point middle = Clock::now();
        for (int i = 0; i < kBatch; ++i)
        {
            EvpRoundTrip(evp, payloads);
        }
        const Clock::time_point end = Clock::now();
        productTime += middle - start;
        evpTime += end - middle;
        roundTrips += kBatch;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count() / kBatch);
    }
    klbench::CallgrindWindow::Close();
    const auto perRoundTripUs = [roundTrips](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / roundTrips; };
    state.counters["evp_us"] = perRoundTripUs(evpTime);
    state.counters["product_us"] = perRoundTripUs(productTime);
    state.counters["ratio"] = perRoundTripUs(productTime) / perRoundTripUs(evpTime);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kDirections * kPayloadSize);
}
BENCHMARK(BM_AesGcmRoundTripBesideEvp)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
