/*
 * Checks how a record is cut into packets, unencrypted or encrypted with AES or RSA, by joining
 * the packets again and comparing them with the serialized record. Parameter 249 of the record,
 * together with the RSA object and session key handed in, decides the form. Every packet starts
 * with the caller's header block. Plain and RSA packets are fragments that must be joined before
 * they are read, while each AES packet can be decrypted by itself. The helpers build records of an
 * exact size and undo the cutting, and the RSA tests decrypt with this process's own static
 * private key.
 */
#include "crypto/legacy/CommandCutting.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/legacy/CEncryption.h"

namespace klhelper
{
namespace
{

using Bytes = std::vector<std::uint8_t>;

// Size of the header block that precedes the data of each piece. A full plain piece therefore
// carries 32,768 - 24 = 32,744 bytes of the record.
constexpr std::uint32_t kBlock = 24;
constexpr std::uint32_t kRecordOverhead = 2 + 5;  // type, count, one parameter head

// Fills the block with 0xC0, 0xC1 and so on, so that a shifted or incomplete copy in a packet is
// noticed.
CommandHeaderBlock HeaderBlock()
{
    CommandHeaderBlock block;
    for (std::size_t i = 0; i < block.size(); ++i)
    {
        block[i] = static_cast<std::uint8_t>(0xC0 + i);
    }
    return block;
}

// A record of `serializedSize` bytes: parameter 1 filled with a pattern, and
// parameter 249 when a mode is given.
BCommand Record(std::uint8_t type, std::uint32_t serializedSize, int mode = -1)
{
    BCommand command(type);
    // The size must be at least the overhead, 7 bytes, or 16 with a mode, because the subtraction
    // is unsigned and would wrap. For 100 bytes with a mode, parameter 1 gets 100 - 7 - 9 = 84
    // bytes.
    std::uint32_t payload = serializedSize - kRecordOverhead;
    if (mode >= 0)
    {
        std::uint8_t value[4];
        WriteLE32(value, static_cast<std::uint32_t>(mode));
        command.AddParam(249, value, 4);
        payload -= 5 + 4;
    }
    Bytes bytes(payload);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    }
    command.AddParam(1, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // The expected packet lengths in the tests all rest on this size, so a wrong overhead constant
    // is reported here first.
    EXPECT_EQ(command.GetSerializedSize(), serializedSize);
    return command;
}

Bytes WireOf(const BCommand& command)
{
    const ByteArrayTuple wire = command.Serialize();
    return Bytes(wire.Data(), wire.Data() + wire.length);
}

// Flag 1 marks the first piece, 2 the last, 3 a piece that is both, and 0 one in the middle.
std::vector<int> PieceFlagsOf(const std::vector<CCommand>& packets)
{
    std::vector<int> flags;
    for (const CCommand& packet : packets)
    {
        flags.push_back(packet.GetPieceFlags());
    }
    return flags;
}

std::vector<std::uint32_t> LengthsOf(const std::vector<CCommand>& packets)
{
    std::vector<std::uint32_t> lengths;
    for (const CCommand& packet : packets)
    {
        lengths.push_back(packet.GetLength());
    }
    return lengths;
}

// The pieces' data after the header block, joined; every block must be the
// caller's.
Bytes JoinPieces(const std::vector<CCommand>& packets, std::uint16_t type)
{
    const CommandHeaderBlock block = HeaderBlock();
    Bytes joined;
    for (const CCommand& packet : packets)
    {
        EXPECT_EQ(packet.GetCommandType(), type);
        EXPECT_LE(packet.GetLength(), CCommand::kMaxPayloadLength);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), packet.GetData()));
        // Drops the header block of each piece and keeps the order of the list; the joined bytes
        // equal the record only if no piece overlaps another or leaves a gap.
        joined.insert(joined.end(), packet.GetData() + kBlock,
                      packet.GetData() + packet.GetLength());
    }
    return joined;
}

// Decrypts each AES piece and checks its CRC-32 (zlib's) over the padded
// plaintext; the reader of encrypted contact-list commands must take each
// piece after its header block as it is and give the same plaintext.
Bytes JoinAesPieces(const std::vector<CCommand>& packets, std::uint16_t type,
                    const ByteArrayTuple& key)
{
    const CommandHeaderBlock block = HeaderBlock();
    Bytes joined;
    for (std::size_t i = 0; i < packets.size(); ++i)
    {
        SCOPED_TRACE("piece " + std::to_string(i));
        const CCommand& packet = packets[i];
        Bytes piece(packet.GetData(), packet.GetData() + packet.GetLength());
        EXPECT_EQ(packet.GetCommandType(), type);
        // Each AES piece is marked first and last at once, as it has its own checksum and can be
        // read without the others.
        EXPECT_EQ(packet.GetPieceFlags(), 3);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), piece.begin()));
        // This copy must be taken before the decryption below, which works in place on piece; the
        // reader needs the bytes still encrypted.
        Bytes forReader(piece.begin() + kBlock, piece.end());

        // After the 24-byte header block come 4 checksum bytes and then the ciphertext, which is
        // why AES lengths in the tests are written as 28 plus the data.
        const std::uint32_t stored = ReadLE32(piece.data() + kBlock);
        std::uint8_t* ciphertext = piece.data() + kBlock + 4;
        const std::size_t length = piece.size() - kBlock - 4;
        EXPECT_TRUE(DecryptAESCBC(ciphertext, length, key));
        EXPECT_EQ(crc32(0L, ciphertext, static_cast<uInt>(length)), stored);
        joined.insert(joined.end(), ciphertext, ciphertext + length);

        std::uint8_t* data = forReader.data();
        std::uint32_t readLength = static_cast<std::uint32_t>(forReader.size());
        // A CEncryption without keys will do, since this path uses only the session key. On return
        // the pointer is past the checksum and the length covers the padded plaintext.
        EXPECT_TRUE(CEncryption().DeCryptBCommand(data, readLength, key));
        EXPECT_EQ(Bytes(data, data + readLength), Bytes(ciphertext, ciphertext + length));
    }
    return joined;
}

class CommandCuttingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CEncryption::GeneratePrivateKeys(); }

    // A partner holding this machine's own public key, so that RSADecrypt
    // here undoes what it encrypts.
    static std::shared_ptr<CEncryption> LoopbackRsa()
    {
        auto rsa = std::make_shared<CEncryption>();
        std::uint8_t blob[148];
        std::uint32_t length = sizeof blob;
        EXPECT_TRUE(CEncryption::GetPublicKeyBlob(0, blob, length));
        EXPECT_TRUE(rsa->SetPartnerPublicKey(blob, length));
        return rsa;
    }

    // Takes its argument by value because RSADecrypt works in place. It needs all the blocks
    // together, so RSA pieces are joined first.
    static Bytes RsaDecrypt(Bytes ciphertext)
    {
        std::uint32_t length = static_cast<std::uint32_t>(ciphertext.size());
        EXPECT_TRUE(CEncryption::RSADecrypt(ciphertext.data(), length));
        ciphertext.resize(length);
        return ciphertext;
    }

    // googletest builds a new fixture object for each test, so every test gets its own session
    // key.
    const ByteArrayTuple m_key = CreateAESCBCKey();
};

TEST_F(CommandCuttingTest, LargeRecordReassemblesInEveryMode)
{
    const std::uint32_t size = 100 * 1024;

    {
        SCOPED_TRACE("plain");
        const BCommand record = Record(10, size);
        const auto packets = BCommandToCCommands(record, HeaderBlock(), nullptr, {}, 46);
        ASSERT_EQ(packets.size(), 4u);  // ceil(102400 / 32744)
        EXPECT_EQ(PieceFlagsOf(packets), (std::vector<int>{1, 0, 0, 2}));
        // Three full pieces carry 98,232 bytes and the last one the remaining 4,168, plus its
        // header block.
        EXPECT_EQ(LengthsOf(packets),
                  (std::vector<std::uint32_t>{32768, 32768, 32768, kBlock + 102400 - 3 * 32744}));
        EXPECT_EQ(JoinPieces(packets, 46), WireOf(record));
    }
    {
        SCOPED_TRACE("AES");
        const BCommand record = Record(10, size, 1);
        const auto packets = BCommandToCCommands(record, HeaderBlock(), LoopbackRsa(), m_key, 46);
        ASSERT_EQ(packets.size(), 4u);  // ceil(102400 / 31744)
        // An AES piece carries at most 31,744 bytes, or 1,984 cipher blocks. Three of them take
        // 95,232 of the 102,400 bytes and leave 7,168.
        EXPECT_EQ(LengthsOf(packets),
                  (std::vector<std::uint32_t>{28 + 31744, 28 + 31744, 28 + 31744, 28 + 7168}));
        Bytes plaintext = JoinAesPieces(packets, 49, m_key);
        ASSERT_EQ(plaintext.size(), size);  // 7,168 is whole blocks: no padding
        BCommand parsed;
        parsed.Deserialize(plaintext.data(), static_cast<std::int32_t>(plaintext.size()));
        EXPECT_EQ(WireOf(parsed), WireOf(record));
    }
    {
        SCOPED_TRACE("RSA");
        const BCommand record = Record(10, size, 3);
        const auto packets = BCommandToCCommands(record, HeaderBlock(), LoopbackRsa(), m_key, 46);
        ASSERT_GE(packets.size(), 2u);
        std::vector<int> expectedFlags(packets.size(), 0);
        expectedFlags.front() = 1;
        expectedFlags.back() = 2;
        EXPECT_EQ(PieceFlagsOf(packets), expectedFlags);
        for (std::size_t i = 0; i + 1 < packets.size(); ++i)
        {
            // 32,640 is 255 * 128, the most whole RSA blocks that fit in 32,744 bytes, so no block
            // is split between two pieces.
            EXPECT_EQ(packets[i].GetLength(), kBlock + 32640u) << "piece " << i;
        }
        const Bytes ciphertext = JoinPieces(packets, 49);
        EXPECT_EQ(ciphertext.size() % 128, 0u);
        EXPECT_EQ(RsaDecrypt(ciphertext), WireOf(record));
    }
}

TEST_F(CommandCuttingTest, PlainPieceBoundaries)
{
    struct Case
    {
        std::uint32_t size;
        std::vector<int> flags;
        std::vector<std::uint32_t> lengths;
    };
    // One byte over 32,744 starts a second piece with 1 byte of data. An exact multiple ends with
    // a full piece and no empty one after it.
    const Case cases[] = {
        {2 + 5 + 1, {3}, {kBlock + 8}},
        {32744, {3}, {32768}},
        {32745, {1, 2}, {32768, kBlock + 1}},
        {2 * 32744, {1, 2}, {32768, 32768}},
        {2 * 32744 + 1, {1, 0, 2}, {32768, 32768, kBlock + 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        const BCommand record = Record(10, c.size);
        const auto packets = BCommandToCCommands(record, HeaderBlock(), nullptr, {}, 60);
        EXPECT_EQ(PieceFlagsOf(packets), c.flags);
        EXPECT_EQ(LengthsOf(packets), c.lengths);
        EXPECT_EQ(JoinPieces(packets, 60), WireOf(record));
    }
}

TEST_F(CommandCuttingTest, AesPieceSizes)
{
    // 100 bytes are padded to 112, the next multiple of 16. At 31,745 the one byte left over
    // becomes a second piece with a full 16-byte block.
    const std::pair<std::uint32_t, std::vector<std::uint32_t>> cases[] = {
        {100, {28 + 112}},
        {31744, {28 + 31744}},
        {31745, {28 + 31744, 28 + 16}},
    };
    for (const auto& [size, lengths] : cases)
    {
        SCOPED_TRACE(size);
        const BCommand record = Record(10, size, 2);
        const auto packets = BCommandToCCommands(record, HeaderBlock(), nullptr, m_key, 52);
        EXPECT_EQ(LengthsOf(packets), lengths);
        Bytes plaintext = JoinAesPieces(packets, 52, m_key);  // no CMD_BUDDY: same type
        const Bytes wire = WireOf(record);
        ASSERT_GE(plaintext.size(), wire.size());
        EXPECT_TRUE(std::equal(wire.begin(), wire.end(), plaintext.begin()));
        // The padding is zeros and its length is not stored, so a reader gets up to 15 extra zero
        // bytes after the record.
        EXPECT_TRUE(std::all_of(plaintext.begin() + wire.size(), plaintext.end(),
                                [](std::uint8_t byte) { return byte == 0; }));
    }
}

enum class Form
{
    Plain,
    Aes,
    Rsa,
    Refused
};

// Recognizes the form from the first packet. It works only for calls that pass type 46, which
// stays 46 in clear and becomes 49 when encrypted.
Form FormOf(const std::vector<CCommand>& packets)
{
    if (packets.empty())
    {
        return Form::Refused;
    }
    if (packets.front().GetCommandType() == 46)
    {
        return Form::Plain;
    }
    // RSA data is a multiple of 128, while AES data is 4 + 16k and can't be. A 1,000-byte record
    // gives 9 * 128 = 1,152 bytes with RSA and 4 + 1,008 = 1,012 with AES.
    return (packets.front().GetLength() - kBlock) % 128 == 0 ? Form::Rsa : Form::Aes;
}

TEST_F(CommandCuttingTest, ModeChoosesTheEncryption)
{
    struct Case
    {
        int mode;  // -1: no parameter 249
        bool rsa;
        bool aes;
        Form form;
    };
    // Mode 1 prefers AES, then RSA, then plain. Mode 2 takes AES or plain and ignores an RSA
    // object. Mode 3 takes RSA or plain and ignores a session key. Mode 0 or no parameter is plain
    // whatever is available, and the unlisted mode 7 still uses AES when there is a key.
    const Case cases[] = {
        {-1, true, true, Form::Plain},  {0, true, true, Form::Plain},
        {1, true, true, Form::Aes},     {1, true, false, Form::Rsa},
        {1, false, false, Form::Plain}, {2, false, false, Form::Plain},
        {2, true, false, Form::Plain},  {2, false, true, Form::Aes},
        {3, true, true, Form::Rsa},     {3, false, true, Form::Plain},
        {7, false, true, Form::Aes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.rsa ? " rsa" : "") +
                     (c.aes ? " aes" : ""));
        const BCommand record = Record(10, 1000, c.mode);
        const auto packets =
            BCommandToCCommands(record, HeaderBlock(), c.rsa ? LoopbackRsa() : nullptr,
                                c.aes ? m_key : ByteArrayTuple(), 46);
        ASSERT_EQ(FormOf(packets), c.form);
        ASSERT_EQ(packets.size(), 1u);
        Bytes wire;
        switch (c.form)
        {
            case Form::Plain:
                wire = JoinPieces(packets, 46);
                break;
            case Form::Rsa:
                wire = RsaDecrypt(JoinPieces(packets, 49));
                break;
            default:
                wire = JoinAesPieces(packets, 49, m_key);
                // Removes the 8 zero bytes that padded 1,000 to 1,008.
                wire.resize(1000);
                break;
        }
        EXPECT_EQ(wire, WireOf(record));
    }
}

// A type-4 record is sent with the session key added as parameter 43. Where the usual rules would
// end in plain packets, the result must be an empty list instead.
TEST_F(CommandCuttingTest, SessionKeyRecordsNeverLeaveInClear)
{
    struct Case
    {
        const char* name;
        int mode;
        bool rsa;
        Form form;
    };
    const Case cases[] = {
        {"AES pieces carry the key", 1, true, Form::Aes},
        {"RSA carries the key encrypted", 3, true, Form::Rsa},
        {"plain mode would send the key in clear", 0, true, Form::Refused},
        {"no parameter 249 would send the key in clear", -1, false, Form::Refused},
        {"RSA mode without an RSA object would send it in clear", 3, false, Form::Refused},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BCommand record = Record(4, 500, c.mode);
        const auto packets =
            BCommandToCCommands(record, HeaderBlock(), c.rsa ? LoopbackRsa() : nullptr, m_key, 46);
        ASSERT_EQ(FormOf(packets), c.form);
        EXPECT_FALSE(record.HasParam(43));  // the caller's record is not changed
        if (c.form == Form::Refused)
        {
            continue;
        }
        Bytes wire = c.form == Form::Rsa ? RsaDecrypt(JoinPieces(packets, 49))
                                         : JoinAesPieces(packets, 49, m_key);
        BCommand parsed;
        // On the AES path the padding is passed along too, so parsing must find both parameters in
        // spite of trailing zeros.
        parsed.Deserialize(wire.data(), static_cast<std::int32_t>(wire.size()));
        EXPECT_TRUE(parsed.GetParam(43).ContentEquals(m_key));
        EXPECT_TRUE(parsed.GetParam(1).ContentEquals(record.GetParam(1)));
    }

    // Without a session key a type-4 record is an ordinary one.
    const auto plain = BCommandToCCommands(Record(4, 500), HeaderBlock(), nullptr, {}, 46);
    // With no key to add, nothing secret is in the record, so mode-less type 4 goes out in clear
    // and unchanged.
    ASSERT_EQ(FormOf(plain), Form::Plain);
    EXPECT_EQ(JoinPieces(plain, 46), WireOf(Record(4, 500)));
}

TEST_F(CommandCuttingTest, FailedEncryptionSendsNothing)
{
    // An RSA object without a partner key cannot encrypt.
    const auto unusableRsa = std::make_shared<CEncryption>();
    // Without a session key both modes choose RSA. Once a form is chosen, its failure gives an
    // empty list and no fallback to plain packets.
    for (const int mode : {1, 3})
    {
        SCOPED_TRACE(mode);
        EXPECT_TRUE(
            BCommandToCCommands(Record(10, 300, mode), HeaderBlock(), unusableRsa, {}, 46).empty());
    }
    // A key of 15 bytes is not empty, so AES is chosen, and then the encryption itself fails.
    const ByteArrayTuple shortKey = ByteArrayTuple::Copy(m_key.Data(), 15);
    EXPECT_TRUE(
        BCommandToCCommands(Record(10, 300, 1), HeaderBlock(), nullptr, shortKey, 46).empty());
}

TEST_F(CommandCuttingTest, WriteChunksEncryptedAppendsOrLeavesTheListAsItWas)
{
    std::vector<CCommand> packets(1, CCommand(16));
    const Bytes data(40000, 0x5C);
    ASSERT_TRUE(WriteChunksEncrypted(packets, data.data(), static_cast<std::uint32_t>(data.size()),
                                     m_key, HeaderBlock(), 49));
    // The packet that was there stays first. 40,000 bytes make two pieces, 31,744 and 8,256 bytes,
    // so the list grows from 1 to 3.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].GetCommandType(), 16);
    const std::vector<CCommand> pieces(packets.begin() + 1, packets.end());
    Bytes plaintext = JoinAesPieces(pieces, 49, m_key);
    plaintext.resize(data.size());
    EXPECT_EQ(plaintext, data);

    const ByteArrayTuple shortKey = ByteArrayTuple::Copy(m_key.Data(), 8);
    EXPECT_FALSE(WriteChunksEncrypted(packets, data.data(), static_cast<std::uint32_t>(data.size()),
                                      shortKey, HeaderBlock(), 49));
    // A failure must not leave some pieces behind: the list still has the three packets from
    // before the call.
    EXPECT_EQ(packets.size(), 3u);
}

}  // namespace
}  // namespace klhelper
