#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "session/CEventProperties.h"

namespace
{

using klshared::CEventProperties;

TEST(EventPropertiesTest, EachGetterReadsOnlyItsOwnKind)
{
    CEventProperties properties;
    properties.SetBool(1, true);
    properties.SetInt(2, -7);
    properties.SetInt64(3, 1LL << 40);
    properties.SetValue(4, std::make_shared<klshared::CEventValueFloat>(2.5f));
    properties.SetString(5, L"pass\u00e9");
    properties.SetValue(
        6, std::make_shared<klshared::CEventValueBuffer>(klhelper::ByteArrayTuple::Copy("abc", 3)));
    properties.SetUInt(8, 0xFFFFFFF0u);

    EXPECT_TRUE(properties.GetBool(1));
    EXPECT_EQ(properties.GetInt(2), -7);
    EXPECT_EQ(properties.GetInt64(3), 1LL << 40);
    EXPECT_EQ(properties.GetFloat(4), 2.5f);
    EXPECT_EQ(properties.GetString(5), L"pass\u00e9");
    const klhelper::ByteArrayTuple buffer = properties.GetBuffer(6);
    ASSERT_EQ(buffer.Length(), 3u);
    EXPECT_EQ(std::memcmp(buffer.Data(), "abc", 3), 0);
    EXPECT_EQ(properties.GetUInt(8), 0xFFFFFFF0u);

    // Every key read through every other getter, and a missing key, give the default.
    for (const int key : {1, 2, 3, 4, 5, 6, 8, 99})
    {
        SCOPED_TRACE(key);
        EXPECT_EQ(properties.HasValue(key), key != 99);
        EXPECT_EQ(properties.GetValue(key) == nullptr, key == 99);
        if (key != 1)
        {
            EXPECT_FALSE(properties.GetBool(key));
        }
        if (key != 2)
        {
            EXPECT_EQ(properties.GetInt(key), 0);
        }
        if (key != 3)
        {
            EXPECT_EQ(properties.GetInt64(key), 0);
        }
        if (key != 4)
        {
            EXPECT_EQ(properties.GetFloat(key), 0.0f);
        }
        if (key != 5)
        {
            EXPECT_EQ(properties.GetString(key), L"");
        }
        if (key != 6)
        {
            EXPECT_TRUE(properties.GetBuffer(key).Empty());
        }
        if (key != 8)
        {
            EXPECT_EQ(properties.GetUInt(key), 0u);
        }
    }
    EXPECT_EQ(properties.GetValue(8)->GetKind(), 8);
}

TEST(EventPropertiesTest, SettingAKeyAgainKeepsOnlyTheSecondValue)
{
    CEventProperties properties;
    EXPECT_TRUE(properties.SetInt(1000, 1));
    EXPECT_TRUE(properties.SetInt64(1000, 2));
    EXPECT_EQ(properties.GetInt(1000), 0);
    EXPECT_EQ(properties.GetInt64(1000), 2);
    properties.SetValue(1000, nullptr);
    EXPECT_FALSE(properties.HasValue(1000));
}

}  // namespace
