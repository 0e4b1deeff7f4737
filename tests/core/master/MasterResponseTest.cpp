#include "core/master/MasterResponse.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

TEST(MasterResponseTest, FieldsAreSplitAtUnderscoresWithEscapedUnderscoresInside)
{
    const struct
    {
        const wchar_t* text;
        std::vector<std::wstring> fields;
    } cases[] = {
        {L"OK_a@-@b_3", {L"OK", L"a_b", L"3"}},
        {L"OK_1_", {L"OK", L"1", L""}},
        {L"__", {L"", L"", L""}},
        {L"", {L""}},
        {L"single", {L"single"}},
        {L"@-@@-@_x@-", {L"__", L"x@-"}},
        {L"a@-@-@b", {L"a_-@b"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        MasterResponse response;
        response.SetText(c.text);
        EXPECT_EQ(response.GetField(0), L"");
        for (std::size_t i = 0; i < c.fields.size(); ++i)
        {
            EXPECT_EQ(response.GetField(static_cast<std::uint32_t>(i + 1)), c.fields[i]);
        }
        EXPECT_EQ(response.GetField(static_cast<std::uint32_t>(c.fields.size() + 1)), L"");
        EXPECT_EQ(response.GetField(0xFFFFFFFFu), L"");
    }
}

TEST(MasterResponseTest, NewTextIsSplitAfresh)
{
    MasterResponse response;
    response.SetText(L"a_b");
    EXPECT_EQ(response.GetField(2), L"b");
    response.SetText(L"c_d_e");
    EXPECT_EQ(response.GetField(3), L"e");
}

TEST(MasterResponseTest, CopiesOwnTheirBytes)
{
    MasterResponse empty;
    EXPECT_EQ(empty.GetCode(), 0);
    EXPECT_EQ(empty.GetDataLength(), 0u);
    EXPECT_EQ(empty.GetData(), nullptr);

    const std::uint8_t bytes[] = {1, 2, 3};
    MasterResponse original;
    original.SetCode(7);
    original.SetText(L"x_y");
    original.SetData(bytes, sizeof bytes);

    const MasterResponse copy(original);
    original.SetData(nullptr, 0);
    EXPECT_EQ(original.GetData(), nullptr);
    EXPECT_EQ(copy.GetCode(), 7);
    EXPECT_EQ(copy.GetText(), L"x_y");
    ASSERT_EQ(copy.GetDataLength(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(copy.GetData(), copy.GetData() + 3),
              std::vector<std::uint8_t>(bytes, bytes + 3));
}

}  // namespace
}  // namespace klhelper
