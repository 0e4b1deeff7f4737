#include "gui/contacts/IsoBasicTime.h"

#include <regex>
#include <stdexcept>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace klbuddytypes
{
namespace
{

// The fields as python's strptime matches them, alternatives in its order:
// the first match from the start counts, and then it must reach the end.
const std::regex& Pattern()
{
    static const std::regex pattern(
        "(\\d\\d\\d\\d)(1[0-2]|0[1-9]|[1-9])(3[01]|[12]\\d|0[1-9]|[1-9]| [1-9])t"
        "(2[0-3]|[0-1]\\d|\\d)([0-5]\\d|\\d)(6[0-1]|[0-5]\\d|\\d)",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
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
    // Only ASCII can match; a longer text cannot be a time (and the regex
    // search stays short).
    if (text.size() > 32)
    {
        return Refuse(reason, "time data does not match the format");
    }
    std::smatch fields;
    if (!std::regex_search(text, fields, Pattern(), std::regex_constants::match_continuous))
    {
        return Refuse(reason, "time data does not match the format");
    }
    if (static_cast<std::size_t>(fields.length(0)) != text.size())
    {
        return Refuse(reason, "unconverted data remains");
    }
    const int year = std::stoi(fields.str(1));
    const int month = std::stoi(fields.str(2));
    const int day = std::stoi(fields.str(3));
    const int hours = std::stoi(fields.str(4));
    const int minutes = std::stoi(fields.str(5));
    const int seconds = std::stoi(fields.str(6));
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
