#include "network/meeting/streams/DataStreamPacket.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "crypto/legacy/CAESEncryption.h"

namespace klnetwork
{

bool DataStreamHeader::Read(const std::uint8_t* bytes, std::uint32_t length)
{
    if (bytes == nullptr || length < tDataStreamHeaderSizeV1)
    {
        return false;
    }
    headerLength = klhelper::ReadLE16(bytes);
    flags = klhelper::ReadLE16(bytes + 2);
    packetID = klhelper::ReadLE32(bytes + 4);
    streamID = klhelper::ReadLE32(bytes + 8);
    return true;
}

void DataStreamHeader::Write(std::uint8_t* out) const
{
    klhelper::WriteLE16(out, headerLength);
    klhelper::WriteLE16(out + 2, flags);
    klhelper::WriteLE32(out + 4, packetID);
    klhelper::WriteLE32(out + 8, streamID);
}

DataStreamCipher::DataStreamCipher() = default;
DataStreamCipher::~DataStreamCipher() = default;

bool DataStreamCipher::SetKeyMaterial(const std::uint8_t* bytes, std::uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cipher.reset();
    if (bytes == nullptr || length != kKeyMaterialLength)
    {
        return false;
    }
    std::memcpy(m_keyMaterial, bytes, kKeyMaterialLength);
    auto cipher = std::make_unique<klhelper::CAESEncryption>();
    if (!cipher->SetEncryptionKey(bytes, length))
    {
        return false;
    }
    m_cipher = std::move(cipher);
    return true;
}

bool DataStreamCipher::HasKey() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cipher != nullptr;
}

void DataStreamCipher::Transform(std::uint8_t* payload, std::uint32_t length,
                                 std::uint32_t packetID, std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_cipher || length == 0)
    {
        return;
    }
    // The cipher replaces the first 8 IV bytes by the counter, low half first.
    const std::uint64_t counter = (static_cast<std::uint64_t>(streamID) << 32) | packetID;
    if (counter != 0)
    {
        m_cipher->Encrypt(payload, length, counter);
        return;
    }
    // Counter 0 would continue the running keystream instead of restarting
    // it: a packet with ID 0 on stream 0 (only a forged one can be) gets a
    // fresh cipher whose IV starts with the 8 zero bytes.
    std::uint8_t material[kKeyMaterialLength];
    std::memcpy(material, m_keyMaterial, kKeyMaterialLength);
    std::fill(material + 32, material + 40, std::uint8_t(0));
    klhelper::CAESEncryption fresh;
    if (fresh.SetEncryptionKey(material, kKeyMaterialLength))
    {
        fresh.Encrypt(payload, length, 0);
    }
}

}  // namespace klnetwork
