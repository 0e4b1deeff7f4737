#include "app/url/DecodeURLSchema.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include "core/text/TextConversion.h"
#include "settings/json/JsonText.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using Parameters = std::map<std::wstring, std::wstring>;

struct SchemaCase
{
    const char* text;  // UTF-8
    std::wstring segments;
    Parameters parameters;
};

void ExpectDecoded(const SchemaCase& c)
{
    SCOPED_TRACE(c.text);
    const DecodeURLSchema decoded(klhelper::Utf8ToWString(c.text));
    EXPECT_EQ(decoded.Segments(), c.segments);
    EXPECT_EQ(decoded.Parameters(), c.parameters);
}

TEST(DecodeURLSchemaTest, SplitsAndDecodesSegmentsAndParameters)
{
    const SchemaCase cases[] = {
        {"x/y/?a=1&b=%20c&a=2", L"x/y", {{L"a", L"1"}, {L"b", L" c"}}},
        {"x?a&&b=", L"x", {{L"a", L""}, {L"b", L""}}},
        {"x?", L"x", {{L"", L""}}},
        {"x??a=1", L"x", {{L"a", L"1"}}},
        {"?a=1", L"", {{L"a", L"1"}}},
        {"x?&a", L"x", {{L"", L""}, {L"a", L""}}},
        {"x?a=b=c", L"x", {{L"a", L"b=c"}}},
        {"x?%zz=%4&%=%4g", L"x", {{L"%zz", L"%4"}, {L"%", L"%4g"}}},
        {"a+b?k=1+2", L"a+b", {{L"k", L"1+2"}}},
        {"x?bad=%FF&half=%C3&ok=%C3%A4",
         L"x",
         {{L"bad", L"%FF"}, {L"half", L"%C3"}, {L"ok", L"\u00e4"}}},
        {"p%2F/?%26=%3D", L"p/", {{L"&", L"="}}},
        {"\xC3\xA4/?k=\xE2\x82\xAC", L"\u00e4", {{L"k", L"\u20ac"}}},
        {"x/", L"x", {}},
        {"", L"", {}},
    };
    for (const SchemaCase& c : cases)
    {
        ExpectDecoded(c);
    }
}

TEST(DecodeURLSchemaTest, MoreThanOneQueryIsRefusedAndLogged)
{
    kltest::LogFileCapture log;
    const DecodeURLSchema decoded(L"x?a?b");
    EXPECT_TRUE(decoded.Segments().empty());
    EXPECT_TRUE(decoded.Parameters().empty());
    EXPECT_EQ(log.CountContaining("DecodeURLSchema: invalid segments structure"), 1u);
}

// The same texts through python's urllib.parse: urlsplit separates the path
// from the query, parse_qsl (blank values kept, "+" protected so that it
// stays a plus) splits the pairs, unquote decodes; the first key wins.
TEST(DecodeURLSchemaTest, AgreesWithPythonsUrllib)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::vector<std::string> texts = {
        "kolmarinth://page/sub/?id=12&name=J%C3%BCrgen%20M&flag",
        "chat/open?room=a%26b&text=%E2%82%AC+5&room=second",
        "path%20with%20blanks/?q=%25&empty=&x=1=2",
        "kl:join?meeting=m%2D123&pwd=a%2Bb%3Dc",
        "simple",
        "deep/path/?%F0%9F%98%80=smile&k=%7e",
    };
    const std::string script = R"(
import json, sys, urllib.parse as up
result = []
for text in sys.argv[1:]:
    parts = up.urlsplit(text)
    segments = up.unquote(up.urlunsplit(parts._replace(query="")), errors="strict")
    if segments.endswith("/"):
        segments = segments[:-1]
    parameters = {}
    for key, value in up.parse_qsl(parts.query.replace("+", "%2B"), keep_blank_values=True,
                                   errors="strict"):
        parameters.setdefault(key, value)
    result.append({"segments": segments, "parameters": parameters})
print(json.dumps(result))
)";
    const std::optional<std::string> output = kltest::RunPython(script, texts);
    ASSERT_TRUE(output);
    Json::Value expected;
    ASSERT_TRUE(klhelper::ReadJsonText(*output, expected));
    ASSERT_EQ(expected.size(), texts.size());
    for (Json::ArrayIndex i = 0; i < expected.size(); ++i)
    {
        SchemaCase c{
            texts[i].c_str(), klhelper::Utf8ToWString(expected[i]["segments"].asString()), {}};
        for (const std::string& key : expected[i]["parameters"].getMemberNames())
        {
            c.parameters.emplace(
                klhelper::Utf8ToWString(key),
                klhelper::Utf8ToWString(expected[i]["parameters"][key].asString()));
        }
        ExpectDecoded(c);
    }
}

}  // namespace
