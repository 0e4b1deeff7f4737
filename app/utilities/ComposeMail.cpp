#include "app/utilities/ComposeMail.h"

#include <algorithm>
#include <optional>

#include "core/system/SystemInformation.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

// The URL marks a field keeps. "#" would start the link's fragment and cut
// off every field behind it, so it is escaped in all of them; the fields
// after the recipient escape "&" as well, which would end them.
constexpr const char* kRecipientMarks = "-._~:/?[]@!$&'()*+,;=";
constexpr const char* kFieldMarks = "-._~:/?[]@!$'()*+,;=";

// The field as UTF-8 and escaped; nothing when a character has no UTF-8
// form.
std::optional<std::string> EscapedField(const std::wstring& text, const char* keptMarks)
{
    const bool convertible =
        std::all_of(text.begin(), text.end(),
                    [](wchar_t c) { return IsUnicodeScalarValue(static_cast<std::uint32_t>(c)); });
    if (!convertible)
    {
        return std::nullopt;
    }
    return PercentEncode(WStringToUtf8(text), keptMarks);
}

}  // namespace

std::string BuildMailLink(const std::wstring& to, const std::wstring& subject,
                          const std::wstring& body, const std::wstring& cc, const std::wstring& bcc)
{
    const auto escapedTo = EscapedField(to, kRecipientMarks);
    const auto escapedSubject = EscapedField(subject, kFieldMarks);
    const auto escapedBody = EscapedField(body, kFieldMarks);
    const auto escapedCc = EscapedField(cc, kFieldMarks);
    const auto escapedBcc = EscapedField(bcc, kFieldMarks);
    if (!escapedTo || !escapedSubject || !escapedBody || !escapedCc || !escapedBcc)
    {
        return std::string();
    }
    return "mailto:" + *escapedTo + "?subject=" + *escapedSubject + "&body=" + *escapedBody +
           "&cc=" + *escapedCc + "&bcc=" + *escapedBcc;
}

bool ComposeMail(const std::wstring& to, const std::wstring& subject, const std::wstring& body,
                 const std::wstring& cc, const std::wstring& bcc)
{
    const std::string link = BuildMailLink(to, subject, body, cc, bcc);
    // The narrow form only checks the link; the wide one would decode the
    // escapes and let "&" through again.
    return !link.empty() && OpenURL(link);
}

}  // namespace klhelper
