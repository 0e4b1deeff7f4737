#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "gui/preferences/pages/PreferencesBaseViewController.h"

namespace klplatform
{
class SegmentedView;
class StackView;
class TextView;
class ToolbarView;
}  // namespace klplatform

namespace klgui
{
class CMessageBoxImpl;
class PreferencesPasswordWindowController;
}  // namespace klgui

// The options window: one page per toolbar tab (the pages registered by
// class name before the window is made, in that order), each property a
// labelled line that says whether it is modified, enforced or disabled.
// Apply validates every modified property (the first refusal shows its
// error and nothing is written), then commits them: those that need no
// restart first, higher priorities first. Revert reads them again. OK
// applies and closes; closing with pending edits asks whether to apply
// them. When an options password is set, opening asks for it first. A page
// class named in "PreferencesInsertTabNotification" joins the window (which
// opens on it), one named in "PreferencesRemoveTabNotification" leaves it.
// Main thread, the two notifications too.
class PreferenceController : public KLSingleton<PreferenceController>,
                             public klgui::KLWindowController
{
public:
    using Page = klgui::PreferencesBaseViewController;
    using PageFactory = std::function<std::shared_ptr<Page>()>;

    static constexpr const char* kUpdatePasswordNotification =
        "MainWindowUpdatePasswordNotification";
    static constexpr const char* kUpdateNotification = "MainWindowUpdateNotification";
    // The page class (a std::string, as RegisterClass takes it) of the two
    // tab notifications is under kAlterTabClassKey; one without is ignored.
    static constexpr const char* kInsertTabNotification = "PreferencesInsertTabNotification";
    static constexpr const char* kRemoveTabNotification = "PreferencesRemoveTabNotification";
    static constexpr const char* kAlterTabClassKey = "AlterTabNotificationClass";
    static constexpr const wchar_t* kOptionsPasswordKey = L"OptionsPasswordAES";
    static constexpr const char* kApply = "Apply";
    static constexpr const char* kRevert = "Revert";
    static constexpr const char* kOK = "OK";

    // The pages of the registered classes.
    PreferenceController();
    // These pages, in this order (a test's, a further edition's).
    explicit PreferenceController(std::vector<std::shared_ptr<Page>> pages);
    ~PreferenceController() override;

    // The pages by class name ("PreferencesGeneralPHPMViewController",
    // "PreferencesAudioConferencingViewController",
    // "PreferencesVideoViewController"); only classes registered before
    // the shared controller is made take part. An unknown name is logged
    // and left out.
    static void RegisterClass(const std::string& viewControllerClass);
    static void UnregisterClass(const std::string& viewControllerClass);
    static std::vector<std::string> GetRegisteredClasses();
    // A page class of a test or a further edition.
    static void RegisterPageFactory(const std::string& viewControllerClass, PageFactory factory);

    // A page of that class joins the toolbar and the window opens on it; an
    // unknown class is logged and changes nothing.
    void InsertPreferencesTab(const std::string& viewControllerClass);
    // Every page of that class leaves; the window shows another page when
    // the shown one left.
    void RemovePreferencesTab(const std::string& viewControllerClass);

    void Show();
    // Opens the window on that tab (none: the one selected last, else the
    // first), asking for the options password first when one is set.
    void ShowWithTab(const std::string& tab);
    void ShowWithTabAfterAuthentication(const std::string& tab);
    // Whether the shown page changed.
    bool SelectTabWithIdentifier(const std::string& tab);
    std::shared_ptr<Page> ViewControllerWithIdentifier(const std::string& tab) const;
    // The tab shown; empty while the window is closed.
    std::string GetSelectedTab() const;

    // True when every modified property was valid and is written.
    bool Apply();
    void Revert();
    // Applies and closes when that succeeded.
    void ClickOK();

    std::vector<Page::Property> Properties() const;
    std::vector<Page::Property> ModifiedProperties() const;
    std::vector<Page::Property> UnmodifiedProperties() const;
    const std::vector<std::shared_ptr<Page>>& Pages() const { return m_pages; }

    bool IsDirty() const { return m_dirty; }
    bool RequiresRestart() const { return m_requiresRestart; }
    bool IsEnforcedForAnyKey() const { return m_enforcedForAnyKey; }

    // The program's window background, scaled to the window.
    bool ScaleBackground() const override { return true; }

protected:
    void CloseButtonPressed() override;
    void WindowWillClose() override;

private:
    void Build(std::vector<std::pair<std::string, std::shared_ptr<Page>>> pages);
    void ObserveTabNotifications();
    void AddPage(std::string viewControllerClass, std::shared_ptr<Page> page);
    // Its properties, its view in the window (hidden until chosen).
    void InstallPage(const std::shared_ptr<Page>& page);
    void PagesChanged();
    void CreateToolbar();
    void ShowPage(const std::shared_ptr<Page>& page);
    void PresentError(const std::string& error);
    void PasswordAuthenticationDidFinish(const std::string& tab, int code,
                                         const std::wstring& password);

    std::vector<std::shared_ptr<Page>> m_pages;
    // Each page's class name (empty for a page given as it is) and the
    // token of its observation, by the page's index.
    std::vector<std::string> m_pageClasses;
    std::vector<Page::ObserverToken> m_pageTokens;
    std::vector<std::uint64_t> m_tabObservers;
    std::shared_ptr<Page> m_lastSelectedTab;
    std::string m_toolbarSelection;
    bool m_awoken = false;
    bool m_dirty = false;
    bool m_requiresRestart = false;
    bool m_enforcedForAnyKey = false;
    std::string m_enforcedByText;
    std::shared_ptr<klplatform::ToolbarView> m_toolbar;
    std::shared_ptr<klplatform::SegmentedView> m_tabs;
    std::shared_ptr<klplatform::TextView> m_enforcedHint;
    std::shared_ptr<klplatform::StackView> m_pageHolder;
    std::shared_ptr<klgui::CMessageBoxImpl> m_sheet;
    std::shared_ptr<klgui::PreferencesPasswordWindowController> m_passwordDialog;
};
