#include "gui/mainwindow/selection/RectText.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace klgui
{
namespace
{

// A cursor over the text that never moves past its end.
class RectReader
{
public:
    explicit RectReader(const std::string& text) : m_text(text) {}

    void SkipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
        {
            ++m_at;
        }
    }
    bool Take(char expected)
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == expected)
        {
            ++m_at;
            return true;
        }
        return false;
    }
    // A decimal number: sign, digits, at most one point, an exponent.
    bool Number(double& value)
    {
        SkipBlanks();
        const std::size_t start = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '-' || m_text[m_at] == '+'))
        {
            ++m_at;
        }
        bool digits = false;
        bool point = false;
        while (m_at < m_text.size())
        {
            const char c = m_text[m_at];
            if (c >= '0' && c <= '9')
            {
                digits = true;
            }
            else if (c == '.' && !point)
            {
                point = true;
            }
            else
            {
                break;
            }
            ++m_at;
        }
        if (!digits)
        {
            return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E'))
        {
            std::size_t exponent = m_at + 1;
            if (exponent < m_text.size() && (m_text[exponent] == '-' || m_text[exponent] == '+'))
            {
                ++exponent;
            }
            const std::size_t exponentDigits = exponent;
            while (exponent < m_text.size() && m_text[exponent] >= '0' && m_text[exponent] <= '9')
            {
                ++exponent;
            }
            if (exponent == exponentDigits)
            {
                return false;
            }
            m_at = exponent;
        }
        // The characters checked above form a complete number for strtod.
        const std::string number = m_text.substr(start, m_at - start);
        value = std::strtod(number.c_str(), nullptr);
        return std::isfinite(value);
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_at == m_text.size();
    }

private:
    const std::string& m_text;
    std::size_t m_at = 0;
};

}  // namespace

std::string StringFromRect(const klplatform::WindowFrame& rect)
{
    std::ostringstream text;
    text << "{{" << rect.x << ", " << rect.y << "}, {" << rect.width << ", " << rect.height << "}}";
    return text.str();
}

std::optional<klplatform::WindowFrame> RectFromString(const std::string& text)
{
    RectReader reader(text);
    klplatform::WindowFrame rect;
    if (!reader.Take('{') || !reader.Take('{') || !reader.Number(rect.x) || !reader.Take(',') ||
        !reader.Number(rect.y) || !reader.Take('}') || !reader.Take(',') || !reader.Take('{') ||
        !reader.Number(rect.width) || !reader.Take(',') || !reader.Number(rect.height) ||
        !reader.Take('}') || !reader.Take('}') || !reader.AtEnd())
    {
        return std::nullopt;
    }
    if (rect.width < 0 || rect.height < 0)
    {
        return std::nullopt;
    }
    return rect;
}

bool RectContainsRect(const klplatform::WindowFrame& outer, const klplatform::WindowFrame& inner)
{
    return inner.width > 0 && inner.height > 0 && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace klgui
