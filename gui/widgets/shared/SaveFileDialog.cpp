#include "gui/widgets/shared/SaveFileDialog.h"

#include <algorithm>

#include <filesystem>

#include "core/text/TextConversion.h"
#include "platform/application/windows/panels/SavePanel.h"

namespace klgui
{

namespace save_file_dialog
{

// The chosen path with the first allowed extension added when it has none
// of them, as the system's panel names a file of an allowed type.
std::string WithAllowedType(const std::string& chosen, const std::vector<std::wstring>& fileTypes)
{
    if (fileTypes.empty())
    {
        return chosen;
    }
    const std::string extension = std::filesystem::path(chosen).extension().string();
    const std::string bare = extension.empty() ? std::string() : extension.substr(1);
    const bool allowed =
        std::any_of(fileTypes.begin(), fileTypes.end(),
                    [&](const std::wstring& type)
                    { return !bare.empty() && klhelper::WStringToUtf8(type) == bare; });
    return allowed ? chosen : chosen + "." + klhelper::WStringToUtf8(fileTypes.front());
}

}  // namespace save_file_dialog

bool ShowSaveFileDialog(std::wstring& fileName, const std::wstring& directory,
                        const std::vector<std::wstring>& fileTypes)
{
    klplatform::SavePanel::Options options;
    options.directory = klhelper::WStringToUtf8(directory);
    options.fileName = klhelper::WStringToUtf8(fileName);
    std::string chosen;
    if (klplatform::SavePanel::Shared().RunModal(options, chosen) != klplatform::SavePanel::kOK ||
        chosen.empty())
    {
        return false;
    }
    fileName = klhelper::Utf8ToWString(save_file_dialog::WithAllowedType(chosen, fileTypes));
    return true;
}

}  // namespace klgui
