#include "app/url/DecodeURLSchema.h"

#include <curl/curl.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

#include "core/Logging.h"
#include "core/TextConversion.h"

namespace
{

std::vector<std::wstring> SplitMerging(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(std::wstring(1, separator)),
                            boost::algorithm::token_compress_on);
    return pieces;
}

}  // namespace

DecodeURLSchema::DecodeURLSchema(const std::wstring& text)
{
    const std::vector<std::wstring> pieces = SplitMerging(text, L'?');
    if (pieces.size() > 2)
    {
        klhelper::Log(L"DecodeURLSchema: invalid segments structure", klhelper::LogLevelWarning);
        return;
    }
    m_segments = DecodePiece(pieces[0]);
    if (pieces.size() == 2)
    {
        for (const std::wstring& pair : SplitMerging(pieces[1], L'&'))
        {
            const std::size_t equals = pair.find(L'=');
            const std::wstring key = DecodePiece(pair.substr(0, equals));
            const std::wstring value = equals == std::wstring::npos
                                           ? std::wstring()
                                           : DecodePiece(pair.substr(equals + 1));
            m_parameters.emplace(key, value);
        }
    }
    if (!m_segments.empty() && m_segments.back() == L'/')
    {
        m_segments.pop_back();
    }
}

std::wstring DecodeURLSchema::DecodePiece(const std::wstring& piece)
{
    const std::string utf8 = klhelper::WStringToUtf8(piece);
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
    {
        return piece;
    }
    int length = 0;
    char* unescaped =
        curl_easy_unescape(nullptr, utf8.data(), static_cast<int>(utf8.size()), &length);
    if (unescaped == nullptr)
    {
        return piece;
    }
    const std::string bytes(unescaped, static_cast<std::size_t>(length));
    curl_free(unescaped);
    // The conversion drops what is not UTF-8; when it dropped anything, the
    // escapes did not stand for text and the piece stays as written.
    const std::wstring decoded = klhelper::Utf8ToWString(bytes);
    return klhelper::WStringToUtf8(decoded) == bytes ? decoded : piece;
}
