#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klgui
{

// The save dialog and message boxes of the storing with a dialog.
class IStoreSessionFileDialogs
{
public:
    virtual ~IStoreSessionFileDialogs() = default;
    // The chosen path, or none when the user cancelled. "kls" is the only
    // file type allowed; no initial folder.
    virtual std::optional<std::wstring> RunSaveDialog(const std::wstring& proposedName) = 0;
    // A modal message box; the index of the pressed button, from 0.
    virtual int ShowModal(const std::wstring& title, const std::wstring& text,
                          const std::vector<std::wstring>& buttons, int focusedButton) = 0;
};

// Gives a finished recording its final place. Main thread; no state.
class StoreSessionFileHelper
{
public:
    struct Parameters
    {
        std::wstring temporaryPath;
        // May hold the counter slot "%1%".
        std::wstring fileName;
        std::wstring targetDirectory;
    };

    // Into the target folder, else the temporary file's folder, under the
    // first free numbered name; never replaces a file.
    static void StoreSessionFileSilently(const Parameters& parameters);
    // Into the target folder, else where the save dialog says; a question
    // nobody answers leaves the temporary file where it is.
    static void StoreSessionFileWithDialog(const Parameters& parameters,
                                           IStoreSessionFileDialogs& dialogs);
    // Moves the file without ever replacing one; true on success.
    static bool MoveTempFile(const std::wstring& source, const std::wstring& destination);

    // The file name with the counter slot filled: nothing for try 0, else
    // " (n)".
    static std::wstring NumberedName(const std::wstring& fileName, unsigned int attempt);
    // The text as one path component: "/", "\", ":", NUL, control
    // characters and a leading dot become "_".
    static std::wstring ToPathComponent(const std::wstring& text);
};

}  // namespace klgui
