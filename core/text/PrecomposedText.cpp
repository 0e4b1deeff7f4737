#include "core/text/PrecomposedText.h"

#include <boost/locale/conversion.hpp>
#include <boost/locale/generator.hpp>
#include <boost/locale/localization_backend.hpp>
#include <locale>

namespace klhelper
{
namespace
{

// Normalisation needs the ICU backend; the locale is built once.
const std::locale& NormalisationLocale()
{
    static const std::locale locale = []
    {
        boost::locale::localization_backend_manager manager =
            boost::locale::localization_backend_manager::global();
        manager.select("icu");
        boost::locale::generator generator(manager);
        return generator("en_US.UTF-8");
    }();
    return locale;
}

}  // namespace

std::wstring ToPrecomposedText(const std::wstring& text)
{
    if (text.empty())
    {
        return text;
    }
    try
    {
        return boost::locale::normalize(text, boost::locale::norm_nfc, NormalisationLocale());
    }
    catch (const std::exception&)
    {
        return text;  // a locale without normalisation support: keep the name as it is
    }
}

}  // namespace klhelper
