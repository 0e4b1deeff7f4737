/*
 * Pins the texts of the two error categories, and checks that the helpers for secure network
 * errors compare the category as well as the number.
 */
#include "crypto/errors/SecureNetworkErrors.h"

#include <gtest/gtest.h>

namespace
{

TEST(SecureNetworkErrorsTest, MessagesByCode)
{
    const auto& category = klencrypt::GetSecureNetworkErrorCategory();
    EXPECT_STREQ("SecureNetwork", category.name());
    const char* messages[] = {"Success",           "Wrong data",          "Invalid parameters",
                              "Could not connect", "Invalid response",    "Connection error",
                              "Connection reset",  "Connection not found"};
    // The array index is the error code, so the order of the texts is part of the check.
    for (int code = 0; code < 8; ++code)
    {
        EXPECT_EQ(messages[code], category.message(code));
    }
    // The nearest codes outside the table, 8 and -1, get a text that includes the number; the
    // messaging category below leaves it out.
    EXPECT_EQ("unknown error 8", category.message(8));
    EXPECT_EQ("unknown error -1", category.message(-1));

    const auto& messaging = klencrypt::GetAsyncMessagingErrorCategory();
    EXPECT_STREQ("AsyncMessaging", messaging.name());
    EXPECT_EQ("WrongData", messaging.message(1));
    EXPECT_EQ("Invalid parameters", messaging.message(2));
    EXPECT_EQ("unknown error", messaging.message(0));
    EXPECT_EQ("unknown error", messaging.message(3));

    const auto error = klencrypt::MakeSecureNetworkError(6);
    EXPECT_TRUE(klencrypt::IsSecureNetworkError(error, 6));
    EXPECT_FALSE(klencrypt::IsSecureNetworkError(error, 5));
    // The same value 6 under the messaging category must not match.
    EXPECT_FALSE(klencrypt::IsSecureNetworkError(boost::system::error_code(6, messaging), 6));
}

}  // namespace
