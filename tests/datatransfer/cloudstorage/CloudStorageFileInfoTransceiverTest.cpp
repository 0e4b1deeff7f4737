#include "datatransfer/cloudstorage/CloudStorageFileInfoTransceiver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"

namespace kldatatransceiver
{
namespace CloudStorage
{
namespace
{
using klhelper::ParticipantIdentifier;
using Bytes = std::string;

// The command wire form written out here from its layout: the type, the
// parameter count, then per parameter in ascending number the number, a
// 32-bit little-endian length and the bytes.
Bytes U32(std::uint32_t value)
{
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
    {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return bytes;
}
Bytes U64(std::uint64_t value)
{
    return U32(static_cast<std::uint32_t>(value)) + U32(static_cast<std::uint32_t>(value >> 32));
}
Bytes Utf16(const std::string& ascii)
{
    Bytes bytes;
    for (const char c : ascii)
    {
        bytes += c;
        bytes += '\0';
    }
    return bytes + Bytes(2, '\0');
}
Bytes Wire(std::uint8_t type, const std::map<std::uint8_t, Bytes>& parameters)
{
    Bytes bytes{static_cast<char>(type), static_cast<char>(parameters.size())};
    for (const auto& [number, value] : parameters)
    {
        bytes += static_cast<char>(number);
        bytes += U32(static_cast<std::uint32_t>(value.size())) + value;
    }
    return bytes;
}
Bytes Serialized(const klhelper::BCommand& command)
{
    const auto tuple = command.Serialize();
    return Bytes(reinterpret_cast<const char*>(tuple.Data()), tuple.length);
}

const ParticipantIdentifier kOwner(0x0102, 0x0304);

CloudStorageFileInfoList TwoFiles()
{
    return {std::make_shared<CloudStorageFileInfo>(L"a.pdf", 5, L"https://h/a", kOwner),
            std::make_shared<CloudStorageFileInfo>(L"b", 0x0100000002ULL, L"u", kOwner)};
}

Bytes FileList()
{
    const Bytes first =
        Wire(89, {{1, Utf16("a.pdf")}, {2, U64(5)}, {3, Utf16("https://h/a")}, {254, "\x04"}});
    const Bytes second =
        Wire(89, {{1, Utf16("b")}, {2, U64(0x0100000002ULL)}, {3, Utf16("u")}, {254, "\x04"}});
    return U32(static_cast<std::uint32_t>(first.size())) + first +
           U32(static_cast<std::uint32_t>(second.size())) + second;
}

TEST(CloudStorageFileInfoTransceiverTest, TheListCommandsAreByteExactForAllAndForOneParticipant)
{
    EXPECT_EQ(Serialized(CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(TwoFiles())),
              Wire(88, {{1, FileList()}, {245, U32(2)}, {254, "\x04"}}));
    const ParticipantIdentifier addressed(7, 9);
    EXPECT_EQ(Serialized(
                  CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(TwoFiles(), addressed)),
              Wire(88, {{1, FileList()},
                        {245, U32(1)},
                        {247, U64(static_cast<std::uint64_t>(addressed.ToInt64()))},
                        {254, "\x04"}}));
    // An empty list has no parameter 1.
    EXPECT_EQ(Serialized(CloudStorageFileInfoTransceiver::BuildFileInfoListCommand({})),
              Wire(88, {{245, U32(2)}, {254, "\x04"}}));
}

TEST(CloudStorageFileInfoTransceiverTest, AReceivedListReachesTheReceiverWithItsSender)
{
    const ParticipantIdentifier sender(44, 2);
    std::vector<std::pair<CloudFileInfoList, ParticipantIdentifier>> received;
    CloudStorageFileInfoTransceiver transceiver(
        [&received](const CloudFileInfoList& list, const ParticipantIdentifier& from)
        { received.emplace_back(list, from); });
    EXPECT_FALSE(transceiver.IsConnected());

    auto command = CloudStorageFileInfoTransceiver::BuildFileInfoListCommand(TwoFiles());
    command.SetParticipantIdentifier(sender);
    transceiver.ProcessCommand(command);
    klhelper::BCommand other(87, 4, nullptr);
    transceiver.ProcessCommand(other);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].second, sender);
    const CloudFileInfoList& list = received[0].first;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].fileName, L"a.pdf");
    EXPECT_EQ(list[0].size, 5u);
    EXPECT_EQ(list[0].downloadUrl, L"https://h/a");
    EXPECT_EQ(list[0].provider, L"");
    EXPECT_EQ(list[0].owner, sender);
    EXPECT_EQ(list[1].size, 0x0100000002ULL);

    // Equal to the record made from it; a byte more is another file.
    CloudStorageFileInfo record(list[0].fileName, list[0].size, list[0].downloadUrl, sender);
    EXPECT_TRUE(CloudFileInfoMatches(record, list[0]));
    CloudFileInfo larger = list[0];
    larger.size += 1;
    EXPECT_FALSE(CloudFileInfoMatches(record, larger));
    CloudFileInfo foreign = list[0];
    foreign.owner = kOwner;
    EXPECT_FALSE(CloudFileInfoMatches(record, foreign));
}

TEST(CloudStorageFileInfoTransceiverTest, MalformedElementsGiveEmptyRecordsInTheirPlace)
{
    const ParticipantIdentifier sender(1, 1);
    const Bytes notAFile = Wire(90, {{1, Utf16("x")}});
    const Bytes withoutFields = Wire(89, {{254, "\x04"}});
    const Bytes garbage = "\x59\x05\x01";
    const Bytes list = U32(static_cast<std::uint32_t>(notAFile.size())) + notAFile +
                       U32(static_cast<std::uint32_t>(withoutFields.size())) + withoutFields +
                       U32(static_cast<std::uint32_t>(garbage.size())) + garbage;
    klhelper::BCommand command(88, 4, nullptr);
    command.AddParam(1, list.data(), static_cast<std::int32_t>(list.size()));
    const auto parsed = CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(command, sender);
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[0].owner, ParticipantIdentifier(0));
    EXPECT_EQ(parsed[0].fileName, L"");
    EXPECT_EQ(parsed[1].owner, sender) << "a command 89 without fields reads as empty";
    EXPECT_EQ(parsed[1].size, 0u);
    EXPECT_EQ(parsed[2].owner, ParticipantIdentifier(0));
    EXPECT_TRUE(CloudStorageFileInfoTransceiver::ParseFileInfoListCommand(
                    klhelper::BCommand(88, 4, nullptr), sender)
                    .empty());
}

}  // namespace
}  // namespace CloudStorage
}  // namespace kldatatransceiver
