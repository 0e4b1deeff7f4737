#include "app/text/StringsTable.h"

#include <fstream>
#include <sstream>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace
{

// A cursor over the table text that never reads past its end.
class Reader
{
public:
    explicit Reader(const std::string& text) : m_text(text) {}

    bool AtEnd() const { return m_at >= m_text.size(); }
    std::size_t Line() const { return m_line; }

    // Skips white space and comments; false at an unterminated comment.
    bool SkipBlanks()
    {
        while (!AtEnd())
        {
            const char c = m_text[m_at];
            if (c == '\n' || c == ' ' || c == '\t' || c == '\r')
            {
                Advance();
            }
            else if (StartsWith("//"))
            {
                while (!AtEnd() && m_text[m_at] != '\n')
                {
                    Advance();
                }
            }
            else if (StartsWith("/*"))
            {
                Advance();
                Advance();
                while (!AtEnd() && !StartsWith("*/"))
                {
                    Advance();
                }
                if (AtEnd())
                {
                    return false;
                }
                Advance();
                Advance();
            }
            else
            {
                return true;
            }
        }
        return true;
    }

    // Skips blanks and tabs on the current line; always true.
    bool SkipSpaces()
    {
        while (!AtEnd() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r'))
        {
            Advance();
        }
        return true;
    }

    bool Take(char expected)
    {
        if (AtEnd() || m_text[m_at] != expected)
        {
            return false;
        }
        Advance();
        return true;
    }

    // A quoted text with its escapes; false when it is not one or does not
    // end on its line.
    bool TakeQuoted(std::string& out)
    {
        out.clear();
        if (!Take('"'))
        {
            return false;
        }
        while (!AtEnd())
        {
            const char c = m_text[m_at];
            if (c == '"')
            {
                Advance();
                return true;
            }
            if (c == '\n')
            {
                return false;
            }
            Advance();
            if (c != '\\')
            {
                out.push_back(c);
                continue;
            }
            if (AtEnd())
            {
                return false;
            }
            const char escaped = m_text[m_at];
            Advance();
            switch (escaped)
            {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case '"':
                case '\\':
                    out.push_back(escaped);
                    break;
                default:
                    return false;
            }
        }
        return false;
    }

    void SkipLine()
    {
        while (!AtEnd() && m_text[m_at] != '\n')
        {
            Advance();
        }
    }

    void SkipByteOrderMark()
    {
        if (StartsWith("\xEF\xBB\xBF"))
        {
            m_at += 3;
        }
    }

private:
    bool StartsWith(const char* prefix) const
    {
        return m_text.compare(m_at, std::char_traits<char>::length(prefix), prefix) == 0;
    }

    void Advance()
    {
        if (m_text[m_at] == '\n')
        {
            ++m_line;
        }
        ++m_at;
    }

    const std::string& m_text;
    std::size_t m_at = 0;
    std::size_t m_line = 1;
};

}  // namespace

StringsTable StringsTable::Parse(const std::string& content, std::vector<std::size_t>* badLines)
{
    StringsTable table;
    Reader reader(content);
    reader.SkipByteOrderMark();
    while (true)
    {
        if (!reader.SkipBlanks())
        {
            if (badLines != nullptr)
            {
                badLines->push_back(reader.Line());
            }
            break;
        }
        if (reader.AtEnd())
        {
            break;
        }
        const std::size_t line = reader.Line();
        std::string id;
        std::string text;
        const bool entry = reader.TakeQuoted(id) && reader.SkipSpaces() && reader.Take('=') &&
                           reader.SkipSpaces() && reader.TakeQuoted(text) && reader.SkipSpaces() &&
                           reader.Take(';');
        if (entry)
        {
            table.m_entries[klhelper::Utf8ToWString(id)] = klhelper::Utf8ToWString(text);
            continue;
        }
        if (badLines != nullptr)
        {
            badLines->push_back(line);
        }
        reader.SkipLine();
    }
    return table;
}

std::optional<StringsTable> StringsTable::Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::vector<std::size_t> badLines;
    StringsTable table = Parse(content.str(), &badLines);
    for (const std::size_t line : badLines)
    {
        klhelper::Log(
            klhelper::LogFormat(L"StringsTable: skipped a malformed entry in %1% line %2%") % path %
                line,
            klhelper::LogLevelWarning);
    }
    return table;
}

std::optional<std::wstring> StringsTable::Lookup(const std::wstring& id) const
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
    {
        return std::nullopt;
    }
    return found->second;
}
