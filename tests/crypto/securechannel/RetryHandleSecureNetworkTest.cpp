#include "crypto/securechannel/RetryHandleSecureNetwork.h"

#include <gtest/gtest.h>

#include "core/errors/RCommandErrorCategory.h"
#include "crypto/errors/SecureNetworkErrors.h"

namespace
{

TEST(RetryHandleSecureNetworkTest, OnlyErrorsASecondAttemptMayCureAreRetried)
{
    const klencrypt::RetryHandleSecureNetwork handle(nullptr, 1, klhelper::BCommand(), nullptr);
    EXPECT_EQ(2, handle.GetRetriesLeft());
    const auto& secure = klencrypt::GetSecureNetworkErrorCategory();
    const auto& router = klrcmd::GetErrorCategory();
    struct Case
    {
        int value;
        const boost::system::error_category* category;
        bool retried;
    };
    const Case cases[] = {
        {3, &secure, true},  {5, &secure, true},  {6, &secure, true},
        {7, &secure, true},  {1, &router, true},  {0, &secure, false},
        {1, &secure, false}, {2, &secure, false}, {4, &secure, false},
        {8, &secure, false}, {0, &router, false}, {2, &router, false},
        {3, &router, false}, {5, &router, false}, {1, &boost::system::generic_category(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.category->name()) + " " + std::to_string(c.value));
        EXPECT_EQ(c.retried, handle.ShouldRetry(boost::system::error_code(c.value, *c.category),
                                                klhelper::BCommand()));
    }
}

}  // namespace
