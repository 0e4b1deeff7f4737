#include "app/utilities/TextEncryption.h"

#include <gtest/gtest.h>

#include <cstring>

#include "crypto/storeddata/BuiltInKeyEncryption.h"

namespace klgui
{
namespace
{

TEST(TextEncryptionTest, TheTextWithItsZeroCharacterIsEncryptedWithTheBuiltInKey)
{
    struct Case
    {
        std::wstring text;
        std::uint32_t encryptedLength;
    };
    // Four bytes per character plus four for the zero, padded to 16.
    const Case cases[] = {
        {L"", 16}, {L"abc", 16}, {L"abcd", 32}, {L"Grüße \U0001F600 1234567", 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.encryptedLength);
        const klhelper::ByteArrayTuple encrypted = EncryptedData(c.text);
        ASSERT_EQ(c.encryptedLength, encrypted.Length());
        const klhelper::ByteArrayTuple plain =
            klhelper::DecryptWithBuiltInKey(encrypted.Data(), encrypted.Length(), 0);
        ASSERT_EQ(c.encryptedLength, plain.Length());
        const std::size_t textBytes = (c.text.size() + 1) * sizeof(wchar_t);
        EXPECT_EQ(0, std::memcmp(plain.Data(), c.text.c_str(), textBytes));
        for (std::size_t i = textBytes; i < plain.Length(); ++i)
        {
            EXPECT_EQ(0, plain.Data()[i]);
        }
        if (!c.text.empty())
        {
            EXPECT_NE(0, std::memcmp(encrypted.Data(), c.text.c_str(), sizeof(wchar_t)));
        }
    }
}

}  // namespace
}  // namespace klgui
