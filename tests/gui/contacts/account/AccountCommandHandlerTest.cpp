#include "gui/contacts/account/AccountCommandHandler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommandValues.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/Polling.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klguibackend
{
namespace Detail
{
namespace
{

using klhelper::BCommand;

BCommand ServerCommand(std::uint8_t type, const std::optional<kltest::Bytes>& data)
{
    BCommand command(type);
    klhelper::AddParamUInt8(command, BCommand::kParamCommandClass, 3);
    if (data)
    {
        command.AddParam(93, kltest::ToTuple(*data));
    }
    return command;
}

// What the account's two handlers heard, in order: "106" or "99:<hex>".
struct Heard
{
    std::vector<std::string> lines;
    void Install(AccountCommandHandler& handler)
    {
        handler.SetType106Handler([this] { lines.push_back("106"); });
        handler.SetType99Handler([this](const klhelper::ByteArrayTuple& data)
                                 { lines.push_back("99:" + kltest::ToHex(data)); });
    }
};

TEST(AccountCommandHandlerTest, TheServersOwnCommandsReachTheAccountOnItsDispatcherInOrder)
{
    kltest::LinkedInterface network;
    const auto dispatcher = std::make_shared<kltest::QueueDispatcher>();
    const auto handler = AccountCommandHandler::Create(network.link, dispatcher);
    ASSERT_TRUE(handler);
    Heard heard;
    heard.Install(*handler);

    network.Send(ServerCommand(99, kltest::Bytes{0x01, 0x02, 0xff}));
    network.Send(ServerCommand(106, std::nullopt));
    network.Send(ServerCommand(99, std::nullopt));
    // An account answer type: not this handler's.
    network.Send(ServerCommand(20, kltest::Bytes{0x05}));
    network.Settle();
    EXPECT_TRUE(heard.lines.empty()) << "posted, not run on the link's thread";
    dispatcher->RunAll();
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"99:0102ff", "106", "99:"}));
}

TEST(AccountCommandHandlerTest, HandlersAreLookedUpWhenTheCommandIsDelivered)
{
    const auto dispatcher = std::make_shared<kltest::QueueDispatcher>();
    const auto handler = std::make_shared<AccountCommandHandler>(dispatcher);
    Heard heard;

    // Arrived and delivered before the account set its handlers: dropped.
    EXPECT_TRUE(handler->HandleCommand(std::make_shared<BCommand>(ServerCommand(106, {}))));
    dispatcher->RunAll();
    EXPECT_TRUE(heard.lines.empty());

    // Arrived before, delivered after: the handler set meanwhile hears it.
    EXPECT_TRUE(
        handler->HandleCommand(std::make_shared<BCommand>(ServerCommand(99, kltest::Bytes{0x0a}))));
    heard.Install(*handler);
    dispatcher->RunAll();
    EXPECT_EQ(heard.lines, std::vector<std::string>{"99:0a"});
}

TEST(AccountCommandHandlerTest, WithoutLinkOrDispatcherNothingIsTaken)
{
    EXPECT_FALSE(
        AccountCommandHandler::Create(nullptr, std::make_shared<kltest::QueueDispatcher>()));
    // The process-wide endpoint does not exist in this test.
    EXPECT_FALSE(AccountCommandHandler::Create(std::make_shared<kltest::QueueDispatcher>()));

    AccountCommandHandler handler(nullptr);
    EXPECT_FALSE(handler.HandleCommand(std::make_shared<BCommand>(ServerCommand(106, {}))));
}

}  // namespace
}  // namespace Detail
}  // namespace klguibackend
