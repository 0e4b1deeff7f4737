#include "crypto/legacy/CAESEncryption.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <algorithm>
#include <array>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kAesKeySize = 32;
constexpr std::uint32_t kIvSize = CryptoPP::AES::BLOCKSIZE;
constexpr std::uint32_t kKeyBlobSize = kAesKeySize + kIvSize;

}  // namespace

class CAESEncryption::Direction
{
public:
    Direction(const std::uint8_t* key, const std::uint8_t* iv)
    {
        std::copy_n(key, kAesKeySize, m_key.begin());
        std::copy_n(iv, kIvSize, m_iv.begin());
        m_cipher.SetKeyWithIV(m_key.data(), m_key.size(), m_iv.data(), m_iv.size());
    }

    void Process(std::uint8_t* buffer, std::uint32_t length, std::uint64_t packetCounter)
    {
        if (packetCounter != 0)
        {
            std::array<std::uint8_t, kIvSize> iv = m_iv;
            WriteLE32(iv.data(), static_cast<std::uint32_t>(packetCounter));
            WriteLE32(iv.data() + 4, static_cast<std::uint32_t>(packetCounter >> 32));
            m_cipher.Resynchronize(iv.data(), static_cast<int>(iv.size()));
        }
        m_cipher.ProcessData(buffer, buffer, length);
    }

    void WriteKeyBlob(std::uint8_t* out) const
    {
        std::copy(m_key.begin(), m_key.end(), out);
        std::copy(m_iv.begin(), m_iv.end(), out + kAesKeySize);
    }

private:
    std::array<std::uint8_t, kAesKeySize> m_key{};
    std::array<std::uint8_t, kIvSize> m_iv{};
    CryptoPP::OFB_Mode<CryptoPP::AES>::Encryption m_cipher;
};

namespace
{

template <typename DirectionPtr>
bool LoadKeyBlob(DirectionPtr& direction, const std::uint8_t* keyBlob, std::uint32_t length)
{
    if (keyBlob == nullptr || length != kKeyBlobSize)
    {
        Log(L"Reading session key failed: not enough data", LogLevelInfo);
        return false;
    }
    direction =
        std::make_shared<typename DirectionPtr::element_type>(keyBlob, keyBlob + kAesKeySize);
    return true;
}

template <typename DirectionPtr>
bool ReadKeyBlob(const DirectionPtr& direction, std::uint8_t* keyBlob, std::uint32_t& length)
{
    if (!direction || keyBlob == nullptr || length < kKeyBlobSize)
    {
        return false;
    }
    direction->WriteKeyBlob(keyBlob);
    length = kKeyBlobSize;
    return true;
}

template <typename DirectionPtr>
bool ProcessPacket(const DirectionPtr& direction, std::uint8_t* buffer, std::uint32_t length,
                   std::uint64_t packetCounter)
{
    if (!direction || (buffer == nullptr && length != 0))
    {
        return false;
    }
    direction->Process(buffer, length, packetCounter);
    return true;
}

template <typename DirectionPtr>
void DrawNewKey(DirectionPtr& direction)
{
    std::array<std::uint8_t, kKeyBlobSize> blob{};
    {
        KLAutoSeededRandomPool pool(false, 32);
        pool.GenerateBlock(blob.data() + kAesKeySize, kIvSize);
        pool.GenerateBlock(blob.data(), kAesKeySize);
    }
    direction = std::make_shared<typename DirectionPtr::element_type>(blob.data(),
                                                                      blob.data() + kAesKeySize);
    std::fill(blob.begin(), blob.end(), 0);
}

}  // namespace

CAESEncryption::CAESEncryption() = default;
CAESEncryption::CAESEncryption(const CAESEncryption& other) = default;
CAESEncryption& CAESEncryption::operator=(const CAESEncryption& other) = default;
CAESEncryption::~CAESEncryption() = default;

std::shared_ptr<CSymmetricEncryption> CAESEncryption::Clone() const
{
    // The copy's direction records point at this object's keystreams.
    return std::make_shared<CAESEncryption>(*this);
}

std::uint32_t CAESEncryption::GetKeyLength() const
{
    return kAesKeySize;
}

bool CAESEncryption::Encrypt(std::uint8_t* buffer, std::uint32_t length,
                             std::uint64_t packetCounter)
{
    return ProcessPacket(m_sending, buffer, length, packetCounter);
}

bool CAESEncryption::Decrypt(std::uint8_t* buffer, std::uint32_t length,
                             std::uint64_t packetCounter)
{
    return ProcessPacket(m_receiving, buffer, length, packetCounter);
}

bool CAESEncryption::SetEncryptionKey(const std::uint8_t* keyBlob, std::uint32_t length)
{
    return LoadKeyBlob(m_sending, keyBlob, length);
}

bool CAESEncryption::SetDecryptionKey(const std::uint8_t* keyBlob, std::uint32_t length)
{
    return LoadKeyBlob(m_receiving, keyBlob, length);
}

bool CAESEncryption::GetEncryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const
{
    return ReadKeyBlob(m_sending, keyBlob, length);
}

bool CAESEncryption::GetDecryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const
{
    return ReadKeyBlob(m_receiving, keyBlob, length);
}

void CAESEncryption::CreateNewKeys()
{
    DrawNewKey(m_sending);
    DrawNewKey(m_receiving);
}

}  // namespace klhelper
