#include "settings/plist/PlistBinary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/TextConversion.h"
#include "settings/plist/CivilDate.h"
#include "settings/plist/PlistXml.h"

namespace klhelper
{
namespace
{

constexpr char kBinaryMagic[] = "bplist00";
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Seconds from 1970 to the reference date of binary dates, 2001-01-01.
const std::int64_t kBinaryDateEpoch = DaysFromCivil(2001, 1, 1) * kSecondsPerDay;
const std::int64_t kFirstDate = DaysFromCivil(1, 1, 1) * kSecondsPerDay;
const std::int64_t kLastDate = DaysFromCivil(10000, 1, 1) * kSecondsPerDay - 1;

class BinaryReader
{
public:
    explicit BinaryReader(const std::string& bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size())
    {
    }

    bool Parse(PlistValue& result)
    {
        if (m_size < kHeaderSize + kTrailerSize ||
            std::memcmp(m_data, kBinaryMagic, kHeaderSize) != 0)
        {
            return Fail("no binary property list header");
        }
        if (!ReadTrailer())
        {
            return false;
        }
        m_states.assign(m_objectCount, State::Unread);
        if (!ParseObject(m_topObject, 1, result))
        {
            return false;
        }
        return CheckNoOverlap();
    }

    const std::string& Error() const { return m_error; }

private:
    enum class State : std::uint8_t
    {
        Unread,
        Open,  // a container whose children are being read
        Read
    };

    struct Extent
    {
        std::uint64_t begin;
        std::uint64_t end;
    };

    bool Fail(const std::string& reason)
    {
        if (m_error.empty())
        {
            m_error = reason;
        }
        return false;
    }

    // Big-endian unsigned number of 1 to 8 bytes; the caller checked the range.
    std::uint64_t Number(std::uint64_t position, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
        {
            value = (value << 8) | m_data[position + i];
        }
        return value;
    }

    bool ReadTrailer()
    {
        const std::uint64_t trailer = m_size - kTrailerSize;
        m_offsetSize = m_data[trailer + 6];
        m_referenceSize = m_data[trailer + 7];
        m_objectCount = Number(trailer + 8, 8);
        m_topObject = Number(trailer + 16, 8);
        m_tableOffset = Number(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_referenceSize < 1 || m_referenceSize > 8)
        {
            return Fail("invalid offset or reference size");
        }
        if (m_tableOffset <= kHeaderSize || m_tableOffset > trailer)
        {
            return Fail("offset table outside the file");
        }
        if (m_objectCount == 0 || m_objectCount > (trailer - m_tableOffset) / m_offsetSize)
        {
            return Fail("object count does not fit the offset table");
        }
        if (m_topObject >= m_objectCount)
        {
            return Fail("top object outside the object table");
        }
        return true;
    }

    // Whether `count` items of `width` bytes fit between the position and the
    // offset table.
    bool Fits(std::uint64_t position, std::uint64_t count, std::uint64_t width) const
    {
        return position <= m_tableOffset && count <= (m_tableOffset - position) / width;
    }

    bool Spend(std::uint64_t payload)
    {
        const std::uint64_t cost = sizeof(PlistValue) + payload;
        if (cost > kMaxPlistBinaryExpansion - m_spent)
        {
            return Fail("values expand beyond the limit");
        }
        m_spent += cost;
        return true;
    }

    // The count of a data, string, array or dictionary object: the low four
    // bits of its marker, or for 15 the integer object that follows.
    bool ReadCount(unsigned low, std::uint64_t& position, std::uint64_t& count)
    {
        if (low != 0x0F)
        {
            count = low;
            return true;
        }
        if (!Fits(position, 1, 1))
        {
            return Fail("object count outside the object area");
        }
        const unsigned marker = m_data[position++];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
        {
            return Fail("invalid object count");
        }
        const std::size_t width = std::size_t{1} << (marker & 0x0F);
        if (!Fits(position, 1, width))
        {
            return Fail("object count outside the object area");
        }
        count = Number(position, width);
        position += width;
        return true;
    }

    bool ParseObject(std::uint64_t reference, int depth, PlistValue& value)
    {
        if (reference >= m_objectCount)
        {
            return Fail("object reference outside the object table");
        }
        if (m_states[reference] == State::Open)
        {
            return Fail("reference cycle");
        }
        const std::uint64_t begin = Number(m_tableOffset + reference * m_offsetSize, m_offsetSize);
        if (begin < kHeaderSize || begin >= m_tableOffset)
        {
            return Fail("object offset outside the object area");
        }
        const bool firstRead = m_states[reference] == State::Unread;
        std::uint64_t end = begin;
        if (!ParseAt(reference, begin, depth, value, end))
        {
            return false;
        }
        if (firstRead)
        {
            m_states[reference] = State::Read;
            m_extents.push_back({begin, end});
        }
        return true;
    }

    bool ParseAt(std::uint64_t reference, std::uint64_t begin, int depth, PlistValue& value,
                 std::uint64_t& end)
    {
        const unsigned marker = m_data[begin];
        const unsigned low = marker & 0x0F;
        std::uint64_t position = begin + 1;
        switch (marker & 0xF0)
        {
            case 0x00:
                if (marker != 0x08 && marker != 0x09)
                {
                    return Fail("null, fill or unknown object");
                }
                value = PlistValue::Boolean(marker == 0x09);
                end = position;
                return Spend(0);
            case 0x10:
                return ParseInteger(low, position, value, end);
            case 0x20:
                return ParseReal(low, position, value, end);
            case 0x30:
                return ParseDate(marker, position, value, end);
            case 0x40:
                return ParseData(low, position, value, end);
            case 0x50:
                return ParseAsciiString(low, position, value, end);
            case 0x60:
                return ParseUtf16String(low, position, value, end);
            case 0xA0:
            case 0xD0:
                if (depth > kMaxPlistDepth)
                {
                    return Fail("nested too deeply");
                }
                m_states[reference] = State::Open;
                if (!((marker & 0xF0) == 0xA0 ? ParseArray(low, position, depth, value, end)
                                              : ParseDictionary(low, position, depth, value, end)))
                {
                    return false;
                }
                m_states[reference] = State::Read;
                return true;
            default:
                return Fail("uid, set or unknown object");
        }
    }

    bool ParseInteger(unsigned low, std::uint64_t position, PlistValue& value, std::uint64_t& end)
    {
        if (low > 4)
        {
            return Fail("invalid integer width");
        }
        const std::size_t width = std::size_t{1} << low;
        if (!Fits(position, 1, width))
        {
            return Fail("integer outside the object area");
        }
        end = position + width;
        if (width <= 8)
        {
            // Up to 4 bytes unsigned, 8 bytes signed.
            value = PlistValue::Integer(static_cast<std::int64_t>(Number(position, width)));
        }
        else
        {
            // 128 bits, signed: only what 64 bits hold, signed or unsigned.
            const std::uint64_t high = Number(position, 8);
            const std::uint64_t lowBits = Number(position + 8, 8);
            if (high == 0)
            {
                value = PlistValue::UnsignedInteger(lowBits);
            }
            else if (high == ~std::uint64_t{0} && (lowBits >> 63) != 0)
            {
                value = PlistValue::Integer(static_cast<std::int64_t>(lowBits));
            }
            else
            {
                return Fail("integer outside -2^63 .. 2^64 - 1");
            }
        }
        return Spend(0);
    }

    bool ReadDouble(unsigned width, std::uint64_t position, double& number)
    {
        if (!Fits(position, 1, width))
        {
            return Fail("real outside the object area");
        }
        const std::uint64_t bits = Number(position, width);
        if (width == 4)
        {
            const auto narrow = static_cast<std::uint32_t>(bits);
            float single = 0;
            std::memcpy(&single, &narrow, sizeof(single));
            number = single;
        }
        else
        {
            std::memcpy(&number, &bits, sizeof(number));
        }
        return true;
    }

    bool ParseReal(unsigned low, std::uint64_t position, PlistValue& value, std::uint64_t& end)
    {
        if (low != 2 && low != 3)
        {
            return Fail("invalid real width");
        }
        const unsigned width = 1u << low;
        double number = 0;
        if (!ReadDouble(width, position, number))
        {
            return false;
        }
        value = PlistValue::Real(number);
        end = position + width;
        return Spend(0);
    }

    bool ParseDate(unsigned marker, std::uint64_t position, PlistValue& value, std::uint64_t& end)
    {
        double sinceReference = 0;
        if (marker != 0x33)
        {
            return Fail("invalid date");
        }
        if (!ReadDouble(8, position, sinceReference))
        {
            return false;
        }
        const double seconds = std::floor(sinceReference) + static_cast<double>(kBinaryDateEpoch);
        if (!(seconds >= static_cast<double>(kFirstDate) &&
              seconds <= static_cast<double>(kLastDate)))
        {
            return Fail("date outside the years 1 to 9999");
        }
        value = PlistValue::Date(static_cast<std::int64_t>(seconds));
        end = position + 8;
        return Spend(0);
    }

    bool ParseData(unsigned low, std::uint64_t position, PlistValue& value, std::uint64_t& end)
    {
        std::uint64_t length = 0;
        if (!ReadCount(low, position, length))
        {
            return false;
        }
        if (!Fits(position, length, 1))
        {
            return Fail("data outside the object area");
        }
        if (!Spend(length))
        {
            return false;
        }
        value = PlistValue::Data(
            std::vector<std::uint8_t>(m_data + position, m_data + position + length));
        end = position + length;
        return true;
    }

    bool ParseAsciiString(unsigned low, std::uint64_t position, PlistValue& value,
                          std::uint64_t& end)
    {
        std::uint64_t length = 0;
        if (!ReadCount(low, position, length))
        {
            return false;
        }
        if (!Fits(position, length, 1))
        {
            return Fail("string outside the object area");
        }
        const unsigned char* text = m_data + position;
        for (std::uint64_t i = 0; i < length; ++i)
        {
            if (text[i] >= 0x80 || !IsXmlCharacter(text[i]))
            {
                return Fail("ASCII string with a byte above 127 or a character XML does not allow");
            }
        }
        if (!Spend(length))
        {
            return false;
        }
        value = PlistValue::String(std::string(reinterpret_cast<const char*>(text), length));
        end = position + length;
        return true;
    }

    bool ParseUtf16String(unsigned low, std::uint64_t position, PlistValue& value,
                          std::uint64_t& end)
    {
        std::uint64_t units = 0;
        if (!ReadCount(low, position, units))
        {
            return false;
        }
        if (!Fits(position, units, 2))
        {
            return Fail("string outside the object area");
        }
        std::wstring text;
        for (std::uint64_t i = 0; i < units; ++i)
        {
            std::uint32_t codePoint = static_cast<std::uint32_t>(Number(position + 2 * i, 2));
            if (i + 1 < units)
            {
                const auto next = static_cast<std::uint32_t>(Number(position + 2 * (i + 1), 2));
                if (const std::uint32_t pair = CombineSurrogatePair(codePoint, next))
                {
                    codePoint = pair;
                    ++i;
                }
            }
            if (!IsXmlCharacter(codePoint))
            {
                return Fail(
                    "UTF-16 string with a lone surrogate or a character XML does not allow");
            }
            text.push_back(static_cast<wchar_t>(codePoint));
        }
        std::string utf8 = WStringToUtf8(text);
        if (!Spend(utf8.size()))
        {
            return false;
        }
        value = PlistValue::String(std::move(utf8));
        end = position + 2 * units;
        return true;
    }

    bool ReadReferences(std::uint64_t& position, std::uint64_t count,
                        std::vector<std::uint64_t>& references)
    {
        if (!Fits(position, count, m_referenceSize))
        {
            return Fail("references outside the object area");
        }
        references.resize(count);
        for (std::uint64_t i = 0; i < count; ++i)
        {
            references[i] = Number(position, m_referenceSize);
            position += m_referenceSize;
        }
        return true;
    }

    bool ParseArray(unsigned low, std::uint64_t position, int depth, PlistValue& value,
                    std::uint64_t& end)
    {
        std::uint64_t count = 0;
        std::vector<std::uint64_t> references;
        if (!ReadCount(low, position, count) || !ReadReferences(position, count, references) ||
            !Spend(0))
        {
            return false;
        }
        end = position;
        value = PlistValue::Array();
        PlistValue::ArrayType& elements = value.MutableArray();
        elements.reserve(references.size());
        for (const std::uint64_t reference : references)
        {
            PlistValue element;
            if (!ParseObject(reference, depth + 1, element))
            {
                return false;
            }
            elements.push_back(std::move(element));
        }
        return true;
    }

    bool ParseDictionary(unsigned low, std::uint64_t position, int depth, PlistValue& value,
                         std::uint64_t& end)
    {
        std::uint64_t count = 0;
        std::vector<std::uint64_t> keys;
        std::vector<std::uint64_t> values;
        if (!ReadCount(low, position, count) || !ReadReferences(position, count, keys) ||
            !ReadReferences(position, count, values) || !Spend(0))
        {
            return false;
        }
        end = position;
        value = PlistValue::Dictionary();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            PlistValue key;
            PlistValue entry;
            if (!ParseObject(keys[i], depth + 1, key))
            {
                return false;
            }
            if (!key.Is(PlistValue::Type::String))
            {
                return Fail("dictionary key that is no string");
            }
            if (!ParseObject(values[i], depth + 1, entry))
            {
                return false;
            }
            // As in the XML form, a repeated key keeps its last value.
            value.MutableDictionary()[key.StringValue()] = std::move(entry);
        }
        return true;
    }

    // Every object read lies in a byte range of its own.
    bool CheckNoOverlap()
    {
        std::sort(m_extents.begin(), m_extents.end(),
                  [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
        for (std::size_t i = 1; i < m_extents.size(); ++i)
        {
            if (m_extents[i].begin < m_extents[i - 1].end)
            {
                return Fail("objects overlap");
            }
        }
        return true;
    }

    const unsigned char* m_data;
    std::size_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_referenceSize = 0;
    std::uint64_t m_objectCount = 0;
    std::uint64_t m_topObject = 0;
    std::uint64_t m_tableOffset = 0;
    std::vector<State> m_states;
    std::vector<Extent> m_extents;
    std::uint64_t m_spent = 0;
    std::string m_error;
};

}  // namespace

bool IsPlistBinary(const std::string& bytes)
{
    return bytes.compare(0, kHeaderSize, kBinaryMagic) == 0;
}

bool ParsePlistBinary(const std::string& bytes, PlistValue& result, std::string& error)
{
    error.clear();
    BinaryReader reader(bytes);
    PlistValue parsed;
    if (!reader.Parse(parsed))
    {
        error = reader.Error();
        return false;
    }
    result = std::move(parsed);
    return true;
}

}  // namespace klhelper
