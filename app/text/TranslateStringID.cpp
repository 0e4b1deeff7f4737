#include "app/text/TranslateStringID.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/environment/KLLogging.h"
#include "app/environment/StandardUserDefaults.h"
#include "app/text/ResourceLocation.h"
#include "app/text/StringsTable.h"
#include "core/text/TextConversion.h"

namespace
{

std::atomic<bool> g_appDelegateInitialized{false};

// The process's lookup state: chosen once, then only read.
struct TranslationState
{
    std::mutex lock;
    std::string language;  // empty until chosen
    bool mainTableLoaded = false;
    std::shared_ptr<const StringsTable> mainTable;
    std::shared_ptr<const StringsTable> fallbackTable;
    bool englishTableLoaded = false;
    std::shared_ptr<const StringsTable> englishTable;
    // Every table above by the file it was read from: an English user's
    // main table is also the English one, read and held once.
    std::map<std::string, std::weak_ptr<const StringsTable>> tablesByPath;
};

TranslationState& State()
{
    static TranslationState state;
    return state;
}

std::string ChooseLanguage()
{
    if (g_appDelegateInitialized.load())
    {
        return "en";
    }
    const std::optional<std::vector<std::wstring>> languages =
        StandardUserDefaults::AppleLanguages();
    if (languages && !languages->empty() && !languages->front().empty())
    {
        return klhelper::WStringToUtf8(languages->front());
    }
    return "en";
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// A language name that can stand in a path: no separators, no "..".
bool IsPlainName(const std::string& language)
{
    return !language.empty() && language.find('/') == std::string::npos && language != "." &&
           language != "..";
}

// The table of a file, the one read before where there is one; none when
// it cannot be read. Under the state's lock.
std::shared_ptr<const StringsTable> LoadSharedTable(const std::string& path)
{
    std::weak_ptr<const StringsTable>& known = State().tablesByPath[path];
    if (std::shared_ptr<const StringsTable> table = known.lock())
    {
        return table;
    }
    std::optional<StringsTable> table = StringsTable::Load(path);
    if (!table)
    {
        return nullptr;
    }
    auto shared = std::make_shared<const StringsTable>(std::move(*table));
    known = shared;
    return shared;
}

// The application's own choice of its table, as the system makes it for an
// application: the first preferred language that has a language folder (or
// whose language part has one, "de" for "de-DE"), else English.
std::shared_ptr<const StringsTable> LoadMainTable()
{
    const std::string resources = ResourceLocation::ResourcesFolder();
    std::vector<std::string> candidates;
    if (const std::optional<std::vector<std::wstring>> languages =
            StandardUserDefaults::AppleLanguages())
    {
        for (const std::wstring& entry : *languages)
        {
            const std::string language = klhelper::WStringToUtf8(entry);
            candidates.push_back(language);
            const std::size_t dash = language.find('-');
            if (dash != std::string::npos && dash > 0)
            {
                candidates.push_back(language.substr(0, dash));
            }
        }
    }
    candidates.push_back("en");
    for (const std::string& candidate : candidates)
    {
        if (IsPlainName(candidate) &&
            IsFolder(ResourceLocation::LanguageFolder(resources, candidate)))
        {
            return LoadSharedTable(ResourceLocation::StringsTablePath(resources, candidate));
        }
    }
    return nullptr;
}

std::shared_ptr<const StringsTable> LoadFallbackTable(const std::string& language,
                                                      bool delegateMode)
{
    if (!IsPlainName(language))
    {
        return nullptr;
    }
    const std::string folder =
        delegateMode
            ? ResourceLocation::ResourcesFolder()
            : std::filesystem::path(ResourceLocation::ApplicationFolder()).parent_path().string();
    if (!IsFolder(ResourceLocation::LanguageFolder(folder, language)))
    {
        return nullptr;
    }
    return LoadSharedTable(ResourceLocation::StringsTablePath(folder, language));
}

}  // namespace

void SetAppDelegateInitialized(bool initialized)
{
    g_appDelegateInitialized.store(initialized);
}

bool IsAppDelegateInitialized()
{
    return g_appDelegateInitialized.load();
}

void ResetTranslationStateForTesting()
{
    TranslationState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.language.clear();
    state.mainTableLoaded = false;
    state.mainTable.reset();
    state.fallbackTable.reset();
    state.englishTableLoaded = false;
    state.englishTable.reset();
    state.tablesByPath.clear();
}

std::wstring TranslateWithEnglishFallback(const std::wstring& text)
{
    TranslationState& state = State();
    std::shared_ptr<const StringsTable> mainTable;
    std::shared_ptr<const StringsTable> englishTable;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.mainTableLoaded)
        {
            state.mainTable = LoadMainTable();
            state.mainTableLoaded = true;
        }
        if (!state.englishTableLoaded)
        {
            state.englishTable = LoadSharedTable(
                ResourceLocation::StringsTablePath(ResourceLocation::ResourcesFolder(), "en"));
            state.englishTableLoaded = true;
        }
        mainTable = state.mainTable;
        englishTable = state.englishTable;
    }
    if (mainTable)
    {
        if (std::optional<std::wstring> translated = mainTable->Lookup(text);
            translated && *translated != text)
        {
            return *translated;
        }
    }
    if (englishTable)
    {
        if (std::optional<std::wstring> english = englishTable->Lookup(text))
        {
            return *english;
        }
    }
    return text;
}

std::wstring TranslateStringID(const wchar_t* id)
{
    if (id == nullptr)
    {
        KLLogging::SharedInstance()->LogErrorWithFormat("Invalid string id");
        return std::wstring();
    }
    const std::wstring identifier(id);
    const bool delegateMode = g_appDelegateInitialized.load();

    TranslationState& state = State();
    std::string language;
    std::shared_ptr<const StringsTable> mainTable;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.language.empty())
        {
            state.language = ChooseLanguage();
        }
        if (!state.mainTableLoaded)
        {
            state.mainTable = LoadMainTable();
            state.mainTableLoaded = true;
        }
        language = state.language;
        mainTable = state.mainTable;
    }

    const std::optional<std::wstring> mainText =
        mainTable ? mainTable->Lookup(identifier) : std::nullopt;
    const std::wstring text1 = mainText.value_or(identifier);
    const bool untranslated = text1 == identifier;
    if (delegateMode)
    {
        if (!untranslated)
        {
            return text1;
        }
        KLLogging::SharedInstance()->LogWarningWithFormat(
            "No translation for stringID: %s", klhelper::WStringToUtf8(identifier).c_str());
    }

    std::shared_ptr<const StringsTable> fallback;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!state.fallbackTable)
        {
            state.fallbackTable = LoadFallbackTable(language, delegateMode);
        }
        fallback = state.fallbackTable;
    }
    if (!fallback)
    {
        return text1;
    }
    // Without an entry in the fallback the application's own text stands,
    // so that a translation is never replaced by the bare identifier.
    return fallback->Lookup(identifier).value_or(text1);
}
