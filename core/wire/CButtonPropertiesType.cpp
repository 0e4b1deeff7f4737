#include "core/wire/CButtonPropertiesType.h"

#include <string>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

// Reads the fields in order and refuses to step past the element's end.
class ElementReader
{
public:
    explicit ElementReader(const ByteArrayTuple& element)
        : m_bytes(element.Data()), m_length(element.length)
    {
    }

    std::uint32_t U32()
    {
        Need(4);
        const std::uint32_t value = ReadLE32(m_bytes + m_position);
        m_position += 4;
        return value;
    }

    std::wstring Text()
    {
        Need(2);
        const std::uint32_t units = ReadLE16(m_bytes + m_position);
        m_position += 2;
        Need(units * 2);
        std::wstring text = Utf16ToWString(m_bytes + m_position, units * 2, false);
        m_position += units * 2;
        return text;
    }

private:
    void Need(std::uint32_t count) const
    {
        if (m_length - m_position < count)
        {
            throw CException(
                "CButtonPropertiesType: button properties end before their last "
                "field");
        }
    }

    const std::uint8_t* m_bytes;
    std::uint32_t m_length;
    std::uint32_t m_position = 0;
};

void AppendU32(std::string& out, std::uint32_t value)
{
    std::uint8_t bytes[4];
    WriteLE32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void AppendText(std::string& out, const std::wstring& text)
{
    std::string units;
    AppendUtf16(text, units);
    std::uint8_t count[2];
    WriteLE16(count, static_cast<std::uint16_t>(units.size() / 2));
    out.append(reinterpret_cast<const char*>(count), 2);
    out.append(units, 0, (units.size() / 2 & 0xFFFF) * 2);
}

}  // namespace

CButtonPropertiesType::ButtonProperties CButtonPropertiesType::FromBytes(
    const ByteArrayTuple& element)
{
    ElementReader reader(element);
    ButtonProperties properties;
    properties.buttonID = reader.U32();
    properties.kind = reader.U32();
    properties.action = reader.U32();
    properties.text = reader.Text();
    properties.parameter = reader.Text();
    properties.timerSeconds = reader.U32();
    return properties;
}

ByteArrayTuple CButtonPropertiesType::ToBytes(const ButtonProperties& properties)
{
    std::string out;
    AppendU32(out, properties.buttonID);
    AppendU32(out, properties.kind);
    AppendU32(out, properties.action);
    AppendText(out, properties.text);
    AppendText(out, properties.parameter);
    AppendU32(out, properties.timerSeconds);
    return ByteArrayTuple::Copy(out.data(), static_cast<std::uint32_t>(out.size()));
}

}  // namespace klhelper
