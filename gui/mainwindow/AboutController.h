#pragma once

#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The about window: the application icon and name above the product
// version, the build date, the machine's own ID and, in the terminal-server
// mode, a server ID, with the copyright below, all centred. Whoever opens it
// sets its instance to itself, so that it lives until its window closes.
// Main thread.
class AboutController : public KLWindowController
{
public:
    static constexpr const char* kApplicationIcon = "ApplicationIcon";
    static constexpr const char* kCopyright = "\u00a9 Kolmarinth. All rights reserved.";

    AboutController();

    bool ScaleBackground() const override { return true; }

    // Fills the values from a fresh about-information record and prints
    // them into the window.
    void AwakeFromNib();
    // AwakeFromNib, then shows the window.
    void ShowAboutWindow();

    const std::wstring& GetVersion() const { return m_version; }
    const std::wstring& GetDate() const { return m_date; }
    const std::wstring& GetKolmarinthID() const { return m_kolmarinthID; }
    const std::wstring& GetServerID() const { return m_serverID; }
    bool GetHideUserID() const { return m_hideUserID; }
    bool GetHideServerID() const { return m_hideServerID; }

protected:
    void WindowWillClose() override;

private:
    std::wstring m_version;
    std::wstring m_date;
    std::wstring m_kolmarinthID;
    std::wstring m_serverID;
    bool m_hideUserID = false;
    bool m_hideServerID = false;
    std::shared_ptr<klplatform::TextView> m_versionView;
    std::shared_ptr<klplatform::TextView> m_dateView;
    std::shared_ptr<klplatform::TextView> m_idView;
    std::shared_ptr<klplatform::TextView> m_serverIDView;
};

}  // namespace klgui
