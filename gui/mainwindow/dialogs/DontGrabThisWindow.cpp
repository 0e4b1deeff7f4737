#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/logging/Logging.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

// The list as stored; a missing or other value gives an empty list. Empty
// without user settings.
std::vector<int> ReadList(const std::shared_ptr<klshared::UserSettings>& settings)
{
    const klhelper::PropertyValue value =
        settings->GetPropertyValue(klshared::UserSettingsKeys::GrabExcludeWindowNrList);
    if (value.Kind() != klhelper::PropertyKindIntVector)
    {
        return {};
    }
    return boost::get<std::vector<int>>(value);
}

void StoreList(const std::shared_ptr<klshared::UserSettings>& settings,
               const std::vector<int>& list)
{
    settings->SetProperty(klshared::UserSettingsKeys::GrabExcludeWindowNrList,
                          klhelper::PropertyValue(list), false, klhelper::ChangedByLogic);
}

}  // namespace

DontGrabThisWindow::DontGrabThisWindow(std::int64_t windowID)
{
    SetWindowID(windowID);
}

DontGrabThisWindow::~DontGrabThisWindow()
{
    RemoveWindowID();
}

void DontGrabThisWindow::SetWindowID(std::int64_t windowID)
{
    m_windowID = windowID;
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(
            L"DontGrabThisWindow::SetWindowID: no user settings, the window stays "
            L"in the partner's image",
            klhelper::LogLevelWarning);
        return;
    }
    std::vector<int> list = ReadList(settings);
    const int number = static_cast<int>(windowID);
    if (std::find(list.begin(), list.end(), number) != list.end())
    {
        return;
    }
    list.push_back(number);
    StoreList(settings, list);
}

void DontGrabThisWindow::RemoveWindowID()
{
    // Quietly nothing once the settings are gone (the program's end).
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    std::vector<int> list = ReadList(settings);
    const int number = static_cast<int>(m_windowID);
    list.erase(std::remove(list.begin(), list.end(), number), list.end());
    StoreList(settings, list);
}

}  // namespace klgui
