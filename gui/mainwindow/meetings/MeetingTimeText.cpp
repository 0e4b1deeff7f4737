#include "gui/mainwindow/meetings/MeetingTimeText.h"

#include <stdexcept>

#include <boost/date_time/posix_time/posix_time.hpp>

namespace klgui
{

boost::posix_time::ptime ReadMeetingTime(const std::string& utf8)
{
    // The date library reads any text; what it cannot make a time of gives
    // a special value, which is no meeting time either.
    const boost::posix_time::ptime time = boost::posix_time::from_iso_string(utf8);
    if (time.is_special())
    {
        throw std::out_of_range("not a time: " + utf8);
    }
    return time;
}

}  // namespace klgui
