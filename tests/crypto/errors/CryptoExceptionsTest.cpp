#include "crypto/errors/CryptoExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace klencrypt
{
namespace
{

// Every family of the layer is caught through the layer's base with code 5,
// and keeps its message and reason.
TEST(CryptoExceptionsTest, EveryFamilyIsAnEncryptionErrorWithItsReason)
{
    const std::vector<std::function<void()>> throwers = {
        [] { throw CryptoException("bad key", 4); },
        [] { throw CertificateException("bad key", 4); },
        [] { throw BuddyDataException("bad key", 4); },
    };
    for (const auto& thrower : throwers)
    {
        try
        {
            thrower();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const DetailedEncryptionError& error)
        {
            const klhelper::CEncryptionError& base = error;
            EXPECT_EQ(base.GetCode(), 5);
            EXPECT_STREQ(base.what(), "bad key");
            EXPECT_EQ(error.GetDetail(), 4);
        }
    }
    EXPECT_EQ(SecureNetworkException("invalid").GetCode(), 5);
}

}  // namespace
}  // namespace klencrypt
