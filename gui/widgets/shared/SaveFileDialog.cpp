#include "gui/widgets/shared/SaveFileDialog.h"

#include "core/logging/Logging.h"

namespace klgui
{

bool ShowSaveFileDialog(std::wstring& /*fileName*/, const std::wstring& /*directory*/,
                        const std::vector<std::wstring>& /*fileTypes*/)
{
    // Until the platform has its save panel nobody can choose a path.
    klhelper::Log(klhelper::LogFormat(L"ShowSaveFileDialog: no save panel"),
                  klhelper::LogLevelWarning);
    return false;
}

}  // namespace klgui
