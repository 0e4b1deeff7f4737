#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/server/recording/StoreSessionFileHelper.h"

namespace klgui
{

// The save dialog and the message boxes of a recording stored with a
// dialog, as the person sees them: the system's save panel (only "kls"
// files) and the interface's modal boxes (CreateServerMessageBox).
//
// Threads: the main thread; each call blocks until the person answered.
class StoreSessionFileDialogs : public IStoreSessionFileDialogs
{
public:
    std::optional<std::wstring> RunSaveDialog(const std::wstring& proposedName) override;
    // kNoAnswer (-1) when no box could be shown or it closed unanswered.
    int ShowModal(const std::wstring& title, const std::wstring& text,
                  const std::vector<std::wstring>& buttons, int focusedButton) override;
};

}  // namespace klgui
