#include "gui/contacts/invite/InvitationHelpers.h"

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klgui
{
namespace invitationhelpers
{

using klhelper::Log;
using klhelper::LogFormat;

std::wstring FormatText(const std::wstring& id, const std::vector<std::wstring>& replacements)
{
    if (id.empty())
    {
        return std::wstring();
    }
    const std::wstring pattern = TranslateStringID(id.c_str());
    try
    {
        boost::wformat format(pattern);
        // A translation may leave a name out; a missing one is an error.
        format.exceptions(boost::io::all_error_bits & ~boost::io::too_many_args_bit);
        for (const std::wstring& replacement : replacements)
        {
            format % replacement;
        }
        return format.str();
    }
    catch (const std::exception& error)
    {
        Log(LogFormat(L"CInvitePartnerToSession: formatting %1% failed: %2%") % id %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return std::wstring();
    }
}

PocketmeetTextTable TextsOf(bool videoChat)
{
    PocketmeetTextTable texts;
    if (videoChat)
    {
        GetVideoChatPocketmeetTexts(texts);
    }
    else
    {
        GetMeetingPocketmeetTexts(texts);
    }
    return texts;
}

}  // namespace invitationhelpers
}  // namespace klgui
