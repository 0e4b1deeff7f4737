#include "gui/mainwindow/dialogs/ChooseDialog.h"

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/PrecomposedText.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/panels/OpenPanel.h"

namespace klgui
{
namespace
{

std::wstring FirstOf(const std::vector<std::wstring>& paths)
{
    return paths.empty() ? std::wstring() : paths.front();
}

}  // namespace

std::shared_ptr<IChooseDialog> IChooseDialog::Create()
{
    return std::make_shared<ChooseDialogMac>();
}

std::vector<std::wstring> ChooseDialogMac::RunOpenPanel(bool chooseFolders, bool chooseFiles,
                                                        bool allowMultiple,
                                                        const std::wstring& startFolder)
{
    klplatform::OpenPanel::Options options;
    if (chooseFolders && !chooseFiles && !allowMultiple)
    {
        options.prompt = TranslateStringID(L"IDS_SAVE");
    }
    options.canChooseDirectories = chooseFolders;
    options.canChooseFiles = chooseFiles;
    options.allowsMultipleSelection = allowMultiple;
    options.directory = klhelper::WStringToUtf8(startFolder);

    std::vector<std::string> chosen;
    const int result = klplatform::OpenPanel::Shared().RunModal(options, chosen);
    if (result == klplatform::OpenPanel::kNobody)
    {
        klhelper::Log(L"ChooseDialogMac: nobody can choose in the open panel here; cancelled",
                      klhelper::LogLevelWarning);
    }
    std::vector<std::wstring> paths;
    if (result != klplatform::OpenPanel::kOK)
    {
        return paths;
    }
    // The file system may report names decomposed ("e" + combining acute);
    // callers show and send them, so they get the composed characters.
    for (const auto& path : chosen)
    {
        paths.push_back(klhelper::ToPrecomposedText(klhelper::Utf8ToWString(path)));
    }
    return paths;
}

std::wstring ChooseDialogMac::ChooseFolder(const std::wstring& startFolder)
{
    return FirstOf(RunOpenPanel(true, false, false, startFolder));
}

std::wstring ChooseDialogMac::ChooseFile()
{
    return FirstOf(RunOpenPanel(false, true, false, std::wstring()));
}

std::vector<std::wstring> ChooseDialogMac::ChooseFiles()
{
    return RunOpenPanel(false, true, true, std::wstring());
}

bool ChooseDialogMac::ChooseFilesInto(std::vector<std::wstring>& paths)
{
    const auto chosen = RunOpenPanel(false, true, true, std::wstring());
    paths.insert(paths.end(), chosen.begin(), chosen.end());
    return !chosen.empty();
}

}  // namespace klgui
