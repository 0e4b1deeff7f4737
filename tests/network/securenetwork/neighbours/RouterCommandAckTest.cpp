#include "network/securenetwork/neighbours/RouterCommandAck.h"

#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klhelper::CRCmdAck;

TEST(RouterCommandAckTest, AChildsHandlerRunsFirstOnTheSharedContent)
{
    std::vector<std::string> order;
    std::uint32_t sentResult = 0;
    std::uint32_t sentLength = 0;
    auto root = CRCmdAck::Create(
        [&](CRCmdAck::TContent& content)
        {
            order.push_back("root");
            sentResult = content.ackResult;
            sentLength = content.payload.Length();
        });
    auto child = root->CreateChild(
        [&](CRCmdAck::TContent& content)
        {
            order.push_back("child");
            content.payload = klhelper::ByteArrayTuple::Allocate(9);  // a transform
        });
    child->Complete(klhelper::ByteArrayTuple::Allocate(3), 1);
    EXPECT_EQ(std::vector<std::string>({"child", "root"}), order);
    EXPECT_EQ(1u, sentResult);
    EXPECT_EQ(9u, sentLength);
    child.reset();
    root.reset();
    EXPECT_EQ(2u, order.size()) << "each handler runs once";
}

TEST(RouterCommandAckTest, AnAbandonedAcknowledgementReportsNotHandledAfterItsChildren)
{
    std::vector<std::string> order;
    std::uint32_t result = 0;
    auto root = CRCmdAck::Create(
        [&](CRCmdAck::TContent& content)
        {
            order.push_back("root");
            result = content.ackResult;
        });
    auto child = root->CreateChild([&](CRCmdAck::TContent&) { order.push_back("child"); });
    root.reset();
    EXPECT_TRUE(order.empty()) << "the child keeps its parent";
    child.reset();
    EXPECT_EQ(std::vector<std::string>({"child", "root"}), order);
    EXPECT_EQ(6u, result);
}

TEST(RouterCommandAckTest, AckResultsAsRouterCommandErrors)
{
    const std::pair<std::uint32_t, int> table[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3},
                                                   {5, 5}, {6, 4}, {0, 5}, {7, 5}};
    for (const auto& [result, code] : table)
    {
        EXPECT_EQ(klrcmd::make_error_code(static_cast<klrcmd::ErrorCode>(code)),
                  klrcmd::MakeErrorCodeFromAck(result))
            << result;
    }

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    boost::system::error_code error;
    klhelper::BCommand answer(99);
    const auto handler = [&](const boost::system::error_code& e, const klhelper::BCommand& a)
    {
        error = e;
        answer = a;
    };
    klrcmd::AckWrapper(handler, 1, 42, klhelper::BCommand(7).Serialize());
    EXPECT_FALSE(error);
    EXPECT_EQ(7, answer.GetCommandType());
    klrcmd::AckWrapper(handler, 6, 42, klhelper::BCommand(7).Serialize());
    EXPECT_EQ(klrcmd::make_error_code(klrcmd::CommandNotHandled), error);
    EXPECT_EQ(0, answer.GetCommandType()) << "no reply with an error";
    klrcmd::AckWrapper(handler, 1, 42, klhelper::ByteArrayTuple::Allocate(1));
    EXPECT_FALSE(error);
    EXPECT_EQ(0, answer.GetCommandType());
    EXPECT_TRUE(log.Contains("klrcmd::AckWrapper(): deserialize of data failed from 42"));
    klrcmd::AckWrapper(nullptr, 1, 42, klhelper::ByteArrayTuple());
}

}  // namespace
