#include "gui/widgets/audioconference/DialInText.h"

#include <exception>

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klgui
{

std::wstring BuildDialInText(const std::wstring& noteInParentheses,
                             const std::wstring& telephoneNumber, const std::wstring& sessionNumber)
{
    try
    {
        const std::wstring first = (boost::wformat(TranslateStringID(L"IDS_DIAL_TEXT_P2")) %
                                    telephoneNumber % noteInParentheses)
                                       .str();
        const std::wstring second = (boost::wformat(L"\r\n%1% %2%\r\n\r\n%3%\r\n\r\n") %
                                     TranslateStringID(L"IDS_ENTER_SESSION_NO_TEXT") %
                                     sessionNumber % TranslateStringID(L"IDS_CALL_IN_NUMBERS_TEXT"))
                                        .str();
        return first + second;
    }
    catch (const std::exception& error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"ConfCallDataHelper: %1%") % klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return std::wstring();
    }
}

}  // namespace klgui
