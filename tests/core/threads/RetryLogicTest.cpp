#include "core/threads/RetryLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/errors/RCommandErrorCategory.h"

namespace klhelper
{
namespace
{

using boost::system::error_code;

// Retries exactly the router time-out, like the secure channel's handles
// retry their transient errors.
class TimeoutRetryHandle : public RetryHandle
{
public:
    using RetryHandle::RetryHandle;

    bool ShouldRetry(const error_code& error, const BCommand& /*answer*/) const override
    {
        return error == klrcmd::make_error_code(klrcmd::Timeout);
    }
};

// A retry logic with the send operation of the derived classes.
class TestRetryLogic : public RetryLogic
{
public:
    std::shared_ptr<RetryHandle> SendWithRetry(std::uint32_t destination, const BCommand& command,
                                               RetryHandle::SendFunction send,
                                               CompletionHandler completion, int retries = 2)
    {
        if (IsStopped())
        {
            return nullptr;
        }
        auto handle = std::make_shared<TimeoutRetryHandle>(
            std::move(send), destination, command, WrapCompletionHandler(std::move(completion)),
            retries);
        AddPending(handle);
        handle->Send();
        return handle;
    }
};

// The transport of the tests: records each attempt and keeps its
// acknowledgement function until the test answers it.
struct FakeTransport
{
    struct Attempt
    {
        std::uint32_t destination;
        std::uint8_t commandType;
        RetryHandle::AckFunction ack;
    };

    RetryHandle::SendFunction Function()
    {
        return [this](std::uint32_t destination, const BCommand& command,
                      RetryHandle::AckFunction ack) {
            attempts.push_back({destination, command.GetCommandType(), std::move(ack)});
        };
    }

    // Answers the latest attempt (moving its function out, so it is dropped).
    void Answer(const error_code& error, const BCommand& answer = BCommand())
    {
        RetryHandle::AckFunction ack = std::move(attempts.back().ack);
        attempts.back().ack = nullptr;
        ack(error, answer);
    }

    std::vector<Attempt> attempts;
};

struct Completions
{
    RetryLogic::CompletionHandler Handler()
    {
        return [this](const error_code& error, const BCommand& answer)
        {
            errors.push_back(error);
            answerTypes.push_back(answer.GetCommandType());
        };
    }

    std::vector<error_code> errors;
    std::vector<std::uint8_t> answerTypes;
};

const error_code kTimeout = klrcmd::make_error_code(klrcmd::Timeout);
const error_code kCancel = klrcmd::make_error_code(klrcmd::Cancel);
const error_code kUnknown = klrcmd::make_error_code(klrcmd::UnknownError);
const error_code kNoRoute = klrcmd::make_error_code(klrcmd::NoRoute);

TEST(RetryLogicTest, AttemptsFollowTheScheduleAndTheCompletionRunsOnce)
{
    struct Case
    {
        const char* name;
        std::vector<error_code> answers;  // one per attempt
        std::size_t expectedAttempts;
        error_code expectedError;
    };
    const Case cases[] = {
        {"success at once", {error_code()}, 1, error_code()},
        {"success after one time-out", {kTimeout, error_code()}, 2, error_code()},
        {"three time-outs: two resends, then the failure",
         {kTimeout, kTimeout, kTimeout},
         3,
         kTimeout},
        {"error that is not retried", {kNoRoute}, 1, kNoRoute},
        {"time-out, then a final error", {kTimeout, kNoRoute}, 2, kNoRoute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto logic = std::make_shared<TestRetryLogic>();
        Completions completions;
        FakeTransport transport;
        std::weak_ptr<RetryHandle> handle =
            logic->SendWithRetry(42, BCommand(9), transport.Function(), completions.Handler());
        ASSERT_EQ(1u, logic->GetPendingCount());
        for (const error_code& answer : c.answers)
        {
            transport.Answer(answer, BCommand(answer ? 0 : 77));
        }
        ASSERT_EQ(c.expectedAttempts, transport.attempts.size());
        for (const auto& attempt : transport.attempts)
        {
            EXPECT_EQ(42u, attempt.destination);
            EXPECT_EQ(9, attempt.commandType);
        }
        ASSERT_EQ(1u, completions.errors.size());
        EXPECT_EQ(c.expectedError, completions.errors[0]);
        EXPECT_EQ(c.expectedError ? 0 : 77, completions.answerTypes[0]);
        EXPECT_EQ(0u, logic->GetPendingCount());
        EXPECT_TRUE(handle.expired()) << "the finished handle is still alive";
        logic.reset();
        EXPECT_EQ(1u, completions.errors.size());
    }
}

TEST(RetryLogicTest, StopAndDestructionCancelPendingRequestsOnce)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destroyed" : "stopped");
        auto logic = std::make_shared<TestRetryLogic>();
        Completions completions;
        FakeTransport transport;
        logic->SendWithRetry(1, BCommand(2), transport.Function(), completions.Handler());
        if (destroy)
        {
            logic.reset();
        }
        else
        {
            logic->Stop();
            EXPECT_EQ(nullptr, logic->SendWithRetry(1, BCommand(2), transport.Function(),
                                                    completions.Handler()));
        }
        EXPECT_EQ(std::vector<error_code>{kCancel}, completions.errors);
        EXPECT_EQ(1u, transport.attempts.size());
        // The transport answers late: the handle is gone, nothing happens.
        transport.Answer(error_code());
        EXPECT_EQ(1u, completions.errors.size());
    }
}

TEST(RetryLogicTest, DroppedAcknowledgementFailsTheAttemptWithUnknownError)
{
    auto logic = std::make_shared<TestRetryLogic>();
    Completions completions;
    FakeTransport transport;
    logic->SendWithRetry(1, BCommand(2), transport.Function(), completions.Handler());
    transport.attempts.back().ack = nullptr;  // dropped unanswered
    EXPECT_EQ(std::vector<error_code>{kUnknown}, completions.errors);
    EXPECT_EQ(1u, transport.attempts.size()) << "an unknown error is not retried";
}

TEST(RetryLogicTest, AcknowledgementCalledTwiceCompletesOnce)
{
    auto logic = std::make_shared<TestRetryLogic>();
    Completions completions;
    FakeTransport transport;
    auto handle = logic->SendWithRetry(1, BCommand(2), transport.Function(), completions.Handler());
    RetryHandle::AckFunction ack = transport.attempts.back().ack;
    ack(kTimeout, BCommand());
    ack(kTimeout, BCommand());
    EXPECT_EQ(2u, transport.attempts.size()) << "one resend for two calls of one acknowledgement";
    EXPECT_TRUE(completions.errors.empty());
}

TEST(RetryLogicTest, CompletionAfterTheLogicIsGoneStillReachesTheCaller)
{
    auto logic = std::make_shared<TestRetryLogic>();
    Completions completions;
    FakeTransport transport;
    std::shared_ptr<RetryHandle> handle =
        logic->SendWithRetry(1, BCommand(2), transport.Function(), completions.Handler());
    logic.reset();  // the test's reference keeps the handle alive
    EXPECT_TRUE(completions.errors.empty());
    transport.Answer(error_code(), BCommand(5));
    EXPECT_EQ(std::vector<error_code>{error_code()}, completions.errors);
    EXPECT_EQ(std::vector<std::uint8_t>{5}, completions.answerTypes);
}

TEST(RetryLogicTest, WrappingRequiresSharedOwnershipAndEmptyHandlersOnlyRemove)
{
    TestRetryLogic unowned;
    EXPECT_THROW(unowned.WrapCompletionHandler(nullptr), std::bad_weak_ptr);

    auto logic = std::make_shared<TestRetryLogic>();
    FakeTransport transport;
    logic->SendWithRetry(1, BCommand(2), transport.Function(), nullptr);
    EXPECT_EQ(1u, logic->GetPendingCount());
    transport.Answer(error_code());
    EXPECT_EQ(0u, logic->GetPendingCount());
}

TEST(RetryLogicTest, RCommandCategoryNamesItsCodes)
{
    EXPECT_STREQ("RCommand", klrcmd::GetErrorCategory().name());
    EXPECT_EQ("Cancel", kCancel.message());
    EXPECT_EQ("Command not handled by receiver",
              klrcmd::make_error_code(klrcmd::CommandNotHandled).message());
    EXPECT_EQ("Unknown error 9", klrcmd::GetErrorCategory().message(9));
}

}  // namespace
}  // namespace klhelper
