#pragma once

// Helpers of the stored-data key and contact-list encryption tests.

#include <gtest/gtest.h>

#include <string>

#include "crypto/errors/CryptoExceptions.h"

namespace kltest
{

// Runs `operation` and checks that it throws CryptoException with exactly
// this text and reason code.
template <typename Operation>
void ExpectCryptoError(Operation&& operation, const std::string& text, int reason)
{
    try
    {
        operation();
        ADD_FAILURE() << "no exception, expected: " << text;
    }
    catch (const klencrypt::CryptoException& error)
    {
        EXPECT_EQ(text, error.what());
        EXPECT_EQ(reason, error.GetDetail()) << text;
    }
}

}  // namespace kltest
