#include "core/text/TextConversion.h"

#include <gtest/gtest.h>

#include "core/bytes/ByteArray.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"

namespace klhelper
{
namespace
{

TEST(ValueSerializationTest, IntegersAreLittleEndianAndLengthChecked)
{
    EXPECT_EQ(TupleToString(SerializeInteger(1)), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(TupleToString(SerializeInteger64(-2)),
              std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8));
    EXPECT_EQ(TupleToString(SerializeBool(true)), std::string("\x01", 1));
    EXPECT_EQ(DeserializeInteger(SerializeInteger(-123456)), -123456);
    for (std::uint32_t len : {0u, 3u, 5u})
    {
        SCOPED_TRACE(len);
        try
        {
            DeserializeInteger(ByteArrayTuple::Allocate(len));
            FAIL() << "no exception";
        }
        catch (const CException& e)
        {
            EXPECT_STREQ(e.what(), "DeserializeInteger(): buffer size does not fit");
        }
    }
}

TEST(ValueSerializationTest, StringTupleCountsTheTerminatorOnlyWhenAsked)
{
    EXPECT_EQ(TupleToString(ConvertStringToByteArrayTuple("abc", true)), std::string("abc\0", 4));
    EXPECT_EQ(TupleToString(ConvertStringToByteArrayTuple("abc", false)), "abc");
}

TEST(TextConversionTest, Utf16TupleRoundTripsWithAndWithoutTerminator)
{
    EXPECT_EQ(TupleToString(WStringToUtf16Tuple(L"", true)), std::string("\0\0", 2));
    EXPECT_EQ(WStringToUtf16Tuple(L"", false).length, 0u);
    const std::wstring text = L"A\u00e9\u20ac\U0001F600";
    const ByteArrayTuple tuple = WStringToUtf16Tuple(text, true);
    // 3 BMP units, one surrogate pair, terminator.
    EXPECT_EQ(tuple.length, 2u * (3 + 2 + 1));
    EXPECT_EQ(TupleToString(tuple).substr(6, 4), std::string("\x3d\xd8\x00\xde", 4));
    EXPECT_EQ(Utf16TupleToWString(tuple, true), text);
}

TEST(TextConversionTest, Utf16DecodingEdgeCases)
{
    const std::uint8_t one[] = {0x41};
    EXPECT_EQ(Utf16ToWString(one, 1, true), L"");
    const std::uint8_t charAndZero[] = {0x41, 0x00, 0x00, 0x00};
    EXPECT_EQ(Utf16ToWString(charAndZero, 4, true), L"A");
    const std::uint8_t oddTail[] = {0x41, 0x00, 0x42};
    EXPECT_EQ(Utf16ToWString(oddTail, 3, false), L"A");
    const std::uint8_t lonelySurrogate[] = {0x00, 0xd8, 0x42, 0x00};
    EXPECT_EQ(Utf16ToWString(lonelySurrogate, 4, false), L"B");
    // Misaligned source pointer.
    const std::uint8_t shifted[] = {0xff, 0x43, 0x00};
    EXPECT_EQ(Utf16ToWString(shifted + 1, 2, false), L"C");
}

TEST(TextConversionTest, Utf8DropsOrSubstitutesInvalidCharacters)
{
    const std::wstring withSurrogate = std::wstring(L"a") + wchar_t(0xD800) + L"b";
    EXPECT_EQ(WStringToUtf8(withSurrogate), "ab");
    EXPECT_EQ(WStringToUtf8CF(withSurrogate), "a?b");
    EXPECT_EQ(WStringToUtf8(L"\u00e9\U0001F600"), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf8ToWString("\xc3\xa9\xf0\x9f\x98\x80"), L"\u00e9\U0001F600");
    EXPECT_EQ(Utf8ToWString("a\xff"
                            "b\xc0\x80"),
              L"ab");  // bad byte, overlong NUL
    EXPECT_EQ(Utf8ToWStringCF("a\xff"), L"");
    EXPECT_EQ(Utf8ToWStringCF(nullptr), L"");
    EXPECT_EQ(Utf8ToWStringCF("ok"), L"ok");
}

// Every form holds the same text whether it is ASCII throughout or has one
// character beyond ASCII anywhere (at the start, in the middle, at the end),
// NUL and DEL included; a unit that is no character is dropped (or, in the
// substituting form, a '?') wherever it stands.
TEST(TextConversionTest, EveryFormHoldsTheSameTextWithAndWithoutCharactersBeyondAscii)
{
    using namespace std::string_literals;
    const struct
    {
        std::wstring wide;
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {L"", "", u""},
        {L"plain ASCII 0123 ~", "plain ASCII 0123 ~", u"plain ASCII 0123 ~"},
        {L"nul\0del\x7f"s, "nul\0del\x7f"s, u"nul\0del\x7f"s},
        {L"\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9", u"\u00e9t\u00e9"},
        {L"at \u0080 once", "at \xc2\x80 once", u"at \u0080 once"},
        {L"last \U0001F600", "last \xf0\x9f\x98\x80", u"last \U0001F600"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(WStringToUtf8(c.wide), c.utf8);
        EXPECT_EQ(WStringToUtf8CF(c.wide), c.utf8);
        EXPECT_EQ(WStringToUtf16(c.wide), c.utf16);
        EXPECT_EQ(Utf8ToWString(c.utf8), c.wide);
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
        EXPECT_EQ(Utf16ToWString(c.utf16), c.wide);
    }
    for (const std::wstring& text : {std::wstring(1, wchar_t(0xDC00)) + L"ab",
                                     L"a"s + wchar_t(0x110000) + L"b", L"ab"s + wchar_t(-1)})
    {
        SCOPED_TRACE(WStringToUtf8CF(text));
        EXPECT_EQ(WStringToUtf8(text), "ab");
        EXPECT_EQ(WStringToUtf16(text), u"ab");
        EXPECT_EQ(WStringToUtf8CF(text).size(), 3u);
    }
    EXPECT_EQ(Utf8ToWString("a\x80"), L"a");
    EXPECT_EQ(Utf16ToWString(u"\xdc00"s + u"b"), L"b");
}

// A broken sequence costs only its own bytes: the character that cut it
// short is read as itself, in every decoder of UTF-8.
TEST(TextConversionTest, Utf8ReadingGoesOnRightAfterABrokenSequence)
{
    const struct
    {
        const char* bytes;
        const wchar_t* wide;
        const char16_t* utf16;
    } cases[] = {
        {"\xe2"
         "A",
         L"A", u"A"},  // a three-byte lead before ASCII
        {"\xf0\x9f\x98"
         "B",
         L"B", u"B"},                                // a four-byte sequence cut after three
        {"\xe2\x82\xc3\xa9", L"\u00e9", u"\u00e9"},  // cut short by another lead
        {"\xed\xa0\x80"
         "C",
         L"C", u"C"},                    // an encoded surrogate
        {"\xf4\x90\x80\x80", L"", u""},  // above U+10FFFF
        {"\xe0\x80\xaf", L"", u""},      // an overlong '/'
        {"\x80"
         "D\xf0\x9f\x98\x80",
         L"D\U0001F600", u"D\U0001F600"},  // a stray continuation byte; a pair
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Utf8ToWString(c.bytes), c.wide);
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.utf16);
        EXPECT_EQ(Utf8ToWStringCF(c.bytes), L"");
    }
}

TEST(TextConversionTest, StringToIntAcceptsOnlyWholeDecimalNumbers)
{
    struct Case
    {
        const wchar_t* text;
        int expected;
    } cases[] = {{L"", 7},
                 {L"12a", 7},
                 {L"-5", -5},
                 {L"+5", 5},
                 {L"2147483647", 2147483647},
                 {L"2147483648", 7},
                 {L"-2147483648", -2147483647 - 1},
                 {L"-", 7},
                 {L" 1", 7},
                 {L"99999999999999999999", 7}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(StringToInt(c.text, 7), c.expected) << "case '" << WStringToUtf8(c.text) << "'";
    }
    EXPECT_EQ(IntToString(-42), L"-42");
}

TEST(TextConversionTest, Utf16UnitsKeepOneUnitPerCharacter)
{
    std::uint16_t* units = WStringToUtf16Units(L"hi");
    EXPECT_EQ(units[0], u'h');
    EXPECT_EQ(units[2], 0);
    EXPECT_EQ(Utf16UnitsToWString(units, 2), L"hi");
    delete[] units;
}

TEST(ByteArrayTest, CopiesAreIndependentUnlessShared)
{
    ByteArray original("abc", 3);
    ByteArray copy(original);
    copy.GetData()[0] = 'x';
    EXPECT_EQ(original.GetData()[0], 'a');

    ByteArray shared(original, true);
    shared.GetData()[0] = 'y';
    EXPECT_EQ(original.GetData()[0], 'y');

    ByteArray assigned;
    assigned = original;
    assigned = assigned;
    EXPECT_TRUE(assigned == original.AsTuple());
    EXPECT_EQ(TupleToString(original.Concatenate(ByteArrayTuple::Copy("de", 2))), "ybcde");
}

}  // namespace
}  // namespace klhelper
