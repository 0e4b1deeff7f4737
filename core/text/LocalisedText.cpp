#include "core/text/LocalisedText.h"

#include <mutex>

namespace klhelper
{
namespace
{
std::mutex g_translatorMutex;
StringIdTranslator g_translator;
}  // namespace

void SetStringIdTranslator(StringIdTranslator translator)
{
    std::lock_guard<std::mutex> lock(g_translatorMutex);
    g_translator = std::move(translator);
}

std::wstring LocalisedText(const std::wstring& stringId)
{
    StringIdTranslator translator;
    {
        std::lock_guard<std::mutex> lock(g_translatorMutex);
        translator = g_translator;
    }
    return translator ? translator(stringId) : stringId;
}

}  // namespace klhelper
