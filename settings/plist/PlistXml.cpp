#include "settings/plist/PlistXml.h"

#include <charconv>
#include <limits>

#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "platform/machine/Utf8Validation.h"
#include "settings/plist/CivilDate.h"

namespace klhelper
{
namespace
{

std::size_t FindForbiddenCharacter(const std::string& text)
{
    for (std::size_t pos = 0; pos < text.size(); ++pos)
    {
        if (ForbiddenXmlCharacterLength(text, pos) != 0)
        {
            return pos;
        }
    }
    return std::string::npos;
}

// "YYYY-MM-DDTHH:MM:SSZ"
bool ParseIsoDate(const std::string& text, std::int64_t& seconds)
{
    std::size_t pos = 0;
    return text.size() == 20 && ReadDateAndTime(text, pos, "T", seconds) && text[pos] == 'Z';
}

// Decimal or "0x" hexadecimal, from -2^63 to 2^64 - 1.
bool ParseInteger(const std::string& text, PlistValue& value)
{
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    int base = 10;
    if (text.size() - pos > 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X'))
    {
        base = 16;
        pos += 2;
    }
    if (pos >= text.size())
    {
        return false;
    }
    std::uint64_t magnitude = 0;
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(begin, end, magnitude, base);
    if (result.ec != std::errc() || result.ptr != end)
    {
        return false;
    }
    if (!negative)
    {
        value = PlistValue::UnsignedInteger(magnitude);
        return true;
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    if (magnitude > limit)
    {
        return false;
    }
    value = PlistValue::Integer(magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                                   : -static_cast<std::int64_t>(magnitude));
    return true;
}

bool ParseReal(const std::string& text, double& value)
{
    std::string body = text;
    if (!body.empty() && body[0] == '+')
    {
        body.erase(0, 1);
    }
    if (body.empty() || body[0] == '+')
    {
        return false;
    }
    const char* begin = body.data();
    const char* end = body.data() + body.size();
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool DecodeData(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    std::string compact;
    compact.reserve(text.size());
    std::size_t padding = 0;
    for (const char c : text)
    {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            continue;
        }
        if (c == '=')
        {
            ++padding;
        }
        else if (!IsBase64Character(c) || padding > 0)
        {
            return false;
        }
        compact.push_back(c);
    }
    if (padding > 2 || (padding > 0 && compact.size() % 4 != 0) || compact.size() % 4 == 1)
    {
        return false;
    }
    const std::string decoded = Base64Decode(compact);
    bytes.assign(decoded.begin(), decoded.end());
    return true;
}

class Parser
{
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool ParseDocument(PlistValue& result)
    {
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        {
            m_pos = 3;
        }
        if (!SkipMisc(true))
        {
            return false;
        }
        std::string name;
        bool selfClosing = false;
        if (!ReadStartTag(name, selfClosing))
        {
            return false;
        }
        if (name == "plist")
        {
            if (selfClosing)
            {
                return Fail("empty plist element");
            }
            if (!SkipMisc(false) || !ParseElement(result, 1) || !SkipMisc(false) ||
                !ReadEndTag("plist"))
            {
                return false;
            }
        }
        else if (!ParseValue(name, selfClosing, result, 1))
        {
            return false;
        }
        if (!SkipMisc(false))
        {
            return false;
        }
        if (m_pos != m_text.size())
        {
            return Fail("content after the document element");
        }
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& reason)
    {
        if (m_error.empty())
        {
            m_error = reason + " at offset " + std::to_string(m_pos);
        }
        return false;
    }

    bool StartsWith(const char* prefix) const
    {
        return m_text.compare(m_pos, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
        {
            ++m_pos;
        }
    }

    bool SkipPast(const char* terminator)
    {
        const std::size_t found = m_text.find(terminator, m_pos);
        if (found == std::string::npos)
        {
            return Fail("unterminated markup");
        }
        m_pos = found + std::char_traits<char>::length(terminator);
        return true;
    }

    // White space, comments, processing instructions and (in the prolog) the
    // document type declaration.
    bool SkipMisc(bool prolog)
    {
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<!--"))
            {
                m_pos += 4;
                if (!SkipPast("-->"))
                {
                    return false;
                }
            }
            else if (StartsWith("<?"))
            {
                m_pos += 2;
                if (!SkipPast("?>"))
                {
                    return false;
                }
            }
            else if (prolog && StartsWith("<!DOCTYPE"))
            {
                // An internal subset could declare entities; property lists have none.
                const std::size_t close = m_text.find('>', m_pos);
                const std::size_t subset = m_text.find('[', m_pos);
                if (close == std::string::npos)
                {
                    return Fail("unterminated document type");
                }
                if (subset != std::string::npos && subset < close)
                {
                    return Fail("internal document type subset");
                }
                m_pos = close + 1;
            }
            else
            {
                return true;
            }
        }
    }

    static bool IsNameCharacter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool ReadName(std::string& name)
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameCharacter(m_text[m_pos]))
        {
            ++m_pos;
        }
        if (m_pos == start)
        {
            return Fail("missing name");
        }
        name.assign(m_text, start, m_pos - start);
        return true;
    }

    bool ReadStartTag(std::string& name, bool& selfClosing)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != '<')
        {
            return Fail("expected an element");
        }
        ++m_pos;
        if (!ReadName(name))
        {
            return false;
        }
        for (;;)
        {
            const std::size_t before = m_pos;
            SkipSpace();
            if (m_pos >= m_text.size())
            {
                return Fail("unterminated tag");
            }
            if (m_text[m_pos] == '>')
            {
                ++m_pos;
                selfClosing = false;
                return true;
            }
            if (StartsWith("/>"))
            {
                m_pos += 2;
                selfClosing = true;
                return true;
            }
            if (m_pos == before)
            {
                return Fail("malformed attribute");
            }
            std::string attribute;
            if (!ReadName(attribute))
            {
                return false;
            }
            SkipSpace();
            if (m_pos >= m_text.size() || m_text[m_pos] != '=')
            {
                return Fail("attribute without value");
            }
            ++m_pos;
            SkipSpace();
            if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
            {
                return Fail("unquoted attribute");
            }
            const char quote = m_text[m_pos++];
            const std::size_t close = m_text.find(quote, m_pos);
            if (close == std::string::npos || m_text.find('<', m_pos) < close)
            {
                return Fail("unterminated attribute");
            }
            m_pos = close + 1;
        }
    }

    bool ReadEndTag(const std::string& name)
    {
        if (!StartsWith("</"))
        {
            return Fail("expected </" + name + ">");
        }
        m_pos += 2;
        std::string found;
        if (!ReadName(found))
        {
            return false;
        }
        SkipSpace();
        if (found != name || m_pos >= m_text.size() || m_text[m_pos] != '>')
        {
            return Fail("expected </" + name + ">");
        }
        ++m_pos;
        return true;
    }

    bool ReadEntity(std::string& out)
    {
        const std::size_t semicolon = m_text.find(';', m_pos);
        if (semicolon == std::string::npos || semicolon - m_pos > 12)
        {
            return Fail("malformed entity");
        }
        const std::string entity = m_text.substr(m_pos + 1, semicolon - m_pos - 1);
        m_pos = semicolon + 1;
        if (entity == "lt")
        {
            out.push_back('<');
        }
        else if (entity == "gt")
        {
            out.push_back('>');
        }
        else if (entity == "amp")
        {
            out.push_back('&');
        }
        else if (entity == "quot")
        {
            out.push_back('"');
        }
        else if (entity == "apos")
        {
            out.push_back('\'');
        }
        else if (entity.size() > 1 && entity[0] == '#')
        {
            const bool hex = entity[1] == 'x';
            const char* begin = entity.data() + (hex ? 2 : 1);
            const char* end = entity.data() + entity.size();
            std::uint32_t codePoint = 0;
            const auto result = std::from_chars(begin, end, codePoint, hex ? 16 : 10);
            if (begin == end || result.ec != std::errc() || result.ptr != end)
            {
                return Fail("malformed character reference");
            }
            if (!IsXmlCharacter(codePoint))
            {
                return Fail("reference to a character XML does not allow");
            }
            out += WStringToUtf8(std::wstring(1, static_cast<wchar_t>(codePoint)));
        }
        else
        {
            return Fail("unknown entity");
        }
        return true;
    }

    // Character data up to the end tag of `name`, which is consumed.
    bool ReadText(const std::string& name, std::string& out)
    {
        for (;;)
        {
            if (m_pos >= m_text.size())
            {
                return Fail("unterminated text");
            }
            const char c = m_text[m_pos];
            if (c == '<')
            {
                if (StartsWith("<![CDATA["))
                {
                    m_pos += 9;
                    const std::size_t close = m_text.find("]]>", m_pos);
                    if (close == std::string::npos)
                    {
                        return Fail("unterminated CDATA section");
                    }
                    out.append(m_text, m_pos, close - m_pos);
                    m_pos = close + 3;
                    continue;
                }
                return ReadEndTag(name);
            }
            if (c == '&')
            {
                if (!ReadEntity(out))
                {
                    return false;
                }
                continue;
            }
            if (c == '\r')
            {
                // XML turns every line break into a line feed.
                out.push_back('\n');
                ++m_pos;
                if (m_pos < m_text.size() && m_text[m_pos] == '\n')
                {
                    ++m_pos;
                }
                continue;
            }
            out.push_back(c);
            ++m_pos;
        }
    }

    bool ParseValue(const std::string& name, bool selfClosing, PlistValue& value, int depth)
    {
        if (name == "dict")
        {
            return ParseDictionary(selfClosing, value, depth);
        }
        if (name == "array")
        {
            return ParseArray(selfClosing, value, depth);
        }
        if (name == "true" || name == "false")
        {
            if (!selfClosing)
            {
                SkipSpace();
                if (!ReadEndTag(name))
                {
                    return false;
                }
            }
            value = PlistValue::Boolean(name == "true");
            return true;
        }
        std::string text;
        if (!selfClosing && !ReadText(name, text))
        {
            return false;
        }
        if (name == "string")
        {
            value = PlistValue::String(std::move(text));
            return true;
        }
        if (name == "integer")
        {
            if (!ParseInteger(Trimmed(text), value))
            {
                return Fail("invalid integer");
            }
            return true;
        }
        if (name == "real")
        {
            double number = 0.0;
            if (!ParseReal(Trimmed(text), number))
            {
                return Fail("invalid real");
            }
            value = PlistValue::Real(number);
            return true;
        }
        if (name == "data")
        {
            std::vector<std::uint8_t> bytes;
            if (!DecodeData(text, bytes))
            {
                return Fail("invalid data");
            }
            value = PlistValue::Data(std::move(bytes));
            return true;
        }
        if (name == "date")
        {
            std::int64_t seconds = 0;
            if (!ParseIsoDate(Trimmed(text), seconds))
            {
                return Fail("invalid date");
            }
            value = PlistValue::Date(seconds);
            return true;
        }
        return Fail("unknown element <" + name + ">");
    }

    static std::string Trimmed(const std::string& text)
    {
        const std::size_t first = text.find_first_not_of(" \t\n\r");
        if (first == std::string::npos)
        {
            return std::string();
        }
        const std::size_t last = text.find_last_not_of(" \t\n\r");
        return text.substr(first, last - first + 1);
    }

    // A start tag and the value it opens.
    bool ParseElement(PlistValue& value, int depth)
    {
        std::string name;
        bool selfClosing = false;
        return ReadStartTag(name, selfClosing) && ParseValue(name, selfClosing, value, depth);
    }

    // The entries of an array or dictionary up to its end tag, each read by
    // `parseEntry` from its first tag on.
    template <typename ParseEntry>
    bool ParseContainer(const char* name, bool selfClosing, int depth, ParseEntry&& parseEntry)
    {
        if (depth > kMaxPlistDepth)
        {
            return Fail("nested too deeply");
        }
        if (selfClosing)
        {
            return true;
        }
        for (;;)
        {
            if (!SkipMisc(false))
            {
                return false;
            }
            if (StartsWith("</"))
            {
                return ReadEndTag(name);
            }
            if (!parseEntry())
            {
                return false;
            }
        }
    }

    bool ParseArray(bool selfClosing, PlistValue& value, int depth)
    {
        value = PlistValue::Array();
        return ParseContainer("array", selfClosing, depth,
                              [&]
                              {
                                  PlistValue element;
                                  if (!ParseElement(element, depth + 1))
                                  {
                                      return false;
                                  }
                                  value.MutableArray().push_back(std::move(element));
                                  return true;
                              });
    }

    bool ParseDictionary(bool selfClosing, PlistValue& value, int depth)
    {
        value = PlistValue::Dictionary();
        return ParseContainer("dict", selfClosing, depth, [&] { return ParseEntry(value, depth); });
    }

    // One "<key>" and the value after it.
    bool ParseEntry(PlistValue& dictionary, int depth)
    {
        std::string name;
        bool selfClosing = false;
        if (!ReadStartTag(name, selfClosing))
        {
            return false;
        }
        if (name != "key")
        {
            return Fail("dictionary entry without key");
        }
        std::string key;
        if (!selfClosing && !ReadText("key", key))
        {
            return false;
        }
        if (!SkipMisc(false))
        {
            return false;
        }
        if (StartsWith("</"))
        {
            return Fail("key without value");
        }
        PlistValue entry;
        if (!ParseElement(entry, depth + 1))
        {
            return false;
        }
        dictionary.MutableDictionary()[key] = std::move(entry);
        return true;
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

bool IsXmlCharacter(std::uint32_t codePoint)
{
    if (codePoint < 0x20)
    {
        return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
    }
    return IsUnicodeScalarValue(codePoint) && codePoint != 0xFFFE && codePoint != 0xFFFF;
}

std::size_t ForbiddenXmlCharacterLength(const std::string& text, std::size_t pos)
{
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x20)
    {
        return IsXmlCharacter(c) ? 0 : 1;
    }
    if (c == 0xEF && pos + 2 < text.size() && text[pos + 1] == '\xBF' &&
        (text[pos + 2] == '\xBE' || text[pos + 2] == '\xBF'))
    {
        return 3;
    }
    return 0;
}

bool ParsePlistXml(const std::string& xml, PlistValue& result, std::string& error)
{
    error.clear();
    if (!klplatform::IsValidUtf8(xml))
    {
        error = "not valid UTF-8";
        return false;
    }
    // Anywhere in the document, as XML parsers (expat among them) refuse it.
    const std::size_t forbidden = FindForbiddenCharacter(xml);
    if (forbidden != std::string::npos)
    {
        error = "a character XML does not allow at offset " + std::to_string(forbidden);
        return false;
    }
    Parser parser(xml);
    PlistValue parsed;
    if (!parser.ParseDocument(parsed))
    {
        error = parser.Error();
        return false;
    }
    result = std::move(parsed);
    return true;
}

}  // namespace klhelper
