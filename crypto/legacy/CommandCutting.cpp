#include "crypto/legacy/CommandCutting.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/legacy/CEncryption.h"

namespace klhelper
{
namespace
{

constexpr std::uint8_t kRecordTypeCarryingSessionKey = 4;
constexpr std::uint8_t kParamSessionKey = 43;
constexpr std::int32_t kModePlain = 0;
constexpr std::int32_t kModeAesElseRsa = 1;
constexpr std::int32_t kModeRsa = 3;

constexpr std::uint32_t kSessionKeySize = 16;
constexpr std::uint32_t kHeaderBlockSize = sizeof(CommandHeaderBlock);
constexpr std::uint32_t kPlainPieceSize = CCommand::kMaxPayloadLength - kHeaderBlockSize;
// A multiple of the 128-byte RSA block, so that each piece decrypts alone.
constexpr std::uint32_t kRsaPieceSize = 32640;
constexpr std::uint32_t kAesPieceSize = 31744;
constexpr std::uint32_t kPieceChecksumSize = 4;

static_assert(kPlainPieceSize == 32744, "plain pieces fill the frame limit");
static_assert(kHeaderBlockSize + kPieceChecksumSize + kAesPieceSize <= CCommand::kMaxPayloadLength,
              "AES pieces fit the frame limit");

std::uint16_t EncryptedTypeOf(std::uint16_t packetType)
{
    return packetType == CMD_BUDDY ? std::uint16_t{CMD_BUDDY_ENCRYPTED} : packetType;
}

void CutIntoPieces(const std::uint8_t* data, std::uint32_t length, std::uint32_t pieceSize,
                   const CommandHeaderBlock& headerBlock, std::uint16_t type,
                   std::vector<CCommand>& packets)
{
    const std::uint32_t count = (length + pieceSize - 1) / pieceSize;
    packets.reserve(count);
    for (std::uint32_t offset = 0; offset < length; offset += pieceSize)
    {
        const std::uint32_t size = std::min(pieceSize, length - offset);
        CCommand packet(type);
        packet.AllocateData(kHeaderBlockSize + size);
        std::memcpy(packet.GetData(), headerBlock.data(), kHeaderBlockSize);
        std::memcpy(packet.GetData() + kHeaderBlockSize, data + offset, size);
        packet.SetPieceFlags(count == 1 ? CCommand::kPieceWhole : 0);
        packets.push_back(std::move(packet));
    }
    if (count > 1)
    {
        packets.front().SetPieceFlags(CCommand::kPieceFirst);
        packets.back().SetPieceFlags(CCommand::kPieceLast);
    }
}

// The record's bytes RSA-encrypted for the partner, or empty on failure.
std::vector<std::uint8_t> EncryptForPartner(const CEncryption& rsa, const ByteArrayTuple& wire)
{
    const std::uint64_t capacity = std::uint64_t{3} * wire.length / 2 + 128;
    if (capacity > UINT32_MAX)
    {
        return {};
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity));
    std::memcpy(buffer.data(), wire.Data(), wire.length);
    std::uint32_t length = wire.length;
    if (!rsa.RSAEncrypt(buffer.data(), length, static_cast<std::uint32_t>(capacity)))
    {
        return {};
    }
    buffer.resize(length);
    return buffer;
}

std::vector<CCommand> Refuse(const wchar_t* reason, const BCommand& command)
{
    Log(LogFormat(L"BCommandToCCommands(): %1%, command %2% not sent") % reason %
            command.ToString(),
        LogLevelError);
    return {};
}

}  // namespace

bool WriteChunksEncrypted(std::vector<CCommand>& packets, const std::uint8_t* data,
                          std::uint32_t length, const ByteArrayTuple& sessionKey,
                          const CommandHeaderBlock& headerBlock, std::uint16_t packetType)
{
    const std::size_t originalCount = packets.size();
    packets.reserve(originalCount + (length + kAesPieceSize - 1) / kAesPieceSize);
    for (std::uint32_t offset = 0; offset < length; offset += kAesPieceSize)
    {
        const std::uint32_t size = std::min(kAesPieceSize, length - offset);
        const auto padded = static_cast<std::uint32_t>(GetAESCBCPaddedLength(size));
        CCommand packet(packetType);
        packet.AllocateData(kHeaderBlockSize + kPieceChecksumSize + padded);
        std::uint8_t* payload = packet.GetData();
        std::uint8_t* plaintext = payload + kHeaderBlockSize + kPieceChecksumSize;
        std::memcpy(payload, headerBlock.data(), kHeaderBlockSize);
        std::memcpy(plaintext, data + offset, size);
        std::memset(plaintext + size, 0, padded - size);
        const auto checksum = static_cast<std::uint32_t>(crc32(0L, plaintext, padded));
        WriteLE32(payload + kHeaderBlockSize, checksum);
        if (!EncryptAESCBC(plaintext, padded, sessionKey))
        {
            Log(LogFormat(L"WriteChunksEncrypted(): AES encryption with a %1%-byte key failed") %
                    sessionKey.length,
                LogLevelError);
            packets.resize(originalCount);
            return false;
        }
        packets.push_back(std::move(packet));
    }
    return true;
}

std::vector<CCommand> BCommandToCCommands(const BCommand& command,
                                          const CommandHeaderBlock& headerBlock,
                                          const std::shared_ptr<CEncryption>& rsa,
                                          const ByteArrayTuple& sessionKey,
                                          std::uint16_t packetType)
{
    const bool haveSessionKey = !sessionKey.Empty();
    if (haveSessionKey && (sessionKey.Data() == nullptr || sessionKey.length < kSessionKeySize))
    {
        return Refuse(L"the session key is shorter than 16 bytes", command);
    }
    const bool carriesSessionKey =
        haveSessionKey && command.GetCommandType() == kRecordTypeCarryingSessionKey;

    ByteArrayTuple wire;
    try
    {
        if (carriesSessionKey)
        {
            BCommand withKey(command);
            withKey.AddParam(kParamSessionKey, sessionKey.Data(), kSessionKeySize);
            wire = withKey.Serialize();
        }
        else
        {
            wire = command.Serialize();
        }
    }
    catch (const std::exception& exception)
    {
        LogException(L"BCommandToCCommands(): serialising failed", exception);
        return {};
    }

    const std::int32_t mode = command.GetParamInt(klhelper::ipclink::ParamEncryptionMode).second;
    const std::uint16_t encryptedType = EncryptedTypeOf(packetType);
    std::vector<CCommand> packets;

    if (haveSessionKey && mode != kModePlain && mode != kModeRsa)
    {
        if (!WriteChunksEncrypted(packets, wire.Data(), wire.length, sessionKey, headerBlock,
                                  encryptedType))
        {
            return {};
        }
        return packets;
    }

    if ((mode == kModeAesElseRsa || mode == kModeRsa) && rsa)
    {
        const std::vector<std::uint8_t> ciphertext = EncryptForPartner(*rsa, wire);
        if (ciphertext.empty())
        {
            // Sending the record in clear instead would defeat the encryption
            // its sender asked for.
            return Refuse(L"RSA encryption failed", command);
        }
        CutIntoPieces(ciphertext.data(), static_cast<std::uint32_t>(ciphertext.size()),
                      kRsaPieceSize, headerBlock, encryptedType, packets);
        return packets;
    }

    if (carriesSessionKey)
    {
        return Refuse(L"the record carries the session key but is not encrypted", command);
    }
    CutIntoPieces(wire.Data(), wire.length, kPlainPieceSize, headerBlock, packetType, packets);
    return packets;
}

}  // namespace klhelper
