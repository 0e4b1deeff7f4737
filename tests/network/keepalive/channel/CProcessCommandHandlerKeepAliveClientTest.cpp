// The keep-alive channel's command handler against the loopback keep-alive
// server: connection requests, route-buddy requests, buddy records whole,
// split and in both encrypted forms, answers to pending requests, the log
// upload, new-master-login orders, relayed and router-carried commands.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "app/dispatch/CTimedCallback.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/master/MasterMessageFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/CommandTypes.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/legacy/CEncryption.h"
#include "network/keepalive/channel/KeepAliveChannelRecords.h"
#include "network/proxy/CProxyConfiguration.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/network/keepalive/channel/KeepAliveChannelLink.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RouterCmd.h"
#include "transport/router/RouterCmdHeader.h"

namespace klnetwork
{
namespace channeltest
{
using kltest::kChannelOwnID;
using kltest::kChannelOwnOSSession;
using kltest::KeepAliveChannelLink;
using kltest::WaitForTransport;

constexpr std::uint32_t kPartnerID = 444555666;
constexpr std::uint32_t kOtherOSSessionID = 123000777;

std::vector<std::uint8_t> ToVector(const klhelper::ByteArrayTuple& tuple)
{
    return kltest::RecordingChannelNeighbours::Bytes(tuple);
}

// A contact-list record of the type with a text parameter that makes its
// wire form about `size` bytes long.
klhelper::BCommand ContactRecord(std::uint8_t type, std::size_t size = 40)
{
    klhelper::BCommand record(type, 3, nullptr);
    record.AddParamUInt(1, 4711);
    const std::vector<std::uint8_t> filler(size, 0x5A);
    record.AddParam(2, filler.data(), static_cast<std::int32_t>(filler.size()));
    return record;
}

std::vector<std::uint8_t> WireOf(const klhelper::BCommand& record)
{
    return ToVector(record.Serialize());
}

// --- Connection requests ------------------------------------------------------------

TEST(KeepAliveChannelTest, AConnectionRequestForThisMachineStartsTheIncomingSession)
{
    struct Case
    {
        const char* name;
        std::uint32_t sourceID;
        std::string router;
        std::size_t length;
        bool starts;
        const char* logLine;
    };
    const Case cases[] = {
        {"48 bytes", kChannelOwnID, "router7.example.net", 48, true, nullptr},
        {"longer: the rest is ignored", kChannelOwnID, "router7.example.net", 60, true, nullptr},
        {"47 bytes", kChannelOwnID, "router7.example.net", 47, false,
         "CMD_REQUESTCONNECT invalid length = 47, Dump:"},
        {"another machine's ID", 99, "router7.example.net", 48, false,
         "CmdRequestConnect(): SourceClientID=99 RemoteClientID=444555666"},
        {"no router", kChannelOwnID, "", 48, false,
         "CmdRequestConnect(): SourceClientID=123456789 RemoteClientID=444555666"},
    };
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    std::size_t startedBefore = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(link.server.SendRequestConnect(kChannelOwnID, c.sourceID, kPartnerID, c.router,
                                                   0x01020304, c.length));
        if (!c.starts)
        {
            EXPECT_TRUE(log.WaitForLine(c.logLine));
            EXPECT_EQ(startedBefore, link.neighbours->Copy(link.neighbours->started).size());
            continue;
        }
        ASSERT_TRUE(WaitForTransport(
            [&] {
                return link.neighbours->Copy(link.neighbours->started).size() == startedBefore + 1;
            }));
        const auto started = link.neighbours->Copy(link.neighbours->started).back();
        ++startedBefore;
        ASSERT_EQ(48u, started.request.size());
        EXPECT_EQ(kChannelOwnID, klhelper::ReadLE32(started.request.data()));
        EXPECT_EQ(kPartnerID, klhelper::ReadLE32(started.request.data() + 4));
        EXPECT_EQ(c.router, std::string(reinterpret_cast<const char*>(started.request.data() + 8)));
        EXPECT_EQ(kChannelOwnID, started.ownID);
        EXPECT_EQ(kPartnerID, started.partnerID);
        EXPECT_EQ(0x01020304u, started.sessionNumber);
        EXPECT_TRUE(started.sessionControlBlock.empty());
        EXPECT_FALSE(started.sessionControlValue);
    }
}

klhelper::BCommand RouteBuddyRecord(std::uint32_t sourceID, std::uint32_t remoteID,
                                    const std::wstring& router)
{
    klhelper::BCommand record(50, 3, nullptr);
    if (sourceID != 0)
    {
        record.AddParamUInt(routebuddy::kParamSourceClientId, sourceID);
    }
    if (remoteID != 0)
    {
        record.AddParamUInt(routebuddy::kParamRemoteClientId, remoteID);
    }
    if (!router.empty())
    {
        record.AddParam(routebuddy::kParamRouter, router);
    }
    record.AddParamUInt(routebuddy::kParamAccessWord1, 17);
    record.AddParamUInt(routebuddy::kParamSessionNumber, 0xA0B0C0D0);
    record.AddParam(routebuddy::kParamAccessText, std::wstring(L"access text"));
    record.AddParamUInt(routebuddy::kParamAccessWord2, 29);
    const std::uint8_t block[] = {1, 2, 3};
    record.AddParam(routebuddy::kParamSessionControlBlock, block, 3);
    const std::uint8_t info[] = {9, 8};
    record.AddParam(routebuddy::kParamSessionInformationBlock, info, 2);
    record.AddParamUInt(routebuddy::kParamSessionControlValue, 77);
    return record;
}

TEST(KeepAliveChannelTest, RouteBuddyRequestsPlainAndEncryptedStartTheSessionTheyDescribe)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
    link.neighbours->buddyKey = key;
    link.neighbours->osSessions[kOtherOSSessionID] = 502;
    // 40 characters: only 34 bytes reach the request, which keeps its zero.
    const std::wstring longRouter = L"router-with-a-rather-long-name.example1";

    ASSERT_TRUE(link.server.SendRouteBuddyRequest(
        kChannelOwnID, RouteBuddyRecord(kChannelOwnID, kPartnerID, longRouter)));
    // Another OS session's ID of this machine is accepted too.
    ASSERT_TRUE(link.server.SendRouteBuddyRequestEncrypted(
        kChannelOwnID, RouteBuddyRecord(kOtherOSSessionID, kPartnerID, L"r2.example.net"), key));
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->started).size() == 2; }));
    const auto started = link.neighbours->Copy(link.neighbours->started);

    const auto& plain = started[0];
    ASSERT_EQ(48u, plain.request.size());
    EXPECT_EQ(kChannelOwnID, klhelper::ReadLE32(plain.request.data()));
    EXPECT_EQ(kPartnerID, klhelper::ReadLE32(plain.request.data() + 4));
    EXPECT_EQ(klhelper::WStringToUtf8(longRouter).substr(0, 34),
              std::string(reinterpret_cast<const char*>(plain.request.data() + 8)));
    EXPECT_EQ(0xA0B0C0D0u, klhelper::ReadLE32(plain.request.data() + 44));
    EXPECT_EQ(kChannelOwnID, plain.ownID);
    EXPECT_EQ(17u, plain.access.word1);
    EXPECT_EQ(29u, plain.access.word2);
    EXPECT_EQ(L"access text", plain.access.wideText);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), plain.sessionControlBlock);
    EXPECT_EQ((std::vector<std::uint8_t>{9, 8}), plain.informationBlock);
    EXPECT_EQ(std::optional<std::uint32_t>(77), plain.sessionControlValue);
    EXPECT_EQ(0xA0B0C0D0u, plain.sessionNumber);

    EXPECT_EQ(kOtherOSSessionID, started[1].ownID);
    EXPECT_EQ("r2.example.net",
              std::string(reinterpret_cast<const char*>(started[1].request.data() + 8)));

    struct Refused
    {
        const char* name;
        klhelper::BCommand record;
        const char* logLine;
    };
    const Refused refused[] = {
        {"no source", RouteBuddyRecord(0, kPartnerID, L"r"),
         "CmdRequestRouteBuddy(): sourceClientID==0!"},
        {"no remote", RouteBuddyRecord(kChannelOwnID, 0, L"r"),
         "CmdRequestRouteBuddy(): remoteClientID==0!"},
        {"no router", RouteBuddyRecord(kChannelOwnID, kPartnerID, L""),
         "CmdRequestRouteBuddy(): remoteAddress empty!"},
        {"unknown source", RouteBuddyRecord(55, kPartnerID, L"r"),
         "CmdRequestRouteBuddy(): invalid SourceClientID=55"},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.name);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(link.server.SendRouteBuddyRequest(kChannelOwnID, r.record));
        EXPECT_TRUE(log.WaitForLine(r.logLine));
    }
    // Encrypted under another key: the checksum does not match.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ASSERT_TRUE(link.server.SendRouteBuddyRequestEncrypted(
        kChannelOwnID, RouteBuddyRecord(kChannelOwnID, kPartnerID, L"r"),
        klhelper::CreateAESCBCKey()));
    EXPECT_TRUE(log.WaitForLine("CmdRequestRouteBuddy() DeCryptBCommand failed!"));
    EXPECT_EQ(2u, link.neighbours->Copy(link.neighbours->started).size());
}

// --- Buddy records ------------------------------------------------------------------

TEST(KeepAliveChannelTest, ABuddyRecordReachesTheInterfaceOfItsOSSessionAsClassThree)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    klhelper::BCommand record = ContactRecord(40);
    record.AddParam(klhelper::BCommand::kParamCommandClass, std::vector<std::uint8_t>{9}.data(), 1);
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, record));
    // Type 8 goes to the external-API processes as well, without queueing.
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, ContactRecord(8)));
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->delivered).size() == 3; }));
    const auto delivered = link.neighbours->Copy(link.neighbours->delivered);
    EXPECT_EQ(40, delivered[0].record.GetCommandType());
    EXPECT_EQ(3, delivered[0].record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second);
    EXPECT_EQ(4711u, delivered[0].record.GetParamUInt(1).second);
    EXPECT_EQ(2u, delivered[0].processMask);
    EXPECT_EQ(kChannelOwnOSSession, delivered[0].osSession);
    EXPECT_FALSE(delivered[0].noQueue);
    EXPECT_EQ(8, delivered[1].record.GetCommandType());
    EXPECT_EQ(2u, delivered[1].processMask);
    EXPECT_EQ(16u, delivered[2].processMask);
    EXPECT_TRUE(delivered[2].noQueue);

    // Without an OS session for this machine's ID the record goes nowhere.
    {
        std::lock_guard<std::mutex> lock(link.neighbours->mutex);
        link.neighbours->osSessions.clear();
    }
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, ContactRecord(41)));
    ASSERT_TRUE(log.WaitForLine("ReceivedCmdBuddy(): "));
    kltest::WaitForIOWorker();
    EXPECT_EQ(3u, link.neighbours->Copy(link.neighbours->delivered).size());
}

TEST(KeepAliveChannelTest, ASplitRecordIsJoinedAndAShortUnreadablePieceIsDiscarded)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    const klhelper::BCommand big = ContactRecord(42, 50000);
    const std::vector<std::uint8_t> wire = WireOf(big);
    ASSERT_GT(wire.size(), 32728u);

    {
        SCOPED_TRACE("a full-size piece waits for the next one");
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, big, 32728));
        ASSERT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 1; }));
        const klhelper::BCommand joined = link.ToInterface()[0];
        EXPECT_EQ(42, joined.GetCommandType());
        EXPECT_EQ(ToVector(big.GetParam(2)), ToVector(joined.GetParam(2)));
        EXPECT_EQ(1u, log.CountContaining("Deserialize BCommand split into several CCommands"));
    }
    {
        SCOPED_TRACE("one byte short of the largest piece");
        kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(link.server.SendBuddyPacket(
            kChannelOwnID, klhelper::CMD_BUDDY,
            std::vector<std::uint8_t>(wire.begin(), wire.begin() + 32727)));
        EXPECT_TRUE(log.WaitForLine("bcmd.Deserialize2(): Discarding command! First 1024 Bytes:"));
        EXPECT_EQ(0u, link.client->GetChannelHandler()->GetPendingBytes());
    }
    {
        SCOPED_TRACE("a full piece followed by a short piece that still does not parse");
        kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(link.server.SendBuddyPacket(
            kChannelOwnID, klhelper::CMD_BUDDY,
            std::vector<std::uint8_t>(wire.begin(), wire.begin() + 32728)));
        ASSERT_TRUE(link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY,
                                                std::vector<std::uint8_t>(10, 0xEE)));
        EXPECT_TRUE(log.WaitForLine(
            "Deserialize failed and orginalDatalen < maxPacketLengthPerCCommand. Discarding "
            "command"));
        EXPECT_EQ(0u, link.client->GetChannelHandler()->GetPendingBytes());
    }
    // The channel goes on.
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, ContactRecord(43)));
    EXPECT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 2; }));
}

// The machine's public key-exchange key as PEM, through openssl's reading of
// the 148-byte key blob.
std::string OwnPublicKeyPem(const kltest::TempDir& dir)
{
    kltest::EnsureOwnKeys();
    std::uint8_t blob[148];
    std::uint32_t length = sizeof blob;
    EXPECT_TRUE(klhelper::CEncryption::GetPublicKeyBlob(0, blob, length));
    const std::string blobPath = dir.Path() + "/own.blob";
    std::ofstream(blobPath, std::ios::binary).write(reinterpret_cast<const char*>(blob), length);
    const std::string pemPath = dir.Path() + "/own.pem";
    EXPECT_EQ(0, kltest::RunOpenSsl({"rsa", "-pubin", "-inform", "MSBLOB", "-in", blobPath,
                                     "-outform", "PEM", "-out", pemPath})
                     .exitStatus);
    return pemPath;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// RSA for the machine's key as openssl makes it: PKCS#1 v1.5 blocks of at
// most 117 plaintext bytes, each 128-byte ciphertext reversed into the key
// blob's byte order (least significant byte first).
std::vector<std::uint8_t> OpenSslRsaForOwnKey(const std::vector<std::uint8_t>& plain)
{
    kltest::TempDir dir;
    const std::string pem = OwnPublicKeyPem(dir);
    std::vector<std::uint8_t> sealed;
    for (std::size_t offset = 0; offset < plain.size(); offset += 117)
    {
        WriteFile(dir.Path() + "/in",
                  std::vector<std::uint8_t>(plain.begin() + offset,
                                            plain.begin() + std::min(plain.size(), offset + 117)));
        EXPECT_EQ(0, kltest::RunOpenSsl({"pkeyutl", "-encrypt", "-pubin", "-inkey", pem, "-in",
                                         dir.Path() + "/in", "-out", dir.Path() + "/out"})
                         .exitStatus);
        std::vector<std::uint8_t> block = ReadFile(dir.Path() + "/out");
        EXPECT_EQ(128u, block.size());
        sealed.insert(sealed.end(), block.rbegin(), block.rend());
    }
    return sealed;
}

std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The AES form: the record zero-padded to whole blocks, its CRC-32 from
// python's zlib, then openssl's AES-128-CBC with a zero IV and no padding.
std::vector<std::uint8_t> AesForm(const std::vector<std::uint8_t>& record,
                                  const klhelper::ByteArrayTuple& key, std::uint32_t checksumDelta)
{
    std::vector<std::uint8_t> padded = record;
    padded.resize((record.size() + 15) / 16 * 16, 0);
    const auto crc = kltest::RunPython(
        "import sys, zlib; print(zlib.crc32(bytes.fromhex(sys.argv[1])))", {Hex(padded)});
    EXPECT_TRUE(crc);
    const std::uint32_t checksum = static_cast<std::uint32_t>(std::stoul(crc.value_or("0")));
    kltest::TempDir dir;
    WriteFile(dir.Path() + "/plain", padded);
    EXPECT_EQ(0, kltest::RunOpenSsl({"enc", "-aes-128-cbc", "-nopad", "-K", Hex(ToVector(key)),
                                     "-iv", std::string(32, '0'), "-in", dir.Path() + "/plain",
                                     "-out", dir.Path() + "/sealed"})
                     .exitStatus);
    std::vector<std::uint8_t> form(4);
    klhelper::WriteLE32(form.data(), checksum + checksumDelta);
    const std::vector<std::uint8_t> sealed = ReadFile(dir.Path() + "/sealed");
    form.insert(form.end(), sealed.begin(), sealed.end());
    return form;
}

TEST(KeepAliveChannelTest, EncryptedBuddyRecordsInBothFormsReachTheInterface)
{
    if (!kltest::ToolAvailable("openssl") || !kltest::PythonAvailable())
    {
        GTEST_SKIP() << "needs openssl and python3";
    }
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
    link.neighbours->buddyKey = key;
    // A record of two RSA blocks and of 16 AES blocks.
    const klhelper::BCommand record = ContactRecord(44, 225);
    const std::vector<std::uint8_t> wire = WireOf(record);
    ASSERT_GT(wire.size(), 240u);
    ASSERT_LE(wire.size(), 256u);

    const klhelper::BCommand small = ContactRecord(45, 150);
    const std::vector<std::uint8_t> smallWire = WireOf(small);
    ASSERT_LE(smallWire.size(), 234u);
    const std::vector<std::uint8_t> rsaSmall = OpenSslRsaForOwnKey(smallWire);
    ASSERT_EQ(256u, rsaSmall.size());
    const std::vector<std::uint8_t> aes = AesForm(wire, key, 0);
    ASSERT_EQ(260u, aes.size());

    ASSERT_TRUE(
        link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY_ENCRYPTED, rsaSmall));
    ASSERT_TRUE(link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY_ENCRYPTED, aes));
    ASSERT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 2; }));
    auto received = link.ToInterface();
    EXPECT_EQ(45, received[0].GetCommandType());
    EXPECT_EQ(3, received[0].GetParamUChar(klhelper::BCommand::kParamCommandClass).second);
    EXPECT_EQ(44, received[1].GetCommandType());
    EXPECT_EQ(ToVector(record.GetParam(2)), ToVector(received[1].GetParam(2)));

    struct Refused
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool withKey;
        const char* logLine;
    };
    const Refused refused[] = {
        {"a wrong checksum", AesForm(wire, key, 1), true,
         "ReceivedCmdBuddy(): decrypt checksum error, dataChecksum = "},
        {"no session key", aes, false, "ReceivedCmdBuddy(): s_BuddySessionKey is NULL"},
        {"RSA for another key", std::vector<std::uint8_t>(256, 0x33), true,
         "ReceivedCmdBuddy(): decrypt CMD_BUDDY_ENCRYPTED failed!"},
        {"AES without whole blocks", std::vector<std::uint8_t>(4 + 17, 1), true,
         "ReceivedCmdBuddy(): decrypt CMD_BUDDY_ENCRYPTED failed!"},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(r.name);
        link.neighbours->buddyKey = r.withKey ? key : klhelper::ByteArrayTuple();
        kltest::LogFileCapture log(klhelper::LogLevelCritical);
        ASSERT_TRUE(
            link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY_ENCRYPTED, r.payload));
        EXPECT_TRUE(log.WaitForLine(r.logLine));
    }
    EXPECT_EQ(2u, link.ToInterface().size());
}

TEST(KeepAliveChannelTest, AnAnswerToAPendingRequestReachesOnlyItsCallback)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    const std::uint32_t commandID = klhelper::BCommand::NewCommandID();
    std::mutex mutex;
    std::vector<std::pair<std::uint8_t, int>> answers;
    klclientbase::GetProcessTimedCallbacks().Add(
        1, static_cast<std::int32_t>(commandID),
        std::make_shared<klclientbase::CBCommandCallback>(
            [&](const klhelper::BCommand& answer,
                klclientbase::CBCommandCallback::ECallbackResult result)
            {
                std::lock_guard<std::mutex> lock(mutex);
                answers.emplace_back(answer.GetCommandType(), result);
            },
            2),
        30);
    klhelper::BCommand answer = ContactRecord(46);
    answer.AddParamUInt(klhelper::BCommand::kParamCommandId, commandID);
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, answer));
    // The same ID again: nobody waits for it any more, so it is forwarded.
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, answer));
    ASSERT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 1; }));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(46, answers[0].first);
    EXPECT_EQ(klclientbase::CBCommandCallback::CallbackAnswered, answers[0].second);
}

TEST(KeepAliveChannelTest, ALogRequestUploadsTheLogFileAsAZlibStream)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    kltest::TempDir dir;
    std::string content;
    for (int line = 0; line < 500; ++line)
    {
        content += "2026/12/17 10:00:00.000 line " + std::to_string(line) + " of the log\n";
    }
    WriteFile(dir.Path() + "/log.txt", std::vector<std::uint8_t>(content.begin(), content.end()));
    link.neighbours->logPath = klhelper::Utf8ToWString(dir.Path() + "/log.txt");

    namespace message = klhelper::mastermessage;
    const auto request = [](std::uint32_t action)
    {
        klhelper::BCommand record(message::kType, message::kClass, nullptr);
        record.AddParamUInt(message::kKind, action);
        record.AddParamUInt(message::kSenderMachine, 8080);
        return record;
    };
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, request(message::kKindLogfileSend)));
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->toMaster).size() == 1; }));
    const auto [upload, machineID] = link.neighbours->Copy(link.neighbours->toMaster)[0];
    EXPECT_EQ(kChannelOwnID, machineID);
    EXPECT_EQ(message::kType, upload.GetCommandType());
    EXPECT_EQ(message::kClass, upload.GetParamUChar(klhelper::BCommand::kParamCommandClass).second);
    EXPECT_EQ(message::kKindLogfileAnswer, upload.GetParamUInt(message::kKind).second);
    EXPECT_EQ(kChannelOwnID, upload.GetParamUInt(message::kSenderMachine).second);
    EXPECT_EQ(8080u, upload.GetParamUInt(message::kRecipient).second);
    EXPECT_EQ(0u, upload.GetParamUInt(message::kLogfileWord).second);
    EXPECT_FALSE(upload.HasParam(klhelper::BCommand::kParamCommandId));
    if (kltest::PythonAvailable())
    {
        const auto inflated = kltest::RunPython(
            "import sys, zlib; sys.stdout.write(zlib.decompress(bytes.fromhex(sys.argv[1]))"
            ".decode())",
            {Hex(ToVector(upload.GetParam(message::kLogfile)))});
        ASSERT_TRUE(inflated);
        EXPECT_EQ(content, *inflated);
    }

    // Served already, nothing happens; an answer goes to the interface like
    // any record; a file that cannot be read is reported.
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, request(message::kKindLogfileServed)));
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, request(message::kKindLogfileAnswer)));
    ASSERT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 1; }));
    EXPECT_EQ(message::kKindLogfileAnswer,
              link.ToInterface()[0].GetParamUInt(message::kKind).second);
    link.neighbours->logPath = L"/nonexistent/log.txt";
    ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, request(message::kKindLogfileSend)));
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->toMaster).size() == 2; }));
    const auto failed = link.neighbours->Copy(link.neighbours->toMaster)[1].first;
    EXPECT_FALSE(failed.HasParam(message::kLogfile));
    EXPECT_EQ(0u, failed.GetParamString(message::kLogfileError).second.rfind(L"failed: ", 0));
    EXPECT_EQ(1u, link.ToInterface().size());
}

// --- Orders and carried commands ----------------------------------------------------

TEST(KeepAliveChannelTest, ANewMasterLoginOrderMakesTheClientReconnect)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool reconnects;
        bool force;
        int portsSetting;  // -1: unchanged
    };
    const std::uint8_t wait[] = {0x10, 0x27, 0, 0};  // 10,000 ms
    const auto payload = [&](std::vector<std::uint8_t> rest)
    {
        std::vector<std::uint8_t> bytes(wait, wait + 4);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    const Case cases[] = {
        {"6 bytes: no flags", payload({0xFF, 0xFF}), true, false, -1},
        {"flags 7 store 3", payload({7, 0, 0, 0}), true, true, 3},
        {"flags 0", payload({0, 0, 0, 0}), true, false, 0},
        {"3 bytes", {1, 2, 3}, false, false, -1},
    };
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    auto& settings = link.environment.Settings();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings.SetProperty(L"CommunityKeepAlivePortsEnabled", 9, true, klhelper::ChangedByLogic);
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        const std::size_t before = link.owner->Reconnects().size();
        ASSERT_TRUE(link.server.SendToClient(
            kChannelOwnID, {klhelper::CCommand(klhelper::CMD_NEW_MASTERLOGIN, c.payload.data(),
                                               static_cast<std::uint32_t>(c.payload.size()))}));
        if (!c.reconnects)
        {
            EXPECT_TRUE(log.WaitForLine("CmdNewMasterLogin(): cmd too short, length=3"));
            EXPECT_EQ(before, link.owner->Reconnects().size());
            continue;
        }
        ASSERT_TRUE(
            WaitForTransport([&] { return link.owner->Reconnects().size() == before + 1; }));
        EXPECT_EQ(10000u, link.owner->Reconnects().back().waitMilliseconds);
        EXPECT_EQ(c.force, link.owner->Reconnects().back().force);
        EXPECT_EQ(c.portsSetting == -1 ? 9 : c.portsSetting,
                  settings.GetInt(L"CommunityKeepAlivePortsEnabled"));
        EXPECT_TRUE(log.Contains("CmdNewMasterLogin(): WaitTime 10000 ms"));
    }
}

TEST(KeepAliveChannelTest, RelayedAndRouterCarriedCommandsForThisMachineAreHandledHere)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    // A buddy record relayed to this machine, and a connection request
    // carried by a router command.
    klhelper::BCommand record = ContactRecord(47);
    const klhelper::ByteArrayTuple wire = record.Serialize();
    std::vector<std::uint8_t> payload(24, 0);
    payload.insert(payload.end(), wire.Data(), wire.Data() + wire.Length());
    const klhelper::CCommand buddy(klhelper::CMD_BUDDY, payload.data(),
                                   static_cast<std::uint32_t>(payload.size()));
    link.server.SendRouteCmdToClient(kChannelOwnID, kChannelOwnID, buddy);
    std::vector<std::uint8_t> request(48, 0);
    klhelper::WriteLE32(request.data(), kChannelOwnID);
    klhelper::WriteLE32(request.data() + 4, kPartnerID);
    std::memcpy(request.data() + 8, "router9", 7);
    ASSERT_TRUE(link.server.SendRouterCarried(
        kChannelOwnID, kChannelOwnID,
        klhelper::CCommand(klhelper::CMD_REQUESTCONNECT, request.data(), 48)));
    ASSERT_TRUE(WaitForTransport([&] { return link.ToInterface().size() == 1; }));
    EXPECT_EQ(47, link.ToInterface()[0].GetCommandType());
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->started).size() == 1; }));
    EXPECT_EQ(kPartnerID, link.neighbours->Copy(link.neighbours->started)[0].partnerID);

    // Relayed to a client this machine does not know: the no-route report
    // goes back to the server.
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const std::size_t before = link.server.CountReceived(klhelper::CMD_BUDDY);
        link.server.SendRouteCmdToClient(kChannelOwnID, 31337, buddy);
        EXPECT_TRUE(log.WaitForLine(
            "CmdRouteCmdToClientRelayCmd: received command for unknown client ID 31337"));
        EXPECT_TRUE(WaitForTransport(
            [&] { return link.server.CountReceived(klhelper::CMD_BUDDY) > before; }));
    }
    // A router-carried command for another ID (as a relay that takes the
    // machine's other IDs hands it on) is refused with "no route".
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        std::uint32_t result = 0;
        auto ack = klhelper::CRCmdAck::Create([&](klhelper::CRCmdAck::TContent& content)
                                              { result = content.ackResult; });
        auto session = link.client->GetChannelSession();
        ASSERT_TRUE(session);
        kltest::RunOnStrand(*session,
                            [&]
                            {
                                klhelper::tRouterCmd header;
                                header.targetID = 31338;
                                klhelper::CCommand carried(klhelper::CMD_REQUESTCONNECT,
                                                           request.data(), 48);
                                link.client->GetChannelHandler()->ProcessRouterCmdCCmd(
                                    carried, klasiolib::CarrierType_Router, header, ack);
                            });
        EXPECT_TRUE(
            log.Contains("ProcessRouterCmdCCmd: received command for unknown client ID 31338"));
        EXPECT_EQ(1u, link.neighbours->Copy(link.neighbours->started).size());
        // The answer goes out when the last holder lets go.
        ack.reset();
        EXPECT_EQ(klrcmd::AckResultNoRoute, result);
    }
}

TEST(KeepAliveChannelTest, ClassFifteenRouterRecordsGoToTheSecureChannel)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    klhelper::BCommand secure(5, 15, nullptr);
    secure.AddParamUInt(1, 99);
    ASSERT_TRUE(link.server.SendToClient(
        kChannelOwnID, klhelper::RouterCmd::MakeRouterCommands(
                           secure, kChannelOwnID, kltest::KeepAliveServerFixture::kServerClientID,
                           nullptr, std::chrono::seconds(12))));
    ASSERT_TRUE(WaitForTransport(
        [&] { return link.neighbours->Copy(link.neighbours->secure).size() == 1; }));
    const auto received = link.neighbours->Copy(link.neighbours->secure)[0];
    EXPECT_EQ(5, received.record.GetCommandType());
    EXPECT_EQ(99u, received.record.GetParamUInt(1).second);
    EXPECT_EQ(kltest::KeepAliveServerFixture::kServerClientID, received.senderID);
    EXPECT_EQ(kChannelOwnID, received.secondID);
}

TEST(KeepAliveChannelTest, TheRouterPongMarksTheMachineLoggedIn)
{
    KeepAliveChannelLink link;
    ASSERT_TRUE(link.up);
    EXPECT_TRUE(
        WaitForTransport([&] { return link.environment.Settings().GetBool(L"Is_Logged_In"); }));
}

TEST(KeepAliveChannelTest, TheChannelIsOnlyOpenedWhileOnline)
{
    kltest::TransportEnvironment environment;
    SetProxyConfiguration(nullptr);
    {
        kltest::LogFileCapture log(klhelper::LogLevelCritical);
        EXPECT_FALSE(CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel(
            "127.0.0.1", 5938, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains(
            "CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel: Kolmarinth is "
            "offline"));
    }
    CProxyConfiguration::Options options;
    options.machine = klasiolib::GetTransportSettings();
    options.client = options.machine;
    SetProxyConfiguration(std::make_shared<CProxyConfiguration>(std::move(options)));
    {
        // A port of no connection kind gives no connection.
        kltest::LogFileCapture log(klhelper::LogLevelCritical);
        EXPECT_FALSE(CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel(
            "127.0.0.1", 1, nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains("CreateKeepaliveChannel: no remote session!"));
    }
    SetProxyConfiguration(nullptr);
}

// The records go through the network side's IPC server to an interface
// process of the machine's console session, which gets them as class 3.
class KeepAliveChannelToInterfaceTest : public kltest::IpcServerTest
{
};

// The channel's neighbours with the IPC server and terminal server of the
// fixture in place of the recording ones.
class IpcDeliveringNeighbours : public kltest::RecordingChannelNeighbours
{
public:
    IpcDeliveringNeighbours(std::shared_ptr<CInterProcessNetwork> server,
                            std::shared_ptr<CTerminalServer> terminalServer)
        : m_server(std::move(server)), m_terminalServer(std::move(terminalServer))
    {
    }
    int GetOSSessionForClientID(std::uint32_t clientID) override
    {
        return m_terminalServer->GetOSSessionForClientID(clientID);
    }
    void SendToProcesses(klhelper::BCommand& record, std::uint32_t processMask, int osSession,
                         bool noQueue) override
    {
        RecordingChannelNeighbours::SendToProcesses(record, processMask, osSession, noQueue);
        m_server->SendToProcesses(record, processMask, osSession, noQueue);
    }

private:
    const std::shared_ptr<CInterProcessNetwork> m_server;
    const std::shared_ptr<CTerminalServer> m_terminalServer;
};

TEST_F(KeepAliveChannelToInterfaceTest, PlainAndEncryptedRecordsArriveAtTheInterfacePeer)
{
    if (!kltest::ToolAvailable("openssl") || !kltest::PythonAvailable())
    {
        GTEST_SKIP() << "needs openssl and python3";
    }
    StartServer();
    const auto peer = Registered(2, 501);
    {
        auto delivering = std::make_shared<IpcDeliveringNeighbours>(server, terminalServer);
        const klhelper::ByteArrayTuple key = klhelper::CreateAESCBCKey();
        delivering->buddyKey = key;
        KeepAliveChannelLink link(delivering);
        ASSERT_TRUE(link.up);

        const klhelper::BCommand small = ContactRecord(45, 150);
        const klhelper::BCommand record = ContactRecord(44, 225);
        ASSERT_TRUE(link.server.SendBuddyRecord(kChannelOwnID, ContactRecord(40)));
        ASSERT_TRUE(link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY_ENCRYPTED,
                                                OpenSslRsaForOwnKey(WireOf(small))));
        ASSERT_TRUE(link.server.SendBuddyPacket(kChannelOwnID, klhelper::CMD_BUDDY_ENCRYPTED,
                                                AesForm(WireOf(record), key, 0)));
        for (const std::uint8_t type : {40, 45, 44})
        {
            SCOPED_TRACE(static_cast<int>(type));
            const auto arrived = peer->ReceiveUntil(3, type);
            ASSERT_TRUE(arrived);
            EXPECT_EQ(4711u, arrived->GetParamUInt(1).second);
        }
    }
}

}  // namespace channeltest
}  // namespace klnetwork
