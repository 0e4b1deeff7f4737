#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace klhelper
{
class CAESEncryption;
}

namespace klnetwork
{

// The 12-byte header in front of every CMD_DATA_STREAM payload (all fields
// little-endian): header length, flags, packet ID (1 for a stream's first
// packet), stream ID. A receiver takes the payload from the header length
// on, which may be larger than 12.
struct DataStreamHeader
{
    static constexpr std::uint16_t tDataStreamHeaderSizeV1 = 12;

    // A packet at which a receiver can start: a new compression run begins.
    static constexpr std::uint16_t kFlagResetPoint = 0x01;
    // The packet completes a command marked with bit 1 of parameter 244.
    static constexpr std::uint16_t kFlagCompletesMarked = 0x02;
    // The packet starts a command marked with bit 2 of parameter 244.
    static constexpr std::uint16_t kFlagStartsMarked = 0x04;

    std::uint16_t headerLength = tDataStreamHeaderSizeV1;
    std::uint16_t flags = 0;
    std::uint32_t packetID = 0;
    std::uint32_t streamID = 0;

    // Reads the four fields; false when fewer than 12 bytes are given.
    bool Read(const std::uint8_t* bytes, std::uint32_t length);
    // Writes the four fields into 12 bytes.
    void Write(std::uint8_t* out) const;
    bool IsResetPoint() const { return (flags & (kFlagResetPoint | kFlagStartsMarked)) != 0; }
};

// The meeting's stream cipher: AES-256 in OFB mode, resynchronised for every
// packet with the IV made of the packet ID, the stream ID (4 bytes each,
// little-endian) and bytes 8 to 15 of the configured IV, so that each packet
// is processed on its own. OFB carries no integrity: whatever a decrypted
// payload holds is parsed as untrusted input. Without key material payloads
// pass unchanged.
//
// Threads: any; one mutex serialises every use of the one cipher object.
class DataStreamCipher
{
public:
    static constexpr std::uint32_t kKeyMaterialLength = 48;

    DataStreamCipher();
    ~DataStreamCipher();
    DataStreamCipher(const DataStreamCipher&) = delete;
    DataStreamCipher& operator=(const DataStreamCipher&) = delete;

    // 32 key bytes followed by the 16-byte IV; any other length clears the
    // key (payloads then pass unchanged) and returns false.
    bool SetKeyMaterial(const std::uint8_t* bytes, std::uint32_t length);
    bool HasKey() const;
    // Encrypts or decrypts (the same in OFB) the payload in place.
    void Transform(std::uint8_t* payload, std::uint32_t length, std::uint32_t packetID,
                   std::uint32_t streamID);

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<klhelper::CAESEncryption> m_cipher;
    std::uint8_t m_keyMaterial[kKeyMaterialLength] = {};
};

}  // namespace klnetwork
