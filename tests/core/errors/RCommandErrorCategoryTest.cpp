#include "core/errors/RCommandErrorCategory.h"

#include <gtest/gtest.h>

namespace
{

TEST(RCommandErrorCategoryTest, AckResultsMapToTheirCodes)
{
    struct Case
    {
        std::uint32_t ackResult;
        klrcmd::ErrorCode code;
        const char* message;
    };
    const Case cases[] = {{0, klrcmd::UnknownError, "Unknown error"},
                          {1, klrcmd::Success, "Success"},
                          {2, klrcmd::Timeout, "Timeout"},
                          {3, klrcmd::NoRoute, "No route"},
                          {4, klrcmd::Cancel, "Cancel"},
                          {5, klrcmd::UnknownError, "Unknown error"},
                          {6, klrcmd::CommandNotHandled, "Command not handled by receiver"},
                          {7, klrcmd::UnknownError, "Unknown error"},
                          {0xFFFFFFFF, klrcmd::UnknownError, "Unknown error"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ackResult);
        EXPECT_EQ(c.code, klrcmd::ErrorCodeOfAckResult(c.ackResult));
        const auto error = klrcmd::make_error_code(static_cast<klrcmd::AckResult>(c.ackResult));
        EXPECT_EQ(&klrcmd::GetErrorCategory(), &error.category());
        EXPECT_EQ(c.message, error.message());
    }
    EXPECT_EQ("Unknown error 9", klrcmd::GetErrorCategory().message(9));
    // Registered as an error-code enum: codes compare with their values.
    EXPECT_TRUE(klrcmd::make_error_code(klrcmd::AckResultTimeout) == klrcmd::Timeout);
}

}  // namespace
