#include "settings/plist/PlistXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "settings/storage/PreferenceDomain.h"
#include "tests/settings/plist/PlistDescription.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"

namespace klhelper
{
namespace
{

PlistValue EveryKind()
{
    PlistValue::DictionaryType nested;
    nested["inner"] = PlistValue::Integer(-7);
    PlistValue::DictionaryType entries;
    entries["text"] = PlistValue::String("a < b & \"c\" \xC3\xA9 \xF0\x9F\x98\x80\ttab\nline");
    entries["integer"] = PlistValue::Integer(1099511627776);
    entries["negative"] = PlistValue::Integer(-2147483648LL);
    entries["unsigned"] = PlistValue::UnsignedInteger(18446744073709551615ULL);
    entries["real"] = PlistValue::Real(1.5);
    entries["true"] = PlistValue::Boolean(true);
    entries["false"] = PlistValue::Boolean(false);
    entries["data"] = PlistValue::Data({0, 1, 2, 250, 255, 10, 13});
    entries["empty data"] = PlistValue::Data({});
    entries["date"] = PlistValue::Date(1700000000);
    entries["array"] =
        PlistValue::Array({PlistValue::Integer(1), PlistValue::String(""), PlistValue::Array()});
    entries["dict"] = PlistValue::Dictionary(nested);
    entries["empty dict"] = PlistValue::Dictionary();
    entries["Temp\\Key"] = PlistValue::String("backslash in a key");
    return PlistValue::Dictionary(entries);
}

TEST(PlistXmlTest, WrittenDocumentParsesBackToTheSameValue)
{
    const PlistValue original = EveryKind();
    PlistValue parsed;
    std::string error;
    ASSERT_TRUE(ParsePlistXml(WritePlistXml(original), parsed, error)) << error;
    EXPECT_EQ(parsed, original);
}

TEST(PlistXmlTest, PythonPlistlibReadsWhatTheStorageWrites)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    kltest::SettingsTestHome home;
    PreferenceDomain domain("com.example.kinds", PreferenceUserScope::CurrentUser,
                            PreferenceHostScope::AnyHost);
    const PlistValue value = EveryKind();
    ASSERT_TRUE(domain.Modify(
        [&](PreferenceDomain::Dictionary& entries)
        {
            entries = value.DictionaryValue();
            return true;
        }));
    const auto described = kltest::RunPython(
        std::string(kltest::kPythonDescribe) + "print(d(plistlib.load(open(sys.argv[1], 'rb'))))",
        {domain.GetFilePath()});
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(*described, kltest::DescribePlist(value) + "\n");
}

TEST(PlistXmlTest, StorageReadsWhatPythonPlistlibWrites)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    kltest::SettingsTestHome home;
    PreferenceDomain domain("com.example.python", PreferenceUserScope::CurrentUser,
                            PreferenceHostScope::AnyHost);
    const char* const script = R"(
import plistlib, sys, os, datetime
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
value = {'text': 'a < b & "c" \u00e9 \U0001F600\tx', 'integer': 2**40, 'negative': -5,
         'unsigned': 2**64 - 1,
         'real': 0.1, 'inf': float('inf'), 'true': True, 'false': False,
         'data': bytes(range(256)), 'date': datetime.datetime(2023, 11, 14, 22, 13, 20),
         'array': [1, 'two', [3.5]], 'dict': {'inner': {'deeper': 'x'}}, 'empty': {}}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(value, f)
print('ok')
)";
    ASSERT_EQ(kltest::RunPython(script, {domain.GetFilePath()}).value_or(""), "ok\n");
    const PreferenceDomain::Dictionary entries = domain.CopyAll();
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries.at("text").StringValue(), "a < b & \"c\" \xC3\xA9 \xF0\x9F\x98\x80\tx");
    EXPECT_EQ(entries.at("integer").IntegerValue(), 1099511627776);
    EXPECT_EQ(entries.at("negative").IntegerValue(), -5);
    EXPECT_EQ(entries.at("unsigned"), PlistValue::UnsignedInteger(18446744073709551615ULL));
    EXPECT_DOUBLE_EQ(entries.at("real").RealValue(), 0.1);
    EXPECT_TRUE(std::isinf(entries.at("inf").RealValue()));
    EXPECT_EQ(entries.at("true"), PlistValue::Boolean(true));
    EXPECT_EQ(entries.at("false"), PlistValue::Boolean(false));
    ASSERT_EQ(entries.at("data").DataValue().size(), 256u);
    EXPECT_EQ(entries.at("data").DataValue()[255], 255);
    EXPECT_EQ(entries.at("date"), PlistValue::Date(1700000000));
    EXPECT_EQ(entries.at("array").ArrayValue().at(2).ArrayValue().at(0), PlistValue::Real(3.5));
    EXPECT_EQ(entries.at("dict").DictionaryValue().at("inner").DictionaryValue().at("deeper"),
              PlistValue::String("x"));
    EXPECT_TRUE(entries.at("empty").DictionaryValue().empty());
}

// XML 1.0 has no place for the C0 controls other than tab, line feed and
// carriage return, nor for U+FFFE and U+FFFF, raw or as references. Taking
// them would let the next write of the domain change the value ('?').
TEST(PlistXmlTest, CharactersXmlForbidsAreRefusedAsPlistlibRefusesThem)
{
    const auto inString = [](const std::string& body)
    { return "<plist><string>" + body + "</string></plist>"; };
    struct Case
    {
        const char* name;
        std::string document;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"raw start of heading",
         inString("a\x01"
                  "b"),
         false},
        {"raw zero", inString(std::string("a\0b", 3)), false},
        {"raw escape", inString("\x1B"), false},
        {"reference to 1", inString("a&#1;b"), false},
        {"hex reference to 1F", inString("&#x1F;"), false},
        {"raw U+FFFE", inString("\xEF\xBF\xBE"), false},
        {"reference to FFFF", inString("&#xFFFF;"), false},
        {"in a key", "<plist><dict><key>a\x02</key><true/></dict></plist>", false},
        {"in a comment", "<plist><!-- \x03 --><true/></plist>", false},
        {"in CDATA", inString("<![CDATA[\x04]]>"), false},
        {"in an attribute", "<plist version=\"\x05\"><true/></plist>", false},
        {"between elements", "<plist>\x0B<true/></plist>", false},
        {"tab and line feed", inString("a\tb\nc"), true},
        {"references to tab and carriage return", inString("&#9;&#13;&#x0D;"), true},
        {"delete and C1 controls", inString("\x7F\xC2\x80\xC2\x9F"), true},
        {"reference to 85", inString("&#x85;"), true},
        {"last characters", inString("&#xFFFD;&#x10FFFF;"), true},
    };
    std::vector<std::string> ours;
    std::vector<std::string> documents;
    for (const Case& c : cases)
    {
        PlistValue value;
        std::string error;
        const bool parsed = ParsePlistXml(c.document, value, error);
        EXPECT_EQ(parsed, c.accepted) << c.name;
        ours.push_back(parsed ? "ok:" + kltest::DescribePlist(value) : "refused");
        documents.push_back(kltest::HexOf(c.document));
    }
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto verdicts = kltest::RunPython(std::string(kltest::kPythonDescribe) + R"(
for document in sys.argv[1:]:
    try:
        print('ok:' + d(plistlib.loads(bytes.fromhex(document))))
    except Exception:
        print('refused')
)",
                                            documents);
    ASSERT_TRUE(verdicts.has_value());
    std::string expected;
    for (const std::string& verdict : ours)
    {
        expected += verdict + "\n";
    }
    EXPECT_EQ(*verdicts, expected);
}

TEST(PlistXmlTest, WriterPutsNothingInADocumentThatTheReaderRefuses)
{
    PlistValue::DictionaryType entries;
    entries["key\x1F"] = PlistValue::String(
        "a\x01"
        "b\xEF\xBF\xBE"
        "c\xEF\xBF\xBF"
        "d\re");
    PlistValue parsed;
    std::string error;
    ASSERT_TRUE(ParsePlistXml(WritePlistXml(PlistValue::Dictionary(entries)), parsed, error))
        << error;
    PlistValue::DictionaryType expected;
    expected["key?"] = PlistValue::String("a?b?c?d\re");
    EXPECT_EQ(parsed, PlistValue::Dictionary(expected));
}

TEST(PlistXmlTest, IntegersUpToTwoToThe64MinusOneAreReadAndWrittenBack)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"18446744073709551615", "18446744073709551615"},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615"},
        {"9223372036854775808", "9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"+5", "5"},
    };
    for (const Case& c : cases)
    {
        PlistValue value;
        std::string error;
        ASSERT_TRUE(ParsePlistXml(std::string("<plist><integer>") + c.text + "</integer></plist>",
                                  value, error))
            << c.text << ": " << error;
        EXPECT_NE(WritePlistXml(value).find(std::string("<integer>") + c.written + "</integer>"),
                  std::string::npos)
            << c.text;
    }
}

TEST(PlistXmlTest, MalformedDocumentsAreRejected)
{
    const std::string valid = WritePlistXml(EveryKind());
    struct Case
    {
        const char* name;
        std::string xml;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"garbage", "\x01\x02 not xml at all"},
        {"unclosed dict", "<plist><dict><key>a</key><integer>1</integer></plist>"},
        {"key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"value without key", "<plist><dict><integer>1</integer></dict></plist>"},
        {"bad integer", "<plist><integer>12x</integer></plist>"},
        {"integer above 2^64 - 1", "<plist><integer>18446744073709551616</integer></plist>"},
        {"integer below -2^63", "<plist><integer>-9223372036854775809</integer></plist>"},
        {"bad real", "<plist><real>1.5.5</real></plist>"},
        {"bad base64", "<plist><data>@@@@</data></plist>"},
        {"bad date", "<plist><date>2023-13-01T00:00:00Z</date></plist>"},
        {"unknown element", "<plist><set/></plist>"},
        {"unknown entity", "<plist><string>&nbsp;</string></plist>"},
        {"zero character reference", "<plist><string>&#0;</string></plist>"},
        {"mismatched end tag", "<plist><string>x</data></plist>"},
        {"invalid UTF-8", "<plist><string>\xC3\x28</string></plist>"},
        {"entity declarations", "<!DOCTYPE plist [<!ENTITY a 'b'>]><plist><string/></plist>"},
        {"two roots", "<plist><true/></plist><plist><true/></plist>"},
        {"unterminated comment", "<plist><!-- <true/></plist>"},
    };
    for (const Case& c : cases)
    {
        PlistValue value;
        std::string error;
        EXPECT_FALSE(ParsePlistXml(c.xml, value, error)) << "case " << c.name;
        EXPECT_FALSE(error.empty()) << "case " << c.name;
    }
    // Every truncation of a valid document is refused without a crash.
    for (std::size_t length = 0; length + 1 < valid.size(); length += 7)
    {
        PlistValue value;
        std::string error;
        EXPECT_FALSE(ParsePlistXml(valid.substr(0, length), value, error)) << "length " << length;
    }
}

TEST(PlistXmlTest, NestingIsBounded)
{
    const auto nested = [](int depth)
    {
        std::string xml = "<plist>";
        for (int i = 0; i < depth; ++i)
        {
            xml += "<array>";
        }
        for (int i = 0; i < depth; ++i)
        {
            xml += "</array>";
        }
        return xml + "</plist>";
    };
    PlistValue value;
    std::string error;
    EXPECT_TRUE(ParsePlistXml(nested(kMaxPlistDepth), value, error)) << error;
    EXPECT_FALSE(ParsePlistXml(nested(kMaxPlistDepth + 1), value, error));
    EXPECT_FALSE(ParsePlistXml(nested(100000), value, error));
}

TEST(PlistXmlTest, UnreadableFileIsMovedAsideOnTheNextWrite)
{
    kltest::SettingsTestHome home;
    PreferenceDomain domain("com.example.broken", PreferenceUserScope::CurrentUser,
                            PreferenceHostScope::AnyHost);
    const PlistValue one = PlistValue::Integer(1);
    ASSERT_TRUE(domain.SetValue("a", &one));
    {
        std::ofstream(domain.GetFilePath(), std::ios::trunc) << "<plist><dict><key>a";
    }
    EXPECT_TRUE(domain.CopyAll().empty());
    EXPECT_FALSE(domain.Synchronize());
    ASSERT_TRUE(domain.SetValue("b", &one));
    EXPECT_EQ(domain.CopyKeyList(), std::vector<std::string>{"b"});
    std::ifstream aside(domain.GetFilePath() + ".unreadable");
    EXPECT_TRUE(aside.good());
}

}  // namespace
}  // namespace klhelper
