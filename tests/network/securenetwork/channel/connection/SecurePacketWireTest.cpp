// A secure packet's wire forms as written and read without command records:
// the written bytes against golden forms and against the command records
// that the same values make, and the reading of an inner command against
// what a parsed command answers for every form, well formed or not.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecurePacketWire.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"

namespace
{

namespace cmd = klhelper::SecureNetworkCommands;
namespace securepacket = cmd::securepacket;
namespace securepacketinner = cmd::securepacketinner;
namespace wire = klencrypt::securepacketwire;
using klhelper::BCommand;
using kltest::Bytes;
using kltest::FromHex;

// InnerLength sizes the buffer before WriteInner fills it, and both are given the same payload
// length. The whole buffer is returned uncut, so a length that is too large shows up as extra zero
// bytes when a test compares it with a golden form.
Bytes WrittenInner(const wire::InnerHeader& header, const Bytes& payload)
{
    Bytes out(wire::InnerLength(header, static_cast<std::uint32_t>(payload.size())));
    wire::WriteInner(out.data(), header, payload.data(),
                     static_cast<std::uint32_t>(payload.size()));
    return out;
}

// Copies the serialized bytes into a vector, so that they can be compared directly with the
// written ones.
Bytes Serialized(const BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return Bytes(bytes.Data(), bytes.Data() + bytes.Length());
}

// The inner command as a record of the same values.
BCommand InnerRecord(const wire::InnerHeader& header, const Bytes& payload)
{
    // The parameters are added out of id order, the class first, while the golden forms list them
    // by ascending id with the class (fe) last. The comparison therefore also relies on the
    // serialized order not being the order of adding.
    BCommand inner(cmd::SecurePacketInner);
    klhelper::AddParamUInt8(inner, BCommand::kParamCommandClass, cmd::kCommandClass);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamPayloadType, header.payloadType);
    // Only the empty payload type leaves the parameter out. A command payload of zero bytes still
    // gets it, with length 0, so the parameter count is 6 in that case and 5 for the empty type.
    if (header.payloadType != cmd::PayloadEmpty)
    {
        inner.AddParam(securepacketinner::kParamPayload,
                       klhelper::ByteArrayTuple::Copy(payload.data(),
                                                      static_cast<std::uint32_t>(payload.size())));
    }
    klhelper::AddParamUInt32(inner, securepacketinner::kParamSerial, header.serial);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamDestination, header.destination);
    klhelper::AddParamUInt32(inner, securepacketinner::kParamSender, header.sender);
    return inner;
}

TEST(SecurePacketWireTest, InnerCommandsAreWrittenAsTheirRecords)
{
    struct Case
    {
        const char* name;
        wire::InnerHeader header;
        Bytes payload;
        const char* golden;
    };
    // The golden forms read as one byte of command type, one byte of parameter count, then for
    // each parameter an id byte, a four-byte little-endian length and the value. Numbers are
    // little-endian too: 0x01020304 becomes 04030201. The last case passes a payload byte, aa,
    // that must not appear in the output.
    const Case cases[] = {
        {"a command payload",
         {0x01020304, 7, 0xFFFFFFFF, cmd::PayloadBCommand},
         {0xAA, 0xBB, 0xCC},
         "0c 06"
         " 01 04000000 04030201"
         " 02 04000000 07000000"
         " 03 04000000 ffffffff"
         " 04 04000000 02000000"
         " 05 03000000 aabbcc"
         " fe 01000000 0f"},
        {"an empty command payload keeps its empty parameter",
         {1, 2, 3, cmd::PayloadBCommand},
         {},
         "0c 06 01 04000000 01000000 02 04000000 02000000 03 04000000 03000000"
         " 04 04000000 02000000 05 00000000 fe 01000000 0f"},
        {"no payload parameter for the empty payload type",
         {1, 2, 3, cmd::PayloadEmpty},
         {0xAA},
         "0c 05 01 04000000 01000000 02 04000000 02000000 03 04000000 03000000"
         " 04 04000000 03000000 fe 01000000 0f"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes written = WrittenInner(c.header, c.payload);
        // The golden form catches a change that the writer and the record make together, which
        // comparing the two with each other would miss.
        EXPECT_EQ(FromHex(c.golden), written);
        EXPECT_EQ(Serialized(InnerRecord(c.header, c.payload)), written);
    }
}

TEST(SecurePacketWireTest, TheOuterCommandLeavesRoomForTheSealedInnerOne)
{
    const Bytes sealed = {0x11, 0x22, 0x33, 0x44, 0x55};
    Bytes out(wire::OuterLength(static_cast<std::uint32_t>(sealed.size())));
    // WriteOuter writes everything around the sealed bytes and returns where they belong. For five
    // sealed bytes the command has 36: 2 for type and count, 9 for each of the two numbers, 5 + 5
    // for the inner parameter and 6 for the class.
    std::uint8_t* room =
        wire::WriteOuter(out.data(), 0x0A0B0C0D, 42, static_cast<std::uint32_t>(sealed.size()));
    // Both bounds are asserted before the copy, so that a wrong pointer ends the test instead of
    // writing outside the buffer.
    ASSERT_GE(room, out.data());
    ASSERT_LE(room + sealed.size(), out.data() + out.size());
    std::copy(sealed.begin(), sealed.end(), room);
    // The class parameter follows the sealed bytes, so the room is in the middle of the buffer and
    // filling it must not run past its stated length.
    EXPECT_EQ(FromHex("0b 04 01 04000000 0d0c0b0a 02 04000000 2a000000 03 05000000 1122334455"
                      " fe 01000000 0f"),
              out);

    BCommand record(cmd::SecurePacket, cmd::kCommandClass, nullptr);
    klhelper::AddParamUInt32(record, securepacket::kParamSender, 0x0A0B0C0D);
    klhelper::AddParamUInt32(record, securepacket::kParamConnection, 42);
    record.AddParam(securepacket::kParamInner,
                    klhelper::ByteArrayTuple::Copy(sealed.data(), sealed.size()));
    EXPECT_EQ(Serialized(record), out);
}

// What a parsed command answers for the inner command's values: nothing
// where it refuses the bytes.
std::optional<wire::Inner> ParsedAsRecord(const Bytes& bytes, Bytes& payload)
{
    BCommand command;
    try
    {
        // Deserialize reports bytes it refuses by throwing, and this is turned into an empty
        // optional, the same answer that ReadInner gives. The payload argument is then left as it
        // was.
        command.Deserialize(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    catch (const klhelper::CException&)
    {
        return std::nullopt;
    }
    wire::Inner read;
    // Only the value of each pair is taken and the found flag is dropped, so a missing parameter
    // is compared by the value that the record gives for it.
    read.header.sender = command.GetParamUInt(securepacketinner::kParamSender).second;
    read.header.destination = command.GetParamUInt(securepacketinner::kParamDestination).second;
    read.header.serial = command.GetParamUInt(securepacketinner::kParamSerial).second;
    read.header.payloadType = command.GetParamUInt(securepacketinner::kParamPayloadType).second;
    const klhelper::ByteArrayTuple parameter = command.GetParam(securepacketinner::kParamPayload);
    // The payload is copied out because the parameter is local to this function. The caller
    // compares these bytes and only the length from the returned struct.
    payload.assign(parameter.Data(), parameter.Data() + parameter.Length());
    read.payloadLength = parameter.Length();
    return read;
}

void ExpectReadAsRecord(const Bytes& bytes)
{
    Bytes recordPayload;
    const std::optional<wire::Inner> record = ParsedAsRecord(bytes, recordPayload);
    const std::optional<wire::Inner> read = wire::ReadInner(bytes.data(), bytes.size());
    // Once both sides are known to agree on whether there is a result, testing one of them is
    // enough before either is dereferenced.
    ASSERT_EQ(record.has_value(), read.has_value()) << kltest::ToHex(bytes.data(), bytes.size());
    if (!read)
    {
        return;
    }
    EXPECT_EQ(record->header.sender, read->header.sender);
    EXPECT_EQ(record->header.destination, read->header.destination);
    EXPECT_EQ(record->header.serial, read->header.serial);
    EXPECT_EQ(record->header.payloadType, read->header.payloadType);
    ASSERT_EQ(record->payloadLength, read->payloadLength);
    // The payload pointer is null exactly when the length is 0, so a reader cannot tell an absent
    // payload from an empty one by the pointer.
    EXPECT_EQ(read->payloadLength == 0, read->payload == nullptr);
    if (read->payload != nullptr)
    {
        // The payload points into the bytes that were passed in, so they must outlive the result.
        EXPECT_GE(read->payload, bytes.data()) << "read in place";
        EXPECT_EQ(recordPayload, Bytes(read->payload, read->payload + read->payloadLength));
    }
}

TEST(SecurePacketWireTest, AnInnerCommandReadsAsItsParsedRecord)
{
    struct Case
    {
        const char* name;
        const char* bytes;
    };
    // No case states its expected result, since the parsed record decides it. The value given
    // twice, 1 and then 7, must read as 7, and the over-long payload claims 255 bytes where two
    // follow.
    const Case cases[] = {
        {"as written",
         "0c 06 01 04000000 01000000 02 04000000 02000000 03 04000000 03000000"
         " 04 04000000 02000000 05 02000000 0000 fe 01000000 0f"},
        {"parameters in any order, the class missing",
         "0c 04 05 01000000 aa 03 04000000 09000000 01 04000000 05000000 04 04000000 02000000"},
        {"a value twice: the later one counts",
         "0c 03 01 04000000 01000000 02 04000000 02000000 01 04000000 07000000"},
        {"a later value of another length reads as missing",
         "0c 02 01 04000000 01000000 01 02000000 0700"},
        {"values of 2 and 8 bytes read as missing",
         "0c 02 01 02000000 0100 02 08000000 0200000000000000"},
        {"a payload twice, the later one empty", "0c 02 05 02000000 aabb 05 00000000"},
        {"unknown parameters around the values",
         "0c 03 00 01000000 ff 03 04000000 05000000 06 04000000 01000000"},
        {"no parameters at all", "0c 00"},
        {"fewer parameters counted than follow: the rest is trailing",
         "0c 01 01 04000000 01000000 02 04000000 02000000"},
        {"zero padding behind the command", "0c 01 01 04000000 01000000 0000 00"},
        {"one parameter more counted than present", "0c 02 01 04000000 01000000"},
        {"a length beyond the bytes", "0c 01 05 ff000000 aabb"},
        {"the type alone", "0c"},
        {"nothing", ""},
    };
    kltest::LogFileCapture log{klhelper::LogLevelDebug};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectReadAsRecord(FromHex(c.bytes));
    }

    // Every cut of a written command reads as the record parses it.
    const Bytes written = WrittenInner({1, 2, 3, cmd::PayloadBCommand}, {0xAA, 0xBB, 0xCC});
    // The bound is inclusive, so the cuts run from no bytes at all up to the complete command of
    // 52 bytes and stop once inside every field.
    for (std::size_t length = 0; length <= written.size(); ++length)
    {
        SCOPED_TRACE("the first " + std::to_string(length) + " bytes");
        ExpectReadAsRecord(Bytes(written.begin(), written.begin() + length));
    }
}

TEST(SecurePacketWireTest, BytesBehindAnInnerCommandAreReportedAsAParsedCommandReportsThem)
{
    kltest::LogFileCapture log{klhelper::LogLevelDebug};
    const Bytes padded = FromHex("0c 00 00 00 00");
    // This check has to come before the one with trailing bytes, because the capture spans both
    // reads and a line logged by the second would stay in it.
    ASSERT_TRUE(wire::ReadInner(padded.data(), padded.size()));
    EXPECT_FALSE(log.Contains("bytes left")) << "a few zero bytes are padding";

    // The bytes 41 and 42 are the letters A and B, which is why the dump ends in AB. The read
    // still succeeds, as trailing bytes are reported and not refused.
    const Bytes trailing = FromHex("0c 00 41 42");
    ASSERT_TRUE(wire::ReadInner(trailing.data(), trailing.size()));
    EXPECT_TRUE(log.Contains("BCommand::Deserialize: Not all bytes left are NULL. Dump: AB"));
}

}  // namespace
