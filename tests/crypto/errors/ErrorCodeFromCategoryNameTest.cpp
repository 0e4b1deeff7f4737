/*
 * Checks that a category name and a number are turned back into a boost error code of that
 * category, and that an unlisted name throws CategoryParseError with the name in its text.
 */
#include "crypto/errors/ErrorCodeFromCategoryName.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ErrorCodeFromCategoryNameTest, KnownNamesAndUnknownOnes)
{
    for (const char* name :
         {"ManagedDevice", "AsyncMessaging", "SecureNetwork", "RCommand", "system", "generic"})
    {
        SCOPED_TRACE(name);
        const boost::system::error_code code = klclientbase::ErrorCodeFromCategoryName(name, 3);
        EXPECT_STREQ(name, code.category().name());
        EXPECT_EQ(3, code.value());
    }

    // Names match by exact case: "generic" is known above, "Generic" is not.
    for (const char* name : {"Generic", "", "unknown"})
    {
        SCOPED_TRACE(name);
        try
        {
            klclientbase::ErrorCodeFromCategoryName(name, 1);
            ADD_FAILURE() << "no exception";
        }
        catch (const klclientbase::CategoryParseError& error)
        {
            EXPECT_EQ(std::string("Unknown error_category ") + name, error.what());
        }
    }
}

}  // namespace
