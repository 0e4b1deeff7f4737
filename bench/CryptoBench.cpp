#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/ciphers/CipherAESCBC.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"

namespace
{

constexpr std::uint32_t MessageSize = 1 << 20;

klhelper::ByteArrayTuple Plaintext()
{
    klhelper::ByteArrayTuple plaintext = klhelper::ByteArrayTuple::Allocate(MessageSize);
    for (std::uint32_t i = 0; i < MessageSize; ++i)
    {
        plaintext.Data()[i] = static_cast<std::uint8_t>(i * 31);
    }
    return plaintext;
}

// The floor: copying the same megabyte.
void BM_AesBaselineMemcpy1MiB(benchmark::State& state)
{
    const klhelper::ByteArrayTuple source = Plaintext();
    klhelper::ByteArrayTuple target = klhelper::ByteArrayTuple::Allocate(MessageSize);
    for (auto _ : state)
    {
        std::memcpy(target.Data(), source.Data(), MessageSize);
        benchmark::DoNotOptimize(target.Data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * MessageSize);
}
BENCHMARK(BM_AesBaselineMemcpy1MiB);

template <typename CipherType>
void EncryptOneMiB(benchmark::State& state)
{
    const CipherType cipher(std::make_shared<klencrypt::CryptoKeyAES>(false));
    const klhelper::ByteArrayTuple plaintext = Plaintext();
    for (auto _ : state)
    {
        const klhelper::ByteArrayTuple message = cipher.Encrypt(plaintext);
        benchmark::DoNotOptimize(message.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * MessageSize);
}

void BM_AesCbcEncrypt1MiB(benchmark::State& state)
{
    EncryptOneMiB<klencrypt::CipherAESCBC>(state);
}
BENCHMARK(BM_AesCbcEncrypt1MiB);

void BM_AesGcmEncrypt1MiB(benchmark::State& state)
{
    EncryptOneMiB<klencrypt::CipherAESGCM>(state);
}
BENCHMARK(BM_AesGcmEncrypt1MiB);

}  // namespace
