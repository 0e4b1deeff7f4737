#include "crypto/storeddata/StoredString.h"

#include <gtest/gtest.h>

#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"

namespace klhelper
{
namespace
{

// The stored form of a text: its UTF-16LE units enciphered with the built-in
// key and Base64-encoded.
std::wstring Stored(const std::wstring& text)
{
    const ByteArrayTuple units = WStringToUtf16Tuple(text, false);
    std::uint32_t length = units.length;
    return Base64Encode(EncryptWithBuiltInKey(units.Data(), length, 0));
}

TEST(StoredStringTest, DecryptsAndDropsTheZeroPadding)
{
    // "one full" is exactly one cipher block: no padding.
    const std::wstring texts[] = {L"proxy password", L"p\u00e4ss \u20ac\U0001F600", L"one full"};
    for (const std::wstring& text : texts)
    {
        EXPECT_EQ(DecryptStoredString(Stored(text)), text);
    }
    // Zero units at the end of the plaintext itself go as well.
    EXPECT_EQ(DecryptStoredString(Stored(std::wstring(L"abc\0\0", 5))), L"abc");
    EXPECT_EQ(DecryptStoredString(Stored(std::wstring(3, L'\0'))), L"");
}

TEST(StoredStringTest, WhatIsNotAStoredValueGivesAnEmptyText)
{
    EXPECT_EQ(DecryptStoredString(L""), L"");
    EXPECT_EQ(DecryptStoredString(L"QUJD"), L"");  // three bytes: not whole cipher blocks
    EXPECT_EQ(DecryptStoredString(L"***"), L"");
}

}  // namespace
}  // namespace klhelper
