#include "core/wire/CCommand.h"

#include <cstring>
#include <streambuf>
#include <utility>

#include "core/bytes/CopiedBlockSize.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CommandTypes.h"

namespace klhelper
{
namespace
{

bool Put(std::streambuf& out, const std::uint8_t* bytes, std::size_t count)
{
    const auto wanted = static_cast<std::streamsize>(count);
    return out.sputn(reinterpret_cast<const char*>(bytes), wanted) == wanted;
}

void FillShortHeader(std::uint8_t* header, std::uint8_t commandType, std::uint16_t length)
{
    WriteLE16(header, CCommand::kShortFrameMagic);
    header[2] = commandType;
    WriteLE16(header + 3, length);
}

}  // namespace

CCommandAttachment::~CCommandAttachment() = default;

CCommand::CCommand() = default;

CCommand::CCommand(std::uint16_t commandType) : m_commandType(commandType) {}

CCommand::CCommand(std::uint16_t commandType, const void* data, std::uint32_t length)
{
    Set(commandType, data, length);
}

CCommand::CCommand(const CCommand& other)
{
    *this = other;
}

CCommand& CCommand::operator=(const CCommand& other)
{
    if (this == &other)
    {
        return *this;
    }
    Set(other.m_commandType, other.m_data.get(), other.m_length);
    m_flags = other.m_flags;
    m_pieceFlags = other.m_pieceFlags;
    if (other.m_attached)
    {
        m_attached = other.m_attached->Clone();
    }
    return *this;
}

CCommand::CCommand(CCommand&& other) noexcept
{
    swap(other);
}

CCommand& CCommand::operator=(CCommand&& other) noexcept
{
    if (this != &other)
    {
        CCommand taken;
        taken.swap(other);
        swap(taken);
    }
    return *this;
}

CCommand::~CCommand() = default;

void CCommand::swap(CCommand& other) noexcept
{
    std::swap(m_commandType, other.m_commandType);
    std::swap(m_length, other.m_length);
    std::swap(m_data, other.m_data);
    std::swap(m_flags, other.m_flags);
    std::swap(m_attached, other.m_attached);
    std::swap(m_pieceFlags, other.m_pieceFlags);
}

void CCommand::Set(std::uint16_t commandType, const void* data, std::uint32_t length)
{
    m_commandType = commandType;
    m_data.reset();
    m_length = 0;
    if (length != 0 && data == nullptr)
    {
        Log(LogFormat(L"CCommand::Set(): no bytes for a payload of %1% bytes, type %2%") % length %
                commandType,
            LogLevelCritical);
    }
    else if (length != 0)
    {
        m_data.reset(new std::uint8_t[SizeForCopiedBlock(length)]);
        std::memcpy(m_data.get(), data, length);
        m_length = length;
    }
    m_flags = kDefaultFlags;
    m_pieceFlags = kPieceWhole;
    m_attached.reset();
}

std::uint32_t CCommand::AllocateData(std::uint32_t length)
{
    if (length == 0)
    {
        length = m_length;
    }
    m_data.reset(length != 0 ? new std::uint8_t[SizeForCopiedBlock(length)] : nullptr);
    m_length = length;
    return m_length;
}

void CCommand::SetAttachedObject(std::shared_ptr<CCommandAttachment> attached)
{
    m_attached = std::move(attached);
}

std::uint32_t CCommand::ToHeaderFlags() const
{
    std::uint32_t flags = 0;
    if ((m_pieceFlags & kPieceFirst) != 0)
    {
        flags |= kHeaderFirstPiece;
    }
    if ((m_pieceFlags & kPieceLast) != 0)
    {
        flags |= kHeaderLastPiece;
    }
    if ((m_pieceFlags & kPiecePriority) != 0)
    {
        flags |= kHeaderPriority;
    }
    return flags;
}

void CCommand::SetPieceFlagsFromHeader(std::uint32_t headerFlags)
{
    std::uint8_t pieceFlags = m_pieceFlags & ~(kPieceFirst | kPieceLast | kPiecePriority);
    if ((headerFlags & kHeaderFirstPiece) != 0)
    {
        pieceFlags |= kPieceFirst;
    }
    if ((headerFlags & kHeaderLastPiece) != 0)
    {
        pieceFlags |= kPieceLast;
    }
    if ((headerFlags & kHeaderPriority) != 0)
    {
        pieceFlags |= kPiecePriority;
    }
    m_pieceFlags = pieceFlags;
}

bool CCommand::IsMeetingControl() const
{
    return IsMeetingControlCommand(static_cast<std::int16_t>(m_commandType));
}

bool CCommand::PayloadFitsFrame() const
{
    if (m_length <= kMaxPayloadLength)
    {
        return true;
    }
    Log(LogFormat(L"CCommand: payload of %1% bytes of %2% exceeds the frame limit, not written") %
            m_length % CommandToString(static_cast<std::int16_t>(m_commandType)),
        LogLevelError);
    return false;
}

bool CCommand::Write(std::streambuf& out) const
{
    if (!PayloadFitsFrame())
    {
        return false;
    }
    return WriteShortHeader(out, static_cast<std::uint8_t>(m_commandType),
                            static_cast<std::uint16_t>(m_length)) &&
           WritePayload(out);
}

bool CCommand::WritePayload(std::streambuf& out) const
{
    if (!PayloadFitsFrame())
    {
        return false;
    }
    if (m_length == 0)
    {
        return true;
    }
    if (!IsBitScrambledCommand(static_cast<std::int16_t>(m_commandType)))
    {
        return Put(out, m_data.get(), m_length);
    }
    std::unique_ptr<std::uint8_t[]> rotated(new std::uint8_t[m_length]);
    BitScrambleCopy(rotated.get(), m_data.get(), m_length);
    return Put(out, rotated.get(), m_length);
}

bool CCommand::CopyWirePayload(std::uint8_t* destination) const
{
    if (!PayloadFitsFrame())
    {
        return false;
    }
    if (m_length != 0)
    {
        CopyToWire(m_commandType, destination, m_data.get(), m_length);
    }
    return true;
}

void CCommand::CopyToWire(std::uint16_t commandType, std::uint8_t* destination,
                          const std::uint8_t* source, std::uint32_t length)
{
    if (IsBitScrambledCommand(static_cast<std::int16_t>(commandType)))
    {
        BitScrambleCopy(destination, source, length);
    }
    else
    {
        std::memcpy(destination, source, length);
    }
}

std::unique_ptr<std::uint8_t[]> CCommand::TakePayload()
{
    if (m_length == 0 || !m_data || !PayloadFitsFrame())
    {
        return nullptr;
    }
    m_length = 0;
    return std::move(m_data);
}

bool CCommand::WriteTo(std::vector<std::uint8_t>& out) const
{
    if (!PayloadFitsFrame())
    {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + GetWireSize());
    std::uint8_t* frame = out.data() + start;
    FillShortHeader(frame, static_cast<std::uint8_t>(m_commandType),
                    static_cast<std::uint16_t>(m_length));
    return CopyWirePayload(frame + kShortHeaderSize);
}

bool CCommand::WriteShortHeader(std::streambuf& out, std::uint8_t commandType, std::uint16_t length)
{
    std::uint8_t header[kShortHeaderSize];
    FillShortHeader(header, commandType, length);
    return Put(out, header, 2) && Put(out, header + 2, 1) && Put(out, header + 3, 2);
}

bool CCommand::WriteLongHeader(std::streambuf& out, std::uint16_t commandType, std::uint32_t length,
                               std::uint32_t commandNumber, std::uint32_t acknowledgeNumber,
                               std::uint32_t flags)
{
    std::uint8_t header[kLongHeaderSize];
    WriteLE16(header, kLongFrameMagic);
    WriteLE16(header + 2, commandType);
    WriteLE32(header + 4, length);
    WriteLE32(header + 8, commandNumber);
    WriteLE32(header + 12, acknowledgeNumber);
    WriteLE32(header + 16, flags);
    WriteLE32(header + 20, kLongHeaderSize);
    return Put(out, header, kLongHeaderSize);
}

}  // namespace klhelper
