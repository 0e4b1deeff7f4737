#include "app/url/DecodeURLSchema.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

#include "core/logging/Logging.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "platform/machine/Utf8Validation.h"

namespace
{

std::vector<std::wstring> SplitMerging(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    boost::algorithm::split(parts, text, boost::algorithm::is_any_of(std::wstring(1, separator)),
                            boost::algorithm::token_compress_on);
    return parts;
}

}  // namespace

DecodeURLSchema::DecodeURLSchema(const std::wstring& text)
{
    const std::vector<std::wstring> parts = SplitMerging(text, L'?');
    if (parts.size() > 2)
    {
        klhelper::Log(L"DecodeURLSchema: invalid segments structure", klhelper::LogLevelWarning);
        return;
    }
    m_segments = DecodePart(parts[0]);
    if (parts.size() == 2)
    {
        for (const std::wstring& pair : SplitMerging(parts[1], L'&'))
        {
            const std::size_t equals = pair.find(L'=');
            const std::wstring key = DecodePart(pair.substr(0, equals));
            const std::wstring value =
                equals == std::wstring::npos ? std::wstring() : DecodePart(pair.substr(equals + 1));
            m_parameters.emplace(key, value);
        }
    }
    if (!m_segments.empty() && m_segments.back() == L'/')
    {
        m_segments.pop_back();
    }
}

std::wstring DecodeURLSchema::DecodePart(const std::wstring& part)
{
    const std::string bytes = klhelper::PercentDecode(klhelper::WStringToUtf8(part));
    // Escapes that do not stand for UTF-8 text leave the part as written.
    return klplatform::IsValidUtf8(bytes) ? klhelper::Utf8ToWString(bytes) : part;
}
