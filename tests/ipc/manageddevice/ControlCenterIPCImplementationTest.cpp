#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

#include <gtest/gtest.h>

#include "core/errors/ManagedDeviceErrorCategory.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/text/TextConversion.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "tests/support/TestBytes.h"
#include "transport/router/CRCmdAck.h"

namespace Kolmarinth_ManagedDevice
{
namespace
{

using klhelper::BCommand;
using Center = ControlCenterIPCImplementation;
using Guid = Center::Guid;

// The service's side of the link: what the centre sent, and whether the
// service is there.
struct ServiceSide
{
    std::vector<std::pair<BCommand, bool>> sent;
    bool linked = true;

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
    return command.GetParamUInt(1).second;
}

BCommand FromService(std::uint32_t function)
{
    BCommand command(71, 1, nullptr);
    command.AddParamUInt(1, function);
    return command;
}

BCommand Inner(std::uint8_t type, std::uint8_t commandClass)
{
    return BCommand(type, commandClass, nullptr);
}

TEST(ControlCenterTest, OutgoingFunctionsCarryTheirParametersToTheService)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender());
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
        EXPECT_EQ(message.GetParamUChar(254).second, 1);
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
    const auto center = std::make_shared<Center>(service.Sender());
    std::vector<boost::system::error_code> heard;
    std::vector<std::uint8_t> replyTypes;
    const auto handler = [&](const boost::system::error_code& error, const BCommand& reply)
    {
        heard.push_back(error);
        replyTypes.push_back(reply.GetCommandType());
    };
    center->SendAccountCommand(1, Inner(2, 14), handler, nullptr);
    const std::uint32_t first = service.Last().GetParamUInt(4).second;
    center->SendAccountCommand(1, Inner(2, 14), handler, nullptr);
    const std::uint32_t second = service.Last().GetParamUInt(4).second;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(second, first + 1);

    // A reply with an error of a known category and a reply command.
    BCommand reply = FromService(5);
    reply.AddParamUInt(2, first);
    reply.AddParamUInt(3, 2);
    reply.AddParam(4, std::wstring(L"RCommand"));
    reply.AddParam(5, Inner(33, 3).Serialize());
    center->HandleIpcCommand(reply);
    // Again: nobody waits any more.
    center->HandleIpcCommand(reply);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], klrcmd::make_error_code(klrcmd::NoRoute));
    EXPECT_EQ(replyTypes[0], 33);

    // An unknown category leaves the handler waiting; a success reaches it.
    BCommand unknown = FromService(5);
    unknown.AddParamUInt(2, second);
    unknown.AddParamUInt(3, 1);
    unknown.AddParam(4, std::wstring(L"NoSuchCategory"));
    center->HandleIpcCommand(unknown);
    EXPECT_EQ(heard.size(), 1u);
    BCommand success = FromService(5);
    success.AddParamUInt(2, second);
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
    const auto center = std::make_shared<Center>(service.Sender());
    int first = 0;
    int second = 0;
    auto keep = center->RegisterCommandCallback(14, 7, [&](const auto&) { ++first; });
    const Guid firstGuid = service.Last().GetParamGUID(4).second;
    std::shared_ptr<klhelper::CRCmdAck> kept;
    auto keep2 = center->RegisterCommandCallback(14, 7,
                                                 [&](const Center::CallbackData& data)
                                                 {
                                                     ++second;
                                                     kept = data.acknowledgement;
                                                 });
    const Guid secondGuid = service.Last().GetParamGUID(4).second;
    EXPECT_NE(firstGuid, secondGuid);

    const auto data = [](std::optional<BCommand> command, std::optional<BCommand> inner2)
    {
        BCommand record;
        record.AddParamUInt(1, 1);
        if (command)
        {
            record.AddParam(2, command->Serialize());
        }
        record.AddParamUInt(3, 99);
        if (inner2)
        {
            record.AddParam(4, inner2->Serialize());
        }
        return record.Serialize();
    };
    const auto deliver = [&](const Guid& guid, std::uint32_t ackID, std::optional<BCommand> command,
                             std::optional<BCommand> inner2)
    {
        service.sent.clear();
        BCommand message = FromService(6);
        message.AddParam(2, data(command, inner2));
        message.AddParamUInt(3, ackID);
        message.AddParamGUID(4, guid.data());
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
    EXPECT_EQ(service.Last().GetParamUInt(2).second, 31u);
    EXPECT_EQ(service.Last().GetParamUInt(3).second, 0u);
    EXPECT_FALSE(service.Last().HasParam(4));
    EXPECT_TRUE(service.Last().HasParam(5));

    // Nobody subscribed: the sender hears "not handled" of RCommand.
    deliver(Guid{9}, 32, Inner(8, 14), std::nullopt);
    ASSERT_EQ(service.sent.size(), 1u);
    EXPECT_EQ(service.Last().GetParamUInt(3).second, 4u);
    EXPECT_EQ(service.Last().GetParamString(4).second, L"RCommand");

    // The service's own managed-device command reaches no subscriber.
    int managed = 0;
    auto keep3 = center->RegisterCommandCallback(14, 31, [&](const auto&) { ++managed; });
    const Guid managedGuid = service.Last().GetParamGUID(4).second;
    deliver(managedGuid, 0, Inner(31, 14), std::nullopt);
    EXPECT_EQ(managed, 0);
    // Neither does data without a command.
    deliver(firstGuid, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(first, 1);
}

TEST(ControlCenterTest, PendingRequestsAreAnsweredOnceByTheirGuid)
{
    ServiceSide service;
    const auto center = std::make_shared<Center>(service.Sender());

    std::vector<std::uint32_t> flags;
    center->RequestFlags(Guid{7}, [&](std::uint32_t value) { flags.push_back(value); });
    const Guid flagsGuid = service.Last().GetParamGUID(2).second;
    EXPECT_EQ(service.Last().GetParamGUID(3).second, Guid{7});
    BCommand flagsReply = FromService(13);
    flagsReply.AddParamGUID(2, flagsGuid.data());
    flagsReply.AddParamUInt(4, 0x15);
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
        keyReply.AddParamGUID(2, service.Last().GetParamGUID(2).second.data());
        if (good)
        {
            keyReply.AddParam(4, rsa->ExportEncryptionKey());
        }
        else
        {
            const std::uint8_t junk[] = {1, 2, 3};
            keyReply.AddParam(4, junk, sizeof junk);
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
    accountReply.AddParam(2, account.Serialize());
    accountReply.AddParamGUID(3, service.Last().GetParamGUID(6).second.data());
    const std::uint8_t yes = 1;
    accountReply.AddParam(4, &yes, 1);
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

}  // namespace
}  // namespace Kolmarinth_ManagedDevice
