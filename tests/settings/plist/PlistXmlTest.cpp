#include "settings/plist/PlistXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "settings/plist/PreferenceDomain.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/ProcessRunner.h"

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

// The python side dumps what it read as JSON-like text of tagged values, so
// the comparison does not depend on python's plist writer.
const char* const kDescribeScript = R"(
import plistlib, sys, base64, datetime
def d(v):
    if isinstance(v, bool): return 'bool:%d' % v
    if isinstance(v, int): return 'int:%d' % v
    if isinstance(v, float): return 'real:%r' % v
    if isinstance(v, str): return 'str:' + v.encode('utf-8').hex()
    if isinstance(v, bytes): return 'data:' + v.hex()
    if isinstance(v, datetime.datetime):
        return 'date:%d' % int(v.replace(tzinfo=datetime.timezone.utc).timestamp())
    if isinstance(v, list): return '[' + ','.join(d(x) for x in v) + ']'
    if isinstance(v, dict):
        return '{' + ','.join(k.encode('utf-8').hex() + '=' + d(v[k]) for k in sorted(v)) + '}'
    raise Exception(type(v))
with open(sys.argv[1], 'rb') as f:
    print(d(plistlib.load(f)))
)";

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Describe(const PlistValue& value)
{
    switch (value.GetType())
    {
        case PlistValue::Type::Boolean:
            return std::string("bool:") + (value.BooleanValue() ? "1" : "0");
        case PlistValue::Type::Integer:
            return "int:" + std::to_string(value.IntegerValue());
        case PlistValue::Type::Real:
            return "real:" + std::to_string(value.RealValue());
        case PlistValue::Type::String:
            return "str:" + Hex(value.StringValue());
        case PlistValue::Type::Data:
            return "data:" + Hex(std::string(value.DataValue().begin(), value.DataValue().end()));
        case PlistValue::Type::Date:
            return "date:" + std::to_string(value.DateValue());
        case PlistValue::Type::Array:
        {
            std::string out = "[";
            for (std::size_t i = 0; i < value.ArrayValue().size(); ++i)
            {
                out += (i ? "," : "") + Describe(value.ArrayValue()[i]);
            }
            return out + "]";
        }
        case PlistValue::Type::Dictionary:
        {
            std::string out = "{";
            bool first = true;
            for (const auto& entry : value.DictionaryValue())
            {
                out += (first ? "" : ",") + Hex(entry.first) + "=" + Describe(entry.second);
                first = false;
            }
            return out + "}";
        }
    }
    return "";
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
    PlistValue value = EveryKind();
    // python prints reals with repr; keep one whose text is the same either way.
    value.MutableDictionary().erase("real");
    ASSERT_TRUE(domain.Modify(
        [&](PreferenceDomain::Dictionary& entries)
        {
            entries = value.DictionaryValue();
            return true;
        }));
    const auto described = kltest::RunPython(kDescribeScript, {domain.GetFilePath()});
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(*described, Describe(value) + "\n");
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
         'real': 0.1, 'inf': float('inf'), 'true': True, 'false': False,
         'data': bytes(range(256)), 'date': datetime.datetime(2023, 11, 14, 22, 13, 20),
         'array': [1, 'two', [3.5]], 'dict': {'inner': {'deeper': 'x'}}, 'empty': {}}
with open(sys.argv[1], 'wb') as f:
    plistlib.dump(value, f)
print('ok')
)";
    ASSERT_EQ(kltest::RunPython(script, {domain.GetFilePath()}).value_or(""), "ok\n");
    const PreferenceDomain::Dictionary entries = domain.CopyAll();
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries.at("text").StringValue(), "a < b & \"c\" \xC3\xA9 \xF0\x9F\x98\x80\tx");
    EXPECT_EQ(entries.at("integer").IntegerValue(), 1099511627776);
    EXPECT_EQ(entries.at("negative").IntegerValue(), -5);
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
        {"integer overflow", "<plist><integer>9223372036854775808</integer></plist>"},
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
