#include "network/keepalive/channel/BuddyRecordAssembler.h"

#include <zlib.h>

#include <algorithm>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcFrame.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/legacy/CEncryption.h"
#include "network/keepalive/channel/KeepAliveChannelRecords.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint32_t kRsaBlock = 128;
constexpr std::uint32_t kChecksumBytes = 4;
constexpr std::size_t kRecordDumpLimit = 1024;

std::optional<klhelper::BCommand> Parse(const std::vector<std::uint8_t>& bytes, std::wstring& error)
{
    try
    {
        klhelper::BCommand record;
        record.Deserialize(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        return record;
    }
    catch (const std::exception& exception)
    {
        error = klhelper::Utf8ToWString(exception.what());
    }
    return std::nullopt;
}
}  // namespace

BuddyRecordAssembler::BuddyRecordAssembler(std::uint64_t objectNumber)
    : m_objectNumber(objectNumber), m_pendingLimit(klhelper::IpcFrame::kMaxPayloadLength)
{
}

std::optional<klhelper::BCommand> BuddyRecordAssembler::Add(
    const klhelper::CCommand& packet, const klhelper::ByteArrayTuple& sessionKey)
{
    std::vector<std::uint8_t> bytes = BuddyPayload(packet);
    const auto receivedLength = static_cast<std::uint32_t>(bytes.size());
    BuddyForm form = BuddyForm::Plain;
    if (packet.GetCommandType() == klhelper::CMD_BUDDY_ENCRYPTED)
    {
        form = receivedLength % kRsaBlock == 0 ? BuddyForm::Rsa : BuddyForm::Aes;
        if (!Decrypt(bytes, sessionKey))
        {
            return std::nullopt;
        }
    }
    const std::uint32_t limit = LargestBuddyPiece(form);
    return m_pending.empty() ? Single(bytes, receivedLength, limit)
                             : Join(bytes, receivedLength, limit);
}

bool BuddyRecordAssembler::Decrypt(std::vector<std::uint8_t>& bytes,
                                   const klhelper::ByteArrayTuple& sessionKey)
{
    const auto failed = [this]
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): decrypt "
                      L"CMD_BUDDY_ENCRYPTED failed!") %
                m_objectNumber,
            klhelper::LogLevelCritical);
        return false;
    };
    if (bytes.size() % kRsaBlock == 0)
    {
        // An empty piece is a multiple of 128 too; there is nothing to decrypt.
        auto plainLength = static_cast<std::uint32_t>(bytes.size());
        if (bytes.empty() || !klhelper::CEncryption::RSADecrypt(bytes.data(), plainLength))
        {
            return failed();
        }
        bytes.resize(std::min<std::size_t>(plainLength, bytes.size()));
        return true;
    }
    if (sessionKey.Empty())
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): "
                      L"s_BuddySessionKey is NULL") %
                m_objectNumber,
            klhelper::LogLevelCritical);
        return false;
    }
    // The ciphertext behind the checksum must be whole AES blocks; anything
    // else was not made by an AES encryption and cannot be decrypted.
    if (bytes.size() < kChecksumBytes ||
        !klhelper::DecryptAESCBC(bytes.data() + kChecksumBytes, bytes.size() - kChecksumBytes,
                                 sessionKey))
    {
        return failed();
    }
    const std::uint32_t expected = klhelper::ReadLE32(bytes.data());
    bytes.erase(bytes.begin(), bytes.begin() + kChecksumBytes);
    const auto checksum =
        static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
    if (checksum != expected)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): decrypt "
                      L"checksum error, dataChecksum = %2%, checksum = %3%") %
                m_objectNumber % checksum % expected,
            klhelper::LogLevelCritical);
        return false;
    }
    return true;
}

std::optional<klhelper::BCommand> BuddyRecordAssembler::Join(std::vector<std::uint8_t>& bytes,
                                                             std::uint32_t receivedLength,
                                                             std::uint32_t limit)
{
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): Deserialize "
                  L"BCommand split into several CCommands") %
            m_objectNumber,
        klhelper::LogLevelInfo);
    if (m_pending.size() + bytes.size() > m_pendingLimit)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): split "
                      L"command of more than %2% bytes. Discarding command") %
                m_objectNumber % m_pendingLimit,
            klhelper::LogLevelCritical);
        m_pending.clear();
        m_pending.shrink_to_fit();
        return std::nullopt;
    }
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    std::wstring error;
    auto record = Parse(m_pending, error);
    if (record)
    {
        m_pending.clear();
        m_pending.shrink_to_fit();
        return record;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): "
                  L"bcmd.Deserialize1():  %2%") %
            m_objectNumber % error,
        klhelper::LogLevelError);
    if (receivedLength < limit)
    {
        m_pending.clear();
        m_pending.shrink_to_fit();
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): "
                      L"Deserialize failed and orginalDatalen < maxPacketLengthPerCCommand. "
                      L"Discarding command") %
                m_objectNumber,
            klhelper::LogLevelCritical);
    }
    return std::nullopt;
}

std::optional<klhelper::BCommand> BuddyRecordAssembler::Single(std::vector<std::uint8_t>& bytes,
                                                               std::uint32_t receivedLength,
                                                               std::uint32_t limit)
{
    std::wstring error;
    auto record = Parse(bytes, error);
    if (record)
    {
        return record;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy() "
                  L"bcmd.Deserialize2(): %2%") %
            m_objectNumber % error,
        klhelper::LogLevelError);
    if (receivedLength >= limit)
    {
        m_pending = std::move(bytes);
        return std::nullopt;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy() "
                  L"bcmd.Deserialize2(): Discarding command! First 1024 Bytes:\r\n%2%") %
            m_objectNumber %
            klhelper::HexDump(bytes.data(), std::min(bytes.size(), kRecordDumpLimit)),
        klhelper::LogLevelError);
    return std::nullopt;
}

}  // namespace klnetwork
