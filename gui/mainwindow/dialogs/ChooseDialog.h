#pragma once

#include <memory>
#include <string>
#include <vector>

namespace klgui
{

// Lets the user pick a folder or files on this computer in the system's
// open panel (the file-share widget chooses its download folder and the
// files it offers).
//
// Threads: the main thread; every choice runs the panel modally.
class IChooseDialog
{
public:
    static std::shared_ptr<IChooseDialog> Create();

    virtual ~IChooseDialog() = default;
    // One folder, starting in `startFolder` (empty: the panel's own); the
    // panel's prompt is the translated "IDS_SAVE". Empty when cancelled.
    virtual std::wstring ChooseFolder(const std::wstring& startFolder) = 0;
    // One file; empty when cancelled.
    virtual std::wstring ChooseFile() = 0;
    // Several files, in the panel's order; empty when cancelled.
    virtual std::vector<std::wstring> ChooseFiles() = 0;
    // Several files appended to `paths`; false, and `paths` unchanged, when
    // none was chosen.
    virtual bool ChooseFilesInto(std::vector<std::wstring>& paths) = 0;
};

// The choose dialog over the platform's open panel.
class ChooseDialogMac : public IChooseDialog
{
public:
    std::wstring ChooseFolder(const std::wstring& startFolder) override;
    std::wstring ChooseFile() override;
    std::vector<std::wstring> ChooseFiles() override;
    bool ChooseFilesInto(std::vector<std::wstring>& paths) override;

    // The panel run that all four share: the chosen paths in panel order,
    // empty when cancelled.
    static std::vector<std::wstring> RunOpenPanel(bool chooseFolders, bool chooseFiles,
                                                  bool allowMultiple,
                                                  const std::wstring& startFolder);
};

}  // namespace klgui
