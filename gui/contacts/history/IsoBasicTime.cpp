#include "gui/contacts/history/IsoBasicTime.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace klbuddytypes
{
namespace
{

constexpr const char* kDigit = "0123456789";

// One way a field may be written: one set of allowed characters per
// character it takes.
using FieldForm = std::vector<const char*>;

// The fields as python's strptime matches them, alternatives in its order:
// the first match from the start counts (trying later alternatives only
// where the rest fails), and then it must reach the end.
const std::array<std::vector<FieldForm>, 7>& Fields()
{
    static const std::array<std::vector<FieldForm>, 7> fields = {{
        {{kDigit, kDigit, kDigit, kDigit}},
        {{"1", "012"}, {"0", "123456789"}, {"123456789"}},
        {{"3", "01"}, {"12", kDigit}, {"0", "123456789"}, {"123456789"}, {" ", "123456789"}},
        {{"tT"}},
        {{"2", "0123"}, {"01", kDigit}, {kDigit}},
        {{"012345", kDigit}, {kDigit}},
        {{"6", "01"}, {"012345", kDigit}, {kDigit}},
    }};
    return fields;
}

bool FormMatchesAt(const FieldForm& form, const std::string& text, std::size_t position)
{
    if (text.size() - position < form.size())
    {
        return false;
    }
    for (std::size_t index = 0; index < form.size(); ++index)
    {
        const char character = text[position + index];
        if (character == '\0' || std::strchr(form[index], character) == nullptr)
        {
            return false;
        }
    }
    return true;
}

// Matches the fields from `field` on at `position`, backtracking over the
// alternatives; `ends` receives where each field ends.
bool MatchFields(const std::string& text, std::size_t field, std::size_t position,
                 std::array<std::size_t, 7>& ends)
{
    if (field == Fields().size())
    {
        return true;
    }
    for (const FieldForm& form : Fields()[field])
    {
        if (FormMatchesAt(form, text, position))
        {
            ends[field] = position + form.size();
            if (MatchFields(text, field + 1, ends[field], ends))
            {
                return true;
            }
        }
    }
    return false;
}

boost::posix_time::ptime Refuse(std::string* reason, const std::string& why)
{
    if (reason)
    {
        *reason = why;
    }
    return boost::posix_time::ptime(boost::posix_time::not_a_date_time);
}

}  // namespace

boost::posix_time::ptime ReadIsoBasicTime(const std::string& text, std::string* reason)
{
    // Only ASCII can match; a longer text cannot be a time.
    if (text.size() > 32)
    {
        return Refuse(reason, "time data does not match the format");
    }
    std::array<std::size_t, 7> ends = {};
    if (!MatchFields(text, 0, 0, ends))
    {
        return Refuse(reason, "time data does not match the format");
    }
    if (ends.back() != text.size())
    {
        return Refuse(reason, "unconverted data remains");
    }
    const auto number = [&text, &ends](std::size_t field)
    {
        const std::size_t start = field == 0 ? 0 : ends[field - 1];
        return std::stoi(text.substr(start, ends[field] - start));
    };
    const int year = number(0);
    const int month = number(1);
    const int day = number(2);
    const int hours = number(4);
    const int minutes = number(5);
    const int seconds = number(6);
    if (seconds > 59)
    {
        return Refuse(reason, "second must be in 0..59");
    }
    try
    {
        const boost::gregorian::date date(static_cast<unsigned short>(year),
                                          static_cast<unsigned short>(month),
                                          static_cast<unsigned short>(day));
        return boost::posix_time::ptime(date, boost::posix_time::hours(hours) +
                                                  boost::posix_time::minutes(minutes) +
                                                  boost::posix_time::seconds(seconds));
    }
    catch (const std::out_of_range& error)
    {
        return Refuse(reason, error.what());
    }
}

}  // namespace klbuddytypes
