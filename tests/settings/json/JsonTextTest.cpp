#include "settings/json/JsonText.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

#include "core/text/TextConversion.h"
#include "settings/policy/PolicyJson.h"

namespace
{

using klhelper::kJsonNestingLimit;

// A number inside `depth` arrays, closed or left open.
std::string NestedArrays(unsigned depth, bool closed = true)
{
    return std::string(depth, '[') + "1" + (closed ? std::string(depth, ']') : std::string());
}

// A number inside `depth` objects, each the member "a" of the one outside it.
std::string NestedObjects(unsigned depth)
{
    std::string text;
    for (unsigned level = 0; level < depth; ++level)
    {
        text += R"({"a":)";
    }
    return text + "1" + std::string(depth, '}');
}

TEST(JsonTextTest, NestingUpToTheLimitReadsAndDeeperIsRefusedAsMalformed)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"arrays just inside the limit", NestedArrays(kJsonNestingLimit - 1), true},
        {"objects just inside the limit", NestedObjects(kJsonNestingLimit - 1), true},
        {"arrays at the limit", NestedArrays(kJsonNestingLimit), false},
        {"objects at the limit", NestedObjects(kJsonNestingLimit), false},
        // The inputs that ended the process: 64 open brackets, and 1,100
        // levels, past the library's own default limit of 1,000.
        {"64 open brackets", std::string(64, '['), false},
        {"1100 open brackets", std::string(1100, '['), false},
        {"1100 closed arrays", NestedArrays(1100), false},
        {"1100 objects", NestedObjects(1100), false},
        {"deep inside a member", R"({"module": "x", "list": )" + std::string(64, '['), false},
    };
    for (const Case& testCase : cases)
    {
        SCOPED_TRACE(testCase.name);
        Json::Value root("untouched");
        std::string errors;
        EXPECT_EQ(klhelper::ReadJsonText(testCase.text, root, errors), testCase.reads);
        if (!testCase.reads)
        {
            EXPECT_FALSE(errors.empty());
            EXPECT_EQ(root, Json::Value("untouched"));
        }
    }
}

TEST(JsonTextTest, CommentsAreDroppedAndSyntaxErrorsRefusedWithAReason)
{
    Json::Value root;
    ASSERT_TRUE(klhelper::ReadJsonText("// policy\n{\"a\": /* one */ 1}", root));
    EXPECT_EQ(root["a"].asInt(), 1);
    EXPECT_FALSE(root["a"].hasComment(Json::commentBefore));

    for (const char* text : {"", "{", "{\"a\" 1}", "[1 2]", "\"open"})
    {
        SCOPED_TRACE(text);
        Json::Value untouched(7);
        std::string errors;
        EXPECT_FALSE(klhelper::ReadJsonText(text, untouched, errors));
        EXPECT_FALSE(errors.empty());
        EXPECT_EQ(untouched, Json::Value(7));
    }
}

// The policy readers of the settings all read through the object reader.
TEST(JsonTextTest, PolicyTextsNestedTooDeepAreNoObject)
{
    Json::Value object;
    EXPECT_TRUE(klhelper::ParsePolicyJsonObject(
        klhelper::Utf8ToWString(R"({"AccessType": 1, "x": )" + NestedArrays(10) + "}"), object));
    for (const std::string& text :
         {NestedObjects(1100), std::string(1100, '['),
          R"({"AccessType": 1, "x": )" + NestedArrays(kJsonNestingLimit) + "}"})
    {
        EXPECT_FALSE(klhelper::ParsePolicyJsonObject(klhelper::Utf8ToWString(text), object));
    }
}

}  // namespace
