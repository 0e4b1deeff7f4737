#include "gui/server/recording/StoreSessionFileHelper.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/PlatformUtilities.h"
#include "core/text/TextConversion.h"

namespace klgui
{
namespace
{

namespace fs = std::filesystem;

const wchar_t kCounterSlot[] = L"%1%";

fs::path ToPath(const std::wstring& text)
{
    return fs::path(klhelper::WStringToUtf8(text));
}

std::wstring FromPath(const fs::path& path)
{
    return klhelper::Utf8ToWString(path.string());
}

std::wstring FormatText(const std::wstring& text, const std::wstring& first,
                        const std::wstring& second = std::wstring())
{
    // The translated texts carry %1% and %2%; replace them literally so
    // that a path holding "%" cannot disturb the formatting.
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == L'%' && i + 2 < text.size() && text[i + 2] == L'%' &&
            (text[i + 1] == L'1' || text[i + 1] == L'2'))
        {
            result += text[i + 1] == L'1' ? first : second;
            i += 2;
        }
        else
        {
            result += text[i];
        }
    }
    return result;
}

// One candidate folder of the silent storing; true when the file is stored.
bool StoreInto(const fs::path& folder, const StoreSessionFileHelper::Parameters& parameters)
{
    const std::wstring folderText = FromPath(folder);
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error && status.type() != fs::file_type::not_found)
    {
        klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                          L"Access to file/directory '%1%' failed (%2%)") %
                          folderText % klhelper::Utf8ToWString(error.message()),
                      klhelper::LogLevelError);
        return false;
    }
    if (status.type() == fs::file_type::not_found)
    {
        if (!fs::create_directories(folder, error) || error)
        {
            klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                              L"Creation of directory '%1%' failed") %
                              folderText,
                          klhelper::LogLevelError);
            return false;
        }
        klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                          L"Created directory '%1%' for storage of recording") %
                          folderText,
                      klhelper::LogLevelInfo);
    }
    else if (status.type() != fs::file_type::directory)
    {
        klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                          L"Destination directory '%1%' is not a directory !") %
                          folderText,
                      klhelper::LogLevelError);
        return false;
    }
    for (unsigned int attempt = 0;; ++attempt)
    {
        const fs::path destination =
            folder / ToPath(StoreSessionFileHelper::NumberedName(parameters.fileName, attempt));
        const std::wstring destinationText = FromPath(destination);
        const bool exists =
            fs::symlink_status(destination, error).type() != fs::file_type::not_found;
        if (error && exists)
        {
            klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                              L"Check if file exists '%1%' failed") %
                              destinationText,
                          klhelper::LogLevelError);
            return false;
        }
        if (exists)
        {
            klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                              L"File '%1%' already exists, try next one") %
                              destinationText,
                          klhelper::LogLevelInfo);
            continue;
        }
        if (StoreSessionFileHelper::MoveTempFile(parameters.temporaryPath, destinationText))
        {
            klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                              L"Successfully stored to session file '%1%'") %
                              destinationText,
                          klhelper::LogLevelInfo);
            return true;
        }
        klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper::StoreSessionFileSilently: "
                                          L"Failed to store session file '%1%'") %
                          destinationText,
                      klhelper::LogLevelError);
        return false;
    }
}

}  // namespace

std::wstring StoreSessionFileHelper::NumberedName(const std::wstring& fileName,
                                                  unsigned int attempt)
{
    const std::size_t slot = fileName.rfind(kCounterSlot);
    if (slot == std::wstring::npos)
    {
        return fileName;
    }
    const std::wstring counter =
        attempt == 0 ? std::wstring() : L" (" + std::to_wstring(attempt) + L")";
    return fileName.substr(0, slot) + counter + fileName.substr(slot + 3);
}

std::wstring StoreSessionFileHelper::ToPathComponent(const std::wstring& text)
{
    std::wstring result = text;
    for (wchar_t& c : result)
    {
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F)
        {
            c = L'_';
        }
    }
    if (!result.empty() && result[0] == L'.')
    {
        result[0] = L'_';
    }
    return result;
}

bool StoreSessionFileHelper::MoveTempFile(const std::wstring& source,
                                          const std::wstring& destination)
{
    return klhelper::MoveFile(source, destination);
}

void StoreSessionFileHelper::StoreSessionFileSilently(const Parameters& parameters)
{
    std::vector<fs::path> candidates;
    if (!parameters.targetDirectory.empty())
    {
        candidates.push_back(ToPath(parameters.targetDirectory));
    }
    else
    {
        klhelper::Log(
            L"StoreSessionFileHelper::StoreSessionFileSilently: Default storage "
            L"directory is empty, try to store recording in a fallback directory",
            klhelper::LogLevelInfo);
    }
    candidates.push_back(ToPath(parameters.temporaryPath).parent_path());
    for (const fs::path& folder : candidates)
    {
        if (StoreInto(folder, parameters))
        {
            return;
        }
    }
    klhelper::Log(
        L"StoreSessionFileHelper::StoreSessionFileSilently: Every strategy to move the "
        L"temp file failed",
        klhelper::LogLevelError);
}

void StoreSessionFileHelper::StoreSessionFileWithDialog(const Parameters& parameters,
                                                        IStoreSessionFileDialogs& dialogs)
{
    const std::wstring fileName = NumberedName(parameters.fileName, 0);
    bool first = true;
    for (;;)
    {
        std::optional<std::wstring> destination;
        bool intoTarget = false;
        if (first && !parameters.targetDirectory.empty())
        {
            destination = FromPath(ToPath(parameters.targetDirectory) / ToPath(fileName));
            intoTarget = true;
            klhelper::Log(klhelper::LogFormat(
                              L"StoreSessionFileHelper: Saving to predefined directory (\"%1%\")") %
                              *destination,
                          klhelper::LogLevelInfo);
        }
        else
        {
            destination = dialogs.RunSaveDialog(fileName);
        }
        first = false;
        if (destination)
        {
            if (MoveTempFile(parameters.temporaryPath, *destination))
            {
                return;
            }
            const std::vector<std::wstring> ok = {TranslateStringID(L"IDS_OK")};
            if (intoTarget)
            {
                dialogs.ShowModal(TranslateStringID(L"IDS_ERROR"),
                                  FormatText(TranslateStringID(L"IDS_SP_ERROR_SAVE_FAILED"),
                                             *destination, parameters.temporaryPath),
                                  ok, 0);
                continue;
            }
            dialogs.ShowModal(
                TranslateStringID(L"IDS_ERROR"),
                FormatText(TranslateStringID(L"IDS_SP_ERROR_SAVE_FAILED2"), *destination), ok, 0);
            return;
        }
        const int pressed = dialogs.ShowModal(
            TranslateStringID(L"IDS_ATTENTION"),
            FormatText(TranslateStringID(L"IDS_SESSREC_CANCEL_SAVE"), fileName),
            {TranslateStringID(L"IDS_DISCARD"), TranslateStringID(L"IDS_CANCEL")}, 0);
        if (pressed == 0)
        {
            std::error_code error;
            if (!fs::remove(ToPath(parameters.temporaryPath), error))
            {
                klhelper::Log(klhelper::LogFormat(
                                  L"SessionRecorder: Unable to remove temporary file \"%1%\"") %
                                  parameters.temporaryPath,
                              klhelper::LogLevelError);
            }
            return;
        }
        if (pressed != 1)
        {
            // Nobody could answer (no box, or it closed unanswered): asking
            // again would only come back here.
            klhelper::Log(klhelper::LogFormat(L"StoreSessionFileHelper: the question was not "
                                              L"answered, the recording stays in \"%1%\"") %
                              parameters.temporaryPath,
                          klhelper::LogLevelWarning);
            return;
        }
    }
}

}  // namespace klgui
