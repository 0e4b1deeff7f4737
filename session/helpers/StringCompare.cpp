#include "session/helpers/StringCompare.h"

#include <mutex>

#include "app/text/ClientBaseText.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klshared
{
namespace
{
std::locale NativeLocale()
{
    std::locale native;
    klclientbase::getNativeLocale(native);
    return native;
}
}  // namespace

StringCompare::StringCompare(std::int32_t mode)
    : m_locale(NativeLocale()),
      m_mode(mode),
      m_collate(std::use_facet<std::collate<wchar_t>>(m_locale))
{
    static std::once_flag logged;
    std::call_once(logged,
                   [this]
                   {
                       klhelper::Log(
                           L"StringCompare locale: " + klhelper::Utf8ToWString(m_locale.name()),
                           klhelper::LogLevelInfo);
                   });
}

StringCompare::StringCompare(const StringCompare& other)
    : m_locale(other.m_locale),
      m_mode(other.m_mode),
      m_collate(std::use_facet<std::collate<wchar_t>>(m_locale))
{
}

bool StringCompare::operator()(const std::wstring& a, const std::wstring& b) const
{
    const int order =
        m_collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
    switch (m_mode)
    {
        case kBefore:
            return order < 0;
        case kAfter:
            return order > 0;
        case kNotAfter:
            return order <= 0;
        default:
            return false;
    }
}

StringCompare MakeStringCompare()
{
    return StringCompare(StringCompare::kBefore);
}

}  // namespace klshared
