#include "crypto/storeddata/BuiltInKeyEncryption.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <array>
#include <limits>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kBuiltInKeyBlockSize = CryptoPP::AES::BLOCKSIZE;

std::array<std::uint8_t, 16> KeyForVariant(std::uint32_t variant,
                                           const BuiltInKeyMaterial& material)
{
    if (variant == 0)
    {
        return material.key;
    }
    std::array<std::uint8_t, 16> key{};
    WriteLE32(key.data(), variant);
    for (std::size_t i = 0; i < material.variantWords.size(); ++i)
    {
        WriteLE32(key.data() + 4 * (i + 1), material.variantWords[i]);
    }
    return key;
}

template <typename Mode>
void ProcessInPlace(ByteArrayTuple& buffer, std::uint32_t variant,
                    const BuiltInKeyMaterial& material)
{
    if (buffer.Empty())
    {
        return;
    }
    const std::array<std::uint8_t, 16> key = KeyForVariant(variant, material);
    Mode mode(key.data(), key.size(), material.iv.data());
    mode.ProcessData(buffer.Data(), buffer.Data(), buffer.Length());
}

}  // namespace

ByteArrayTuple EncryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t& length,
                                     std::uint32_t variant)
{
    return EncryptWithBuiltInKey(data, length, variant, DeploymentDefaults::BuiltInStorageKey());
}

ByteArrayTuple EncryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t& length,
                                     std::uint32_t variant, const BuiltInKeyMaterial& material)
{
    const std::uint64_t padded = (std::uint64_t{length} + kBuiltInKeyBlockSize - 1) /
                                 kBuiltInKeyBlockSize * kBuiltInKeyBlockSize;
    if (padded > std::numeric_limits<std::uint32_t>::max())
    {
        Log(L"EncryptWithBuiltInKey: data too long", LogLevelError);
        return ByteArrayTuple();
    }
    ByteArrayTuple buffer = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(padded));
    if (length != 0)
    {
        std::copy_n(data, length, buffer.Data());
    }
    ProcessInPlace<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(buffer, variant, material);
    length = buffer.Length();
    return buffer;
}

ByteArrayTuple DecryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t length,
                                     std::uint32_t variant)
{
    return DecryptWithBuiltInKey(data, length, variant, DeploymentDefaults::BuiltInStorageKey());
}

ByteArrayTuple DecryptWithBuiltInKey(const std::uint8_t* data, std::uint32_t length,
                                     std::uint32_t variant, const BuiltInKeyMaterial& material)
{
    if (length % kBuiltInKeyBlockSize != 0)
    {
        Log(LogFormat(L"DecryptWithBuiltInKey: %1% bytes are not whole cipher blocks") % length,
            LogLevelError);
        return ByteArrayTuple();
    }
    ByteArrayTuple buffer = ByteArrayTuple::Copy(data, length);
    ProcessInPlace<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(buffer, variant, material);
    return buffer;
}

}  // namespace klhelper
