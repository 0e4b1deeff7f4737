#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

namespace klhelper
{

// An object that travels with a packet inside the process. Copying a packet
// attaches a clone of it.
class CCommandAttachment
{
public:
    virtual ~CCommandAttachment();
    virtual std::shared_ptr<CCommandAttachment> Clone() const = 0;
};

// The transport packet: a 16-bit command type and a payload of at most
// kMaxPayloadLength bytes on the wire, with piece flags that mark the pieces
// of a cut command record.
//
// Frames on byte streams, all fields little-endian:
//   short: magic 0x2417 (u16), type (low 8 bits), length (u16), payload;
//   long:  magic 0x3011 (u16), type (u16), length (u32), command number (u32),
//          acknowledge number (u32), flags (u32), header length 24 (u32),
//          payload.
// The payload of every type for which IsBitScrambledCommand holds is rotated
// right by one bit on the wire; the writers rotate a copy, so a queued packet
// can be resent unchanged.
//
// A packet is a value owned by one thread at a time.
class CCommand
{
public:
    static constexpr std::uint32_t kMaxPayloadLength = 32768;
    static constexpr std::uint32_t kDefaultFlags = 136;
    static constexpr std::uint16_t kShortFrameMagic = 0x2417;
    static constexpr std::uint16_t kLongFrameMagic = 0x3011;
    static constexpr std::uint32_t kShortHeaderSize = 5;
    static constexpr std::uint32_t kLongHeaderSize = 24;

    // Piece flags.
    static constexpr std::uint8_t kPieceFirst = 0x01;
    static constexpr std::uint8_t kPieceLast = 0x02;
    static constexpr std::uint8_t kPiecePriority = 0x04;
    static constexpr std::uint8_t kPieceWhole = kPieceFirst | kPieceLast;

    // Flags of the long header.
    static constexpr std::uint32_t kHeaderSequenced = 0x01;
    static constexpr std::uint32_t kHeaderAcknowledge = 0x02;  // every writer sets it
    static constexpr std::uint32_t kHeaderPriority = 0x04;
    static constexpr std::uint32_t kHeaderFirstPiece = 0x08;
    static constexpr std::uint32_t kHeaderLastPiece = 0x10;

    CCommand();
    explicit CCommand(std::uint16_t commandType);
    CCommand(std::uint16_t commandType, const void* data, std::uint32_t length);
    // Copies the payload, the flags word and the piece flags, and attaches a
    // clone of the source's attached object.
    CCommand(const CCommand& other);
    CCommand& operator=(const CCommand& other);
    // The source is left as Set(0, nullptr, 0) leaves a packet.
    CCommand(CCommand&& other) noexcept;
    CCommand& operator=(CCommand&& other) noexcept;
    ~CCommand();
    void swap(CCommand& other) noexcept;

    // Type and a copy of the bytes (no buffer for length 0); flags word 136,
    // piece flags 3, no attached object. A null pointer with a length is a
    // caller fault: logged, and the packet gets no payload.
    void Set(std::uint16_t commandType, const void* data, std::uint32_t length);
    // Replaces the payload with an uninitialised buffer of `length` bytes (0:
    // of the current length) and answers the length.
    std::uint32_t AllocateData(std::uint32_t length = 0);

    std::uint16_t GetCommandType() const { return m_commandType; }
    std::uint32_t GetLength() const { return m_length; }
    std::uint8_t* GetData() { return m_data.get(); }
    const std::uint8_t* GetData() const { return m_data.get(); }
    std::uint32_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint32_t flags) { m_flags = flags; }
    const std::shared_ptr<CCommandAttachment>& GetAttachedObject() const { return m_attached; }
    void SetAttachedObject(std::shared_ptr<CCommandAttachment> attached);

    // The size of the short frame: length + 5.
    std::uint32_t GetWireSize() const { return m_length + kShortHeaderSize; }

    std::uint8_t GetPieceFlags() const { return m_pieceFlags; }
    void SetPieceFlags(std::uint8_t pieceFlags) { m_pieceFlags = pieceFlags; }
    bool IsPriority() const { return (m_pieceFlags & kPiecePriority) != 0; }
    // The long-header flag bits of the piece flags (first 0x08, last 0x10,
    // priority 0x04).
    std::uint32_t ToHeaderFlags() const;
    // The inverse for a received long frame; the byte's other bits stay.
    void SetPieceFlagsFromHeader(std::uint32_t headerFlags);
    bool IsMeetingControl() const;

    // The writers answer false when the payload is longer than
    // kMaxPayloadLength (nothing is written: every reader would reject the
    // frame) or when the stream buffer took fewer bytes than offered.

    // The short frame.
    bool Write(std::streambuf& out) const;
    // The payload, rotated unless the type is exempt; nothing when empty.
    bool WritePayload(std::streambuf& out) const;
    // The payload as it goes on the wire (rotated unless the type is
    // exempt), written to `destination`, which holds GetLength() bytes.
    bool CopyWirePayload(std::uint8_t* destination) const;
    // The payload's buffer handed over as it is (not rotated): the packet
    // keeps its type and flags and is left without payload. Null, and the
    // packet left as it was, when it has no payload or one longer than
    // kMaxPayloadLength.
    std::unique_ptr<std::uint8_t[]> TakePayload();
    // `length` bytes of a payload of the type as they go on the wire
    // (rotated unless the type is exempt), from `source` to `destination`.
    static void CopyToWire(std::uint16_t commandType, std::uint8_t* destination,
                           const std::uint8_t* source, std::uint32_t length);
    // Appends the short frame to a growable datagram buffer.
    bool WriteTo(std::vector<std::uint8_t>& out) const;

    static bool WriteShortHeader(std::streambuf& out, std::uint8_t commandType,
                                 std::uint16_t length);
    // The 24-byte long header with header length 24.
    static bool WriteLongHeader(std::streambuf& out, std::uint16_t commandType,
                                std::uint32_t length, std::uint32_t commandNumber,
                                std::uint32_t acknowledgeNumber, std::uint32_t flags);

private:
    bool PayloadFitsFrame() const;

    std::uint16_t m_commandType = 0;
    std::uint32_t m_length = 0;
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint32_t m_flags = kDefaultFlags;
    std::shared_ptr<CCommandAttachment> m_attached;
    std::uint8_t m_pieceFlags = kPieceWhole;
};

inline void swap(CCommand& a, CCommand& b) noexcept
{
    a.swap(b);
}

}  // namespace klhelper
