#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <boost/signals2/connection.hpp>

#include "core/errors/ManagedDeviceErrorCategory.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/text/TextConversion.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "ipc/manageddevice/ManagedDeviceCommands.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TestBytes.h"
#include "transport/router/CRCmdAck.h"

namespace Kolmarinth_ManagedDevice
{
namespace
{

namespace md = managed_device;

using klhelper::BCommand;
using Center = ControlCenterIPCImplementation;
using Guid = Center::Guid;

// The service's side of the link: what the centre sent, and whether the
// service is there.
struct ServiceSide
{
    std::vector<std::pair<BCommand, bool>> sent;
    bool linked = true;
    // The centre's clock, moved by hand.
    std::chrono::steady_clock::time_point now{};

    Center::Clock Clock()
    {
        return [this] { return now; };
    }

    Center::Sender Sender()
    {
        return [this](BCommand& command, bool onlyToKnown) -> std::uint32_t
        {
            if (onlyToKnown && !linked)
            {
                return 0;
            }
            sent.emplace_back(command, onlyToKnown);
            return 1;
        };
    }
    const BCommand& Last() const { return sent.back().first; }
};

std::uint32_t Function(const BCommand& command)
{
    return command.GetParamUInt(md::kParamFunction).second;
}

BCommand FromService(std::uint32_t function)
{
    BCommand command(71, 1, nullptr);
    command.AddParamUInt(md::kParamFunction, function);
    return command;
}

BCommand Inner(std::uint8_t type, std::uint8_t commandClass)
{
    return BCommand(type, commandClass, nullptr);
}

TEST(ControlCenterTest, OutgoingFunctionsCarryTheirParametersToTheService)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    const BCommand accountCommand = Inner(9, 14);
    auto account = std::make_shared<Center::AccountInfo>();
    account->accountID = 4711;

    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::uint32_t function;
        bool onlyToKnown;
        std::vector<std::uint8_t> present;
        std::vector<std::uint8_t> absent;
    };
    const auto handler = [](const boost::system::error_code&, const BCommand&) {};
    const Case cases[] = {
        {"account command with handler and account",
         [&] { center->SendAccountCommand(5, accountCommand, handler, account); },
         3,
         true,
         {2, 3, 4, 5},
         {}},
        {"account command alone",
         [&] { center->SendAccountCommand(5, accountCommand, nullptr, nullptr); },
         3,
         true,
         {2, 3},
         {4, 5}},
        {"account command, extended",
         [&] { center->SendAccountCommandEx(5, accountCommand, handler, 6, account); },
         4,
         true,
         {2, 3, 4, 5, 6},
         {}},
        {"account command with reply, no handlers",
         [&] { center->SendAccountCommandWithReply(5, accountCommand, nullptr, nullptr, nullptr); },
         9,
         true,
         {2, 3, 4},
         {5, 6}},
        {"command with IDs",
         [&] { center->SendCommandWithIds(1, 2, 3, Guid{}, accountCommand, handler); },
         11,
         true,
         {2, 3, 4, 5, 6, 7},
         {}},
        {"key without key", [&] { center->SendKey(1, 2, 3, nullptr); }, 2, false, {2, 3, 4}, {5}},
        {"values", [&] { center->SendValues(1, 2); }, 7, false, {2, 3}, {}},
        {"reset", [&] { center->SendReset(); }, 8, false, {}, {2}},
        {"flags",
         [&] { center->RequestFlags(Guid{1}, [](std::uint32_t) {}); },
         13,
         false,
         {2, 3},
         {}},
        {"key", [&] { center->RequestKey(Guid{1}, [](auto) {}); }, 12, false, {2, 3}, {}},
        {"subscription",
         [&] { center->RegisterCommandCallback(14, 7, [](const auto&) {}); },
         1,
         false,
         {2, 3, 4},
         {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        service.sent.clear();
        test.call();
        ASSERT_EQ(service.sent.size(), 1u);
        const auto& [message, onlyToKnown] = service.sent.back();
        EXPECT_EQ(message.GetCommandType(), 71);
        EXPECT_EQ(message.GetParamUChar(BCommand::kParamCommandClass).second, 1);
        EXPECT_EQ(Function(message), test.function);
        EXPECT_EQ(onlyToKnown, test.onlyToKnown);
        for (const std::uint8_t number : test.present)
        {
            EXPECT_TRUE(message.HasParam(number)) << int(number);
        }
        for (const std::uint8_t number : test.absent)
        {
            EXPECT_FALSE(message.HasParam(number)) << int(number);
        }
    }
}

TEST(ControlCenterTest, SendCallbacksHearTheServiceOnceAndIpcNotAvailableWithoutIt)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    std::vector<boost::system::error_code> heard;
    std::vector<std::uint8_t> replyTypes;
    const auto handler = [&](const boost::system::error_code& error, const BCommand& reply)
    {
        heard.push_back(error);
        replyTypes.push_back(reply.GetCommandType());
    };
    center->SendAccountCommand(1, Inner(2, 14), handler, nullptr);
    const std::uint32_t first =
        service.Last().GetParamUInt(md::send_account_command::kCallbackID).second;
    center->SendAccountCommand(1, Inner(2, 14), handler, nullptr);
    const std::uint32_t second =
        service.Last().GetParamUInt(md::send_account_command::kCallbackID).second;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, first + 1);

    // A reply with an error of a known category and a reply command.
    BCommand reply = FromService(5);
    reply.AddParamUInt(md::callback_reply::kCallbackID, first);
    reply.AddParamUInt(md::callback_reply::kErrorValue, 2);
    reply.AddParam(md::callback_reply::kErrorCategory, std::wstring(L"RCommand"));
    reply.AddParam(md::callback_reply::kReply, Inner(33, 3).Serialize());
    center->HandleIpcCommand(reply);
    // Again: nobody waits any more.
    center->HandleIpcCommand(reply);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], klrcmd::make_error_code(klrcmd::NoRoute));
    EXPECT_EQ(replyTypes[0], 33);

    // An unknown category leaves the handler waiting; a success reaches it.
    BCommand unknown = FromService(5);
    unknown.AddParamUInt(md::callback_reply::kCallbackID, second);
    unknown.AddParamUInt(md::callback_reply::kErrorValue, 1);
    unknown.AddParam(md::callback_reply::kErrorCategory, std::wstring(L"NoSuchCategory"));
    center->HandleIpcCommand(unknown);
    EXPECT_EQ(heard.size(), 1u);
    BCommand success = FromService(5);
    success.AddParamUInt(md::callback_reply::kCallbackID, second);
    center->HandleIpcCommand(success);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1]);

    // Without the service: error 16 at once, and the reply request's
    // handler hears empty data and false.
    service.linked = false;
    bool accountHeard = false;
    center->SendAccountCommandWithReply(
        1, Inner(2, 14), nullptr,
        [&](std::shared_ptr<Center::AccountInfo> info, bool flag)
        {
            accountHeard = true;
            EXPECT_TRUE(info);
            EXPECT_FALSE(flag);
        },
        handler);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2], MakeErrorCode(16));
    EXPECT_STREQ(heard[2].category().name(), "ManagedDevice");
    EXPECT_TRUE(accountHeard);
}

TEST(ControlCenterTest, SubscribersGetTheCommandsOfTheirKeyAndTheSenderItsAcknowledgement)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    int first = 0;
    int second = 0;
    auto keep = center->RegisterCommandCallback(14, 7, [&](const auto&) { ++first; });
    const Guid firstGuid = service.Last().GetParamGUID(md::register_callback::kKey).second;
    std::shared_ptr<klhelper::CRCmdAck> kept;
    auto keep2 = center->RegisterCommandCallback(14, 7,
                                                 [&](const Center::CallbackData& data)
                                                 {
                                                     ++second;
                                                     kept = data.acknowledgement;
                                                 });
    const Guid secondGuid = service.Last().GetParamGUID(md::register_callback::kKey).second;
    EXPECT_NE(firstGuid, secondGuid);

    const auto data = [](std::optional<BCommand> command, std::optional<BCommand> inner2)
    {
        BCommand record;
        record.AddParamUInt(md::callback_record::kNumber1, 1);
        if (command)
        {
            record.AddParam(md::callback_record::kCommand, command->Serialize());
        }
        record.AddParamUInt(md::callback_record::kSenderID, 99);
        if (inner2)
        {
            record.AddParam(md::callback_record::kSecondCommand, inner2->Serialize());
        }
        return record.Serialize();
    };
    const auto deliver = [&](const Guid& guid, std::uint32_t ackID, std::optional<BCommand> command,
                             std::optional<BCommand> inner2)
    {
        service.sent.clear();
        BCommand message = FromService(6);
        message.AddParam(md::callback_data::kData, data(command, inner2));
        message.AddParamUInt(md::callback_data::kAcknowledgementID, ackID);
        message.AddParamGUID(md::callback_data::kKey, guid.data());
        center->HandleIpcCommand(message);
    };

    // Keyed by the first command: only the subscriber of that GUID; no
    // acknowledgement asked for, none sent.
    deliver(firstGuid, 0, Inner(7, 14), std::nullopt);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(service.sent.empty());

    // Keyed by the second command when there is one; the subscriber keeps
    // the acknowledgement and completes it later.
    deliver(secondGuid, 31, Inner(1, 1), Inner(7, 14));
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(service.sent.empty());
    ASSERT_TRUE(kept);
    kept->Complete(Inner(5, 3).Serialize(), klrcmd::AckResultProcessed);
    kept.reset();
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(Function(service.Last()), 5u);
    EXPECT_EQ(service.Last().GetParamUInt(md::callback_reply::kCallbackID).second, 31u);
    EXPECT_EQ(service.Last().GetParamUInt(md::callback_reply::kErrorValue).second, 0u);
    EXPECT_FALSE(service.Last().HasParam(md::callback_reply::kErrorCategory));
    EXPECT_TRUE(service.Last().HasParam(md::callback_reply::kReply));

    // Nobody subscribed: the sender hears "not handled" of RCommand.
    deliver(Guid{9}, 32, Inner(8, 14), std::nullopt);
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(service.Last().GetParamUInt(md::callback_reply::kErrorValue).second, 4u);
    EXPECT_EQ(service.Last().GetParamString(md::callback_reply::kErrorCategory).second,
              L"RCommand");

    // The service's own managed-device command reaches no subscriber.
    int managed = 0;
    auto keep3 = center->RegisterCommandCallback(14, 31, [&](const auto&) { ++managed; });
    const Guid managedGuid = service.Last().GetParamGUID(md::register_callback::kKey).second;
    deliver(managedGuid, 0, Inner(31, 14), std::nullopt);
    EXPECT_EQ(managed, 0);
    // Neither does data without a command.
    deliver(firstGuid, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(first, 1);
}

TEST(ControlCenterTest, PendingRequestsAreAnsweredOnceByTheirGuid)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());

    std::vector<std::uint32_t> flags;
    center->RequestFlags(Guid{7}, [&](std::uint32_t value) { flags.push_back(value); });
    const Guid flagsGuid = service.Last().GetParamGUID(md::key_or_flags::kPending).second;
    EXPECT_EQ(service.Last().GetParamGUID(md::key_or_flags::kIdentity).second, Guid{7});
    BCommand flagsReply = FromService(13);
    flagsReply.AddParamGUID(md::key_or_flags::kPending, flagsGuid.data());
    flagsReply.AddParamUInt(md::key_or_flags::kAnswer, 0x15);
    center->HandleIpcCommand(flagsReply);
    center->HandleIpcCommand(flagsReply);
    EXPECT_EQ(flags, (std::vector<std::uint32_t>{0x15}));

    // A key that parses, then one that does not (an empty key).
    const auto rsa = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    std::vector<std::shared_ptr<klencrypt::CryptoKeyRSA>> keys;
    for (const bool good : {true, false})
    {
        center->RequestKey(Guid{}, [&](auto key) { keys.push_back(key); });
        BCommand keyReply = FromService(12);
        keyReply.AddParamGUID(
            md::key_or_flags::kPending,
            service.Last().GetParamGUID(md::key_or_flags::kPending).second.data());
        if (good)
        {
            keyReply.AddParam(md::key_or_flags::kAnswer, rsa->ExportEncryptionKey());
        }
        else
        {
            const std::uint8_t junk[] = {1, 2, 3};
            keyReply.AddParam(md::key_or_flags::kAnswer, junk, sizeof junk);
        }
        center->HandleIpcCommand(keyReply);
    }
    ASSERT_EQ(keys.size(), 2u);
    ASSERT_TRUE(keys[0]);
    EXPECT_EQ(kltest::ToHex(keys[0]->ExportEncryptionKey()),
              kltest::ToHex(rsa->ExportEncryptionKey()));
    EXPECT_FALSE(keys[1]);

    // The account reply carries its GUID in parameter 3; the record round-trips.
    Center::AccountInfo account;
    account.accountID = 1;
    account.secondAccountNumber = 2;
    account.guid = Guid{3};
    const std::uint8_t data[] = {4, 4};
    account.accountData = kltest::ToTuple(kltest::Bytes{4, 4});
    account.signatureKey = rsa;
    account.number6 = 6;
    account.macKey = std::make_shared<klencrypt::CryptoKeyMAC>(klhelper::ByteArray(data, 2));
    std::shared_ptr<Center::AccountInfo> received;
    bool flag = false;
    center->SendAccountCommandWithReply(
        1, Inner(2, 14), nullptr,
        [&](std::shared_ptr<Center::AccountInfo> info, bool value)
        {
            received = info;
            flag = value;
        },
        nullptr);
    BCommand accountReply = FromService(10);
    accountReply.AddParam(md::account_reply::kAccount, account.Serialize());
    accountReply.AddParamGUID(
        md::account_reply::kPending,
        service.Last().GetParamGUID(md::send_account_command::kWithReplyPending).second.data());
    const std::uint8_t yes = 1;
    accountReply.AddParam(md::account_reply::kFound, &yes, 1);
    center->HandleIpcCommand(accountReply);
    ASSERT_TRUE(received);
    EXPECT_TRUE(flag);
    EXPECT_EQ(received->accountID, 1u);
    EXPECT_EQ(received->secondAccountNumber, 2u);
    EXPECT_EQ(received->guid, Guid{3});
    EXPECT_EQ(received->accountData.Length(), 2u);
    EXPECT_EQ(received->number6, 6u);
    ASSERT_TRUE(received->signatureKey);
    EXPECT_EQ(kltest::ToHex(received->signatureKey->ExportFullKey()),
              kltest::ToHex(rsa->ExportFullKey()));
    ASSERT_TRUE(received->macKey);
    EXPECT_EQ(received->macKey->GetKeyBytes().GetLength(), 2u);

    // An unexpected function is dropped.
    center->HandleIpcCommand(FromService(99));
}

// Replaces each "{name}" of a hex template with its value.
std::string Fill(std::string hex, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values)
    {
        const std::string placeholder = "{" + name + "}";
        for (std::size_t at = hex.find(placeholder); at != std::string::npos;
             at = hex.find(placeholder))
        {
            hex.replace(at, placeholder.size(), value);
        }
    }
    std::string compact;
    for (const char c : hex)
    {
        if (c != ' ')
        {
            compact += c;
        }
    }
    return compact;
}

std::string HexOf(const Guid& guid)
{
    return kltest::ToHex(guid.data(), guid.size());
}

std::string HexLE(std::uint32_t value)
{
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return kltest::ToHex(bytes, 4);
}

// The wire form of every function: type 71, parameter count, then each
// parameter in ascending number with its u32 LE length; 254 (class 1) last.
// Random GUIDs and callback IDs are read from the message and filled in.
TEST(ControlCenterTest, EveryFunctionHasItsExactWireForm)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    const BCommand inner = Inner(9, 14);  // 09 01 fe 01000000 0e
    auto account = std::make_shared<Center::AccountInfo>();
    account->accountID = 0x11223344;
    account->secondAccountNumber = 0x55;
    for (std::uint8_t index = 0; index < 16; ++index)
    {
        account->guid[index] = static_cast<std::uint8_t>(index + 1);
    }
    account->number6 = 6;
    const std::string accountHex =
        "01 05 01 04000000 44332211 02 04000000 55000000 03 10000000 "
        "0102030405060708090a0b0c0d0e0f10 06 04000000 06000000 fe 01000000 11";
    const std::string emptyAccountHex =
        "01 05 01 04000000 00000000 02 04000000 00000000 03 10000000 "
        "00000000000000000000000000000000 06 04000000 00000000 fe 01000000 11";
    const Guid identity{0xaa, 0xbb};
    const auto rsa = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    const klhelper::ByteArrayTuple exported = rsa->ExportEncryptionKey();
    const auto sendHandler = [](const boost::system::error_code&, const BCommand&) {};
    const auto accountHandler = [](std::shared_ptr<Center::AccountInfo>, bool) {};

    const struct
    {
        const char* name;
        std::function<void()> call;
        std::string wire;
    } cases[] = {
        {"1 subscription", [&] { center->RegisterCommandCallback(14, 7, [](const auto&) {}); },
         "47 05 01 04000000 01000000 02 04000000 0e000000 03 01000000 07 "
         "04 10000000 {guid4} fe 01000000 01"},
        {"2 key", [&] { center->SendKey(1, 2, 3, rsa); },
         "47 06 01 04000000 02000000 02 04000000 01000000 03 04000000 02000000 "
         "04 04000000 03000000 05 {keyLength} {key} fe 01000000 01"},
        {"2 key without a key", [&] { center->SendKey(1, 2, 3, nullptr); },
         "47 05 01 04000000 02000000 02 04000000 01000000 03 04000000 02000000 "
         "04 04000000 03000000 fe 01000000 01"},
        {"3 account command", [&] { center->SendAccountCommand(5, inner, sendHandler, account); },
         "47 06 01 04000000 03000000 02 04000000 05000000 03 08000000 0901fe010000000e "
         "04 04000000 {id4} 05 38000000 " +
             accountHex + " fe 01000000 01"},
        {"3 account command without handler and account",
         [&] { center->SendAccountCommand(5, inner, nullptr, nullptr); },
         "47 04 01 04000000 03000000 02 04000000 05000000 03 08000000 0901fe010000000e "
         "fe 01000000 01"},
        {"4 account command, extended",
         [&] { center->SendAccountCommandEx(5, inner, sendHandler, 0x66, account); },
         "47 07 01 04000000 04000000 02 04000000 05000000 03 08000000 0901fe010000000e "
         "04 04000000 {id4} 05 04000000 66000000 06 38000000 " +
             accountHex + " fe 01000000 01"},
        {"7 values", [&] { center->SendValues(1, 2); },
         "47 04 01 04000000 07000000 02 04000000 01000000 03 04000000 02000000 fe 01000000 01"},
        {"8 reset", [&] { center->SendReset(); }, "47 02 01 04000000 08000000 fe 01000000 01"},
        {"9 account command with reply",
         [&]
         { center->SendAccountCommandWithReply(5, inner, account, accountHandler, sendHandler); },
         "47 07 01 04000000 09000000 02 04000000 05000000 03 08000000 0901fe010000000e "
         "04 38000000 " +
             accountHex + " 05 04000000 {id5} 06 10000000 {guid6} fe 01000000 01"},
        {"9 without account and handlers",
         [&] { center->SendAccountCommandWithReply(5, inner, nullptr, nullptr, nullptr); },
         "47 05 01 04000000 09000000 02 04000000 05000000 03 08000000 0901fe010000000e "
         "04 38000000 " +
             emptyAccountHex + " fe 01000000 01"},
        {"11 command with IDs",
         [&] { center->SendCommandWithIds(1, 2, 3, identity, inner, sendHandler); },
         "47 08 01 04000000 0b000000 02 08000000 0901fe010000000e 03 04000000 01000000 "
         "04 04000000 02000000 05 04000000 03000000 06 10000000 " +
             HexOf(identity) + " 07 04000000 {id7} fe 01000000 01"},
        {"12 key request", [&] { center->RequestKey(identity, [](auto) {}); },
         "47 04 01 04000000 0c000000 02 10000000 {guid2} 03 10000000 " + HexOf(identity) +
             " fe 01000000 01"},
        {"13 flags request", [&] { center->RequestFlags(identity, [](std::uint32_t) {}); },
         "47 04 01 04000000 0d000000 02 10000000 {guid2} 03 10000000 " + HexOf(identity) +
             " fe 01000000 01"},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        service.sent.clear();
        entry.call();
        ASSERT_EQ(service.sent.size(), 1u);
        const BCommand& message = service.Last();
        std::map<std::string, std::string> values{
            {"key", kltest::ToHex(exported)},
            {"keyLength", HexLE(static_cast<std::uint32_t>(exported.Length()))}};
        for (const std::uint8_t number : {2, 4, 6})
        {
            values["guid" + std::to_string(number)] = HexOf(message.GetParamGUID(number).second);
        }
        for (const std::uint8_t number : {4, 5, 7})
        {
            values["id" + std::to_string(number)] = HexLE(message.GetParamUInt(number).second);
        }
        EXPECT_EQ(kltest::ToHex(message.Serialize()), Fill(entry.wire, values));
    }

    // The interface's own function 5, with and without an error and reply.
    EXPECT_EQ(kltest::ToHex(Center::MakeSendCallbackReply(
                                7, klrcmd::make_error_code(klrcmd::ErrorCodeOfAckResult(6)),
                                kltest::ToTuple(kltest::Bytes{0xab}))
                                .Serialize()),
              Fill("47 06 01 04000000 05000000 02 04000000 07000000 03 04000000 04000000 "
                   "04 12000000 52004300 6f006d00 6d006100 6e006400 0000 05 01000000 ab "
                   "fe 01000000 01",
                   {}));
    EXPECT_EQ(kltest::ToHex(Center::MakeSendCallbackReply(7, {}, {}).Serialize()),
              Fill("47 04 01 04000000 05000000 02 04000000 07000000 03 04000000 00000000 "
                   "fe 01000000 01",
                   {}));
}

// The registry is process-wide: in a fresh process the first ID is 1.
TEST(ControlCenterDeathTest, SendCallbackIdsStartAtOneInAFreshProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            const std::uint32_t first = Center::RegisterSendCallback(nullptr);
            const std::uint32_t second = Center::RegisterSendCallback(nullptr);
            std::exit(first == 1 && second == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without the service every function that carries a send callback tells
// its handler "IPC not available" (16 of "ManagedDevice") at once, with an
// empty command, and forgets it.
TEST(ControlCenterTest, NothingSentAnswersIpcNotAvailableForEveryCallbackFunction)
{
    ServiceSide service;
    service.linked = false;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    const BCommand inner = Inner(9, 14);
    const struct
    {
        const char* name;
        std::function<void(Center::SendHandler)> call;
    } cases[] = {
        {"3", [&](Center::SendHandler h) { center->SendAccountCommand(1, inner, h, nullptr); }},
        {"4",
         [&](Center::SendHandler h) { center->SendAccountCommandEx(1, inner, h, 2, nullptr); }},
        {"9", [&](Center::SendHandler h)
         { center->SendAccountCommandWithReply(1, inner, nullptr, nullptr, h); }},
        {"11",
         [&](Center::SendHandler h) { center->SendCommandWithIds(1, 2, 3, Guid{}, inner, h); }},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        std::vector<boost::system::error_code> heard;
        std::uint32_t id = 0;
        entry.call(
            [&](const boost::system::error_code& error, const BCommand& reply)
            {
                heard.push_back(error);
                EXPECT_EQ(reply.GetCommandType(), 0);
            });
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].value(), 16);
        EXPECT_STREQ(heard[0].category().name(), "ManagedDevice");
        EXPECT_TRUE(service.sent.empty());
        // A late reply under any recent ID finds nobody.
        id = Center::RegisterSendCallback(nullptr);
        BCommand late = FromService(5);
        late.AddParamUInt(md::callback_reply::kCallbackID, id - 1);
        center->HandleIpcCommand(late);
        EXPECT_EQ(heard.size(), 1u);
    }
}

// A subscriber that does not keep the acknowledgement answers the sender
// at once with "not handled" (4 of "RCommand").
TEST(ControlCenterTest, AnAcknowledgementNobodyKeepsAnswersNotHandled)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    int heard = 0;
    auto subscription = center->RegisterCommandCallback(
        3, 5, [&](const Center::CallbackData& data) { heard += data.acknowledgement ? 1 : 0; });
    const Guid guid = service.Last().GetParamGUID(md::register_callback::kKey).second;
    BCommand record;
    record.AddParam(md::callback_record::kCommand, Inner(5, 3).Serialize());
    BCommand message = FromService(6);
    message.AddParam(md::callback_data::kData, record.Serialize());
    message.AddParamUInt(md::callback_data::kAcknowledgementID, 77);
    message.AddParamGUID(md::callback_data::kKey, guid.data());
    service.sent.clear();
    center->HandleIpcCommand(message);
    EXPECT_EQ(heard, 1);
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_FALSE(service.sent[0].second);
    EXPECT_EQ(kltest::ToHex(service.Last().Serialize()),
              kltest::ToHex(Center::MakeSendCallbackReply(
                                77, klrcmd::make_error_code(klrcmd::ErrorCodeOfAckResult(6)), {})
                                .Serialize()));
    EXPECT_EQ(service.Last().GetParamUInt(md::callback_reply::kErrorValue).second, 4u);
    EXPECT_EQ(service.Last().GetParamString(md::callback_reply::kErrorCategory).second,
              L"RCommand");
}

TEST(ControlCenterTest, RequestsUnansweredForThirtySecondsGetTheEmptyAnswer)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender(), service.Clock());
    std::vector<std::string> answers;
    const auto ask = [&](const char* tag)
    {
        center->RequestFlags(
            Guid{}, [&answers, tag](std::uint32_t value)
            { answers.push_back(std::string(tag) + " flags " + std::to_string(value)); });
        const Guid flags = service.Last().GetParamGUID(md::key_or_flags::kPending).second;
        center->RequestKey(Guid{}, [&answers, tag](auto key)
                           { answers.push_back(std::string(tag) + (key ? " key" : " no key")); });
        const Guid key = service.Last().GetParamGUID(md::key_or_flags::kPending).second;
        center->SendAccountCommandWithReply(
            1, Inner(2, 14), nullptr,
            [&answers, tag](std::shared_ptr<Center::AccountInfo> info, bool flag)
            {
                answers.push_back(std::string(tag) + " account " +
                                  std::to_string(info ? info->accountID : 999) + " " +
                                  (flag ? "true" : "false"));
            },
            nullptr);
        const Guid account =
            service.Last().GetParamGUID(md::send_account_command::kWithReplyPending).second;
        return std::vector<Guid>{flags, key, account};
    };

    const std::vector<Guid> early = ask("early");
    service.now += std::chrono::seconds(10);
    const std::vector<Guid> late = ask("late");
    service.now += std::chrono::seconds(19);
    center->ExpireRequests();
    EXPECT_TRUE(answers.empty());

    // 30 seconds after the first three: only they are taken out.
    service.now += std::chrono::seconds(1);
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        center->ExpireRequests();
        EXPECT_TRUE(log.Contains("unanswered after 30 seconds"));
    }
    EXPECT_EQ(answers,
              (std::vector<std::string>{"early account 0 false", "early no key", "early flags 0"}));

    // The service's answer after the deadline finds nobody; an answer in
    // time is delivered and not expired again.
    BCommand lateFlags = FromService(13);
    lateFlags.AddParamGUID(md::key_or_flags::kPending, early[0].data());
    lateFlags.AddParamUInt(md::key_or_flags::kAnswer, 5);
    center->HandleIpcCommand(lateFlags);
    BCommand inTime = FromService(13);
    inTime.AddParamGUID(md::key_or_flags::kPending, late[0].data());
    inTime.AddParamUInt(md::key_or_flags::kAnswer, 9);
    center->HandleIpcCommand(inTime);
    EXPECT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers.back(), "late flags 9");

    service.now += std::chrono::seconds(10);
    center->ExpireRequests();
    center->ExpireRequests();
    EXPECT_EQ(answers,
              (std::vector<std::string>{"early account 0 false", "early no key", "early flags 0",
                                        "late flags 9", "late account 0 false", "late no key"}));
}

}  // namespace
}  // namespace Kolmarinth_ManagedDevice
