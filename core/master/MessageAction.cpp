#include "core/master/MessageAction.h"

#include <cstddef>

#include "core/bytes/ValueSerialization.h"

namespace klhelper
{

namespace
{
class ByteCursor
{
public:
    ByteCursor(const std::uint8_t* bytes, std::size_t size) : m_bytes(bytes), m_left(size) {}

    bool ReadU16(std::uint16_t& value)
    {
        if (m_left < 2)
        {
            m_left = 0;
            return false;
        }
        value = ReadLE16(Take(2));
        return true;
    }

    bool ReadU32(std::uint32_t& value)
    {
        if (m_left < 4)
        {
            m_left = 0;
            return false;
        }
        value = ReadLE32(Take(4));
        return true;
    }

    std::wstring ReadText()
    {
        std::uint16_t count = 0;
        std::wstring text;
        if (!ReadU16(count))
        {
            return text;
        }
        std::uint16_t unit = 0;
        for (std::uint16_t i = 0; i < count && ReadU16(unit); ++i)
        {
            text.push_back(static_cast<wchar_t>(unit));
        }
        return text;
    }

private:
    const std::uint8_t* Take(std::size_t count)
    {
        const std::uint8_t* at = m_bytes;
        m_bytes += count;
        m_left -= count;
        return at;
    }

    const std::uint8_t* m_bytes;
    std::size_t m_left;
};
}  // namespace

MessageAction ParseMessageAction(const ByteArrayTuple& bytes)
{
    MessageAction action;
    ByteCursor cursor(bytes.Data(), bytes.Data() ? bytes.Length() : 0);
    cursor.ReadU32(action.buttonId);
    cursor.ReadU32(action.secondValue);
    cursor.ReadU32(action.actionType);
    action.label = cursor.ReadText();
    action.argument = cursor.ReadText();
    cursor.ReadU32(action.lastValue);
    return action;
}

}  // namespace klhelper
