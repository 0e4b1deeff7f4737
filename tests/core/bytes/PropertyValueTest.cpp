#include "core/bytes/PropertyValue.h"

#include <gtest/gtest.h>

#include "tests/support/TestBytes.h"

namespace klhelper
{
namespace
{

using kltest::TupleFromHex;

TEST(PropertyValueTest, KindsFollowTheVariantIndex)
{
    EXPECT_EQ(PropertyValue().Kind(), PropertyKindUndefined);
    EXPECT_EQ(PropertyValue(1).Kind(), PropertyKindInt);
    EXPECT_EQ(PropertyValue(L"text").Kind(), PropertyKindString);
    EXPECT_EQ(PropertyValue(false).Kind(), PropertyKindBool);
    EXPECT_EQ(PropertyValue(ByteArrayTuple()).Kind(), PropertyKindByteArray);
    EXPECT_EQ(PropertyValue(std::vector<int>()).Kind(), PropertyKindIntVector);
    EXPECT_EQ(PropertyValue(std::vector<std::wstring>()).Kind(), PropertyKindStringVector);
    EXPECT_EQ(PropertyValue(std::vector<bool>()).Kind(), PropertyKindBoolVector);
    EXPECT_EQ(PropertyValue(std::int64_t{1}).Kind(), PropertyKindInt64);
    EXPECT_EQ(PropertyValue(std::vector<ByteArrayTuple>()).Kind(), PropertyKindByteArrayVector);
    EXPECT_EQ(PropertyValue(std::vector<std::int64_t>()).Kind(), PropertyKindInt64Vector);
    EXPECT_EQ(PropertyValue(1.0).Kind(), PropertyKindDouble);

    EXPECT_THROW(boost::get<bool>(PropertyValue(1)), boost::bad_get);
    EXPECT_EQ(boost::get<int>(PropertyValue(1)), 1);
}

TEST(PropertyValueTest, Equality)
{
    const ByteArrayTuple bytes = TupleFromHex("01 02 03");
    struct Case
    {
        const char* name;
        PropertyValue a;
        PropertyValue b;
        bool equal;
    };
    const Case cases[] = {
        {"undefined", PropertyValue(), PropertyValue(), true},
        {"int", PropertyValue(5), PropertyValue(5), true},
        {"int differs", PropertyValue(5), PropertyValue(6), false},
        {"text", PropertyValue(L"ab"), PropertyValue(L"ab"), true},
        {"text differs", PropertyValue(L"ab"), PropertyValue(L"abc"), false},
        {"bytes in different buffers", PropertyValue(bytes),
         PropertyValue(ByteArrayTuple::Copy(bytes.Data(), 3)), true},
        {"bytes differ", PropertyValue(bytes), PropertyValue(TupleFromHex("01 02 04")), false},
        {"empty byte arrays, any pointers", PropertyValue(ByteArrayTuple()),
         PropertyValue(ByteArrayTuple::Allocate(0)), true},
        {"byte array lists by content",
         PropertyValue(std::vector<ByteArrayTuple>{bytes, ByteArrayTuple()}),
         PropertyValue(
             std::vector<ByteArrayTuple>{TupleFromHex("01 02 03"), ByteArrayTuple::Allocate(0)}),
         true},
        {"byte array lists differ", PropertyValue(std::vector<ByteArrayTuple>{bytes}),
         PropertyValue(std::vector<ByteArrayTuple>{TupleFromHex("01")}), false},
        {"bool lists", PropertyValue(std::vector<bool>{true, false}),
         PropertyValue(std::vector<bool>{true, false}), true},
        {"bool lists differ", PropertyValue(std::vector<bool>{true, false}),
         PropertyValue(std::vector<bool>{true, true}), false},
        {"int lists of other size", PropertyValue(std::vector<int>{1}),
         PropertyValue(std::vector<int>{1, 1}), false},
        {"text lists", PropertyValue(std::vector<std::wstring>{L"a"}),
         PropertyValue(std::vector<std::wstring>{L"a"}), true},
        {"int64 lists", PropertyValue(std::vector<std::int64_t>{-1}),
         PropertyValue(std::vector<std::int64_t>{-1}), true},
        {"0.1 + 0.2 and 0.3", PropertyValue(0.1 + 0.2), PropertyValue(0.3), true},
        {"large doubles must be identical", PropertyValue(1e20), PropertyValue(1e20 + 16384),
         false},
        {"a difference above the epsilon", PropertyValue(0.0), PropertyValue(3e-16), false},
        {"near 1, one part in 1e12", PropertyValue(1.0), PropertyValue(1.0 + 1e-12), false},
        {"tiny doubles are close enough", PropertyValue(1e-17), PropertyValue(-1e-17), true},
        {"int 1 and bool true", PropertyValue(1), PropertyValue(true), false},
        {"int 5 and double 5.0", PropertyValue(5), PropertyValue(5.0), false},
        {"int and int64", PropertyValue(5), PropertyValue(std::int64_t{5}), false},
        {"empty text and empty text list", PropertyValue(L""),
         PropertyValue(std::vector<std::wstring>()), false},
        {"undefined and int 0", PropertyValue(), PropertyValue(0), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

}  // namespace
}  // namespace klhelper
