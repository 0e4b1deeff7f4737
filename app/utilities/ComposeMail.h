#pragma once

#include <string>

namespace klhelper
{

// E-mails leave the program through the user's own mail application: a
// "mailto:" link with recipient, subject, body and copy recipients that the
// desktop opens. Main thread or any other; nothing is kept.

// "mailto:<to>?subject=<subject>&body=<body>&cc=<cc>&bcc=<bcc>", every field
// present (empty ones included) and each percent-escaped as UTF-8: the
// characters that may not stand in a URL are escaped, and "&" in every field
// but the recipient, so that no value can end its field early (a recipient
// keeps its literal "&", which ends nothing before the "?"). Empty when a
// text cannot be converted to UTF-8.
std::string BuildMailLink(const std::wstring& to, const std::wstring& subject,
                          const std::wstring& body, const std::wstring& cc,
                          const std::wstring& bcc);

// Opens BuildMailLink's link with the desktop's default application; true
// when that application took it, false when the link could not be built or
// nothing opened it. The finished link is handed on as it is: nothing
// decodes and re-encodes its escapes.
bool ComposeMail(const std::wstring& to, const std::wstring& subject, const std::wstring& body,
                 const std::wstring& cc, const std::wstring& bcc);

}  // namespace klhelper
