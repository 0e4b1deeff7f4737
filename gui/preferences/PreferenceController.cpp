/*
 * Runs the options window from a process-wide list of page class names. The constructor makes the
 * pages, and Build puts all their views into one holder with a tab strip above it. A request to
 * show the window passes the password dialog if a password is stored and the window is closed,
 * then selects a tab and reloads the unedited properties. Pages report changes through observers,
 * and PagesChanged turns those reports into the flags that OK and closing read. Apply validates
 * all modified properties before it commits the first.
 */
#include "gui/preferences/PreferenceController.h"

#include <algorithm>
#include <any>
#include <map>
#include <mutex>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/preferences/PreferencesPasswordWindowController.h"
#include "gui/preferences/pages/PreferencesAudioConferencingViewController.h"
#include "gui/preferences/pages/PreferencesGeneralViewController.h"
#include "gui/preferences/pages/PreferencesPageValues.h"
#include "gui/preferences/pages/PreferencesVideoViewController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/SegmentedView.h"
#include "platform/application/windows/views/ToolbarView.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{

constexpr klplatform::WindowFrame kOptionsFrame = {0, 0, 560, 470};
constexpr double kToolbarHeight = 56;

// One mutex guards both members. A factory alone adds no page: the constructor goes by the
// registered names and looks up a factory for each, so a class needs an entry in the list to
// appear in a newly built window.
struct PageClasses
{
    std::mutex mutex;
    std::vector<std::string> registered;
    std::map<std::string, PreferenceController::PageFactory> factories;
};

PageClasses& Classes()
{
    // Built on first use, so a registration made during static initialisation of another source
    // file already finds it.
    static PageClasses classes;
    return classes;
}

PreferenceController::PageFactory BuiltInFactory(const std::string& name)
{
    if (name == "PreferencesGeneralPHPMViewController")
    {
        return [] { return std::make_shared<klgui::PreferencesGeneralPHPMViewController>(); };
    }
    if (name == "PreferencesAudioConferencingViewController")
    {
        return [] { return std::make_shared<klgui::PreferencesAudioConferencingViewController>(); };
    }
    if (name == "PreferencesVideoViewController")
    {
        return [] { return std::make_shared<klgui::PreferencesVideoViewController>(); };
    }
    return nullptr;
}

// A page of the class: a factory registered for it, else the edition's
// own; none (logged) for an unknown class.
std::shared_ptr<klgui::PreferencesBaseViewController> MakePage(const std::string& name)
{
    PreferenceController::PageFactory factory;
    {
        auto& classes = Classes();
        std::lock_guard<std::mutex> lock(classes.mutex);
        const auto own = classes.factories.find(name);
        if (own != classes.factories.end())
        {
            // Copied out so that the factory runs without the lock; a page's constructor may then
            // register classes or factories itself.
            factory = own->second;
        }
    }
    // An empty function registered for a class also ends up here and gets the built-in page.
    if (!factory)
    {
        factory = BuiltInFactory(name);
    }
    if (!factory)
    {
        klhelper::Log(
            L"[PreferenceController] no options page of the class " + klhelper::Utf8ToWString(name),
            klhelper::LogLevelError);
        return nullptr;
    }
    return factory();
}

}  // namespace

// The page tabs of the toolbar. The shown page's tab cannot be chosen
// again and prints as disabled; the desktop draws it as the chosen one,
// highlighted, rather than greyed out.
class PreferencesTabsView : public klplatform::SegmentedView
{
public:
    void Describe(klplatform::ViewDescription& description) const override
    {
        SegmentedView::Describe(description);
        for (std::size_t i = 0; i < description.items.size(); ++i)
        {
            // Only the description is changed, the segment itself stays disabled. With three pages
            // and the second shown, the items come in as enabled, disabled, enabled and go out all
            // enabled with selected = 1. When the whole control is disabled, nothing is altered.
            if (!description.items[i].enabled && description.enabled)
            {
                description.items[i].enabled = true;
                description.selected = static_cast<int>(i);
            }
        }
    }
};

void PreferenceController::RegisterClass(const std::string& viewControllerClass)
{
    auto& classes = Classes();
    std::lock_guard<std::mutex> lock(classes.mutex);
    // Once each, in the order first registered.
    if (std::find(classes.registered.begin(), classes.registered.end(), viewControllerClass) ==
        classes.registered.end())
    {
        classes.registered.push_back(viewControllerClass);
    }
}

// Takes the name off the list for windows made later. A window that already exists keeps its page,
// and the registered factory stays for a later registration.
void PreferenceController::UnregisterClass(const std::string& viewControllerClass)
{
    auto& classes = Classes();
    std::lock_guard<std::mutex> lock(classes.mutex);
    auto& registered = classes.registered;
    registered.erase(std::remove(registered.begin(), registered.end(), viewControllerClass),
                     registered.end());
}

std::vector<std::string> PreferenceController::GetRegisteredClasses()
{
    auto& classes = Classes();
    std::lock_guard<std::mutex> lock(classes.mutex);
    // A copy, because the constructor calls MakePage while it walks the names, and MakePage locks
    // the same mutex.
    return classes.registered;
}

void PreferenceController::RegisterPageFactory(const std::string& viewControllerClass,
                                               PageFactory factory)
{
    auto& classes = Classes();
    std::lock_guard<std::mutex> lock(classes.mutex);
    classes.factories[viewControllerClass] = std::move(factory);
}

PreferenceController::PreferenceController()
    : KLWindowController(klgui::LocalisedText(L"IDS_OPTIONS_TITLE"))
{
    std::vector<std::pair<std::string, std::shared_ptr<Page>>> pages;
    for (const std::string& name : GetRegisteredClasses())
    {
        if (auto page = MakePage(name))
        {
            pages.emplace_back(name, std::move(page));
        }
    }
    Build(std::move(pages));
}

PreferenceController::PreferenceController(std::vector<std::shared_ptr<Page>> pages)
    : KLWindowController(klgui::LocalisedText(L"IDS_OPTIONS_TITLE"))
{
    std::vector<std::pair<std::string, std::shared_ptr<Page>>> unnamed;
    for (auto& page : pages)
    {
        // These pages have an empty class name. A tab notification cannot remove them, as one with
        // an empty name is ignored.
        unnamed.emplace_back(std::string(), std::move(page));
    }
    Build(std::move(unnamed));
}

// The views come first, then the pages, then the toolbar that reads their titles. The tab
// observers come last, so a notification can only meet a finished window.
void PreferenceController::Build(std::vector<std::pair<std::string, std::shared_ptr<Page>>> pages)
{
    const auto& window = GetWindow();
    window->SetFrame(kOptionsFrame);
    window->SetButtons({{klgui::LocalisedText(L"IDS_REVERT"), "", true, [this] { Revert(); }},
                        {klgui::LocalisedText(L"IDS_APPLY"), "", true, [this] { Apply(); }},
                        {klgui::LocalisedText(L"IDS_OK"), "\r", true, [this] { ClickOK(); }}});
    // The tabs along the top, the page below them.
    const auto content = window->GetContentView();
    const klplatform::WindowFrame bounds = content->GetFrame();
    m_toolbar = std::make_shared<klplatform::ToolbarView>();
    // The origin is at the bottom: in a content view 470 high the toolbar starts at y = 470 - 56 =
    // 414. The flexible margin below it keeps it at the top when the window grows.
    m_toolbar->SetFrame({0, bounds.height - kToolbarHeight, bounds.width, kToolbarHeight});
    m_toolbar->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
    content->AddSubview(m_toolbar);
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 12);
    stack->SetFrame({klgui::kDialogMargin, klgui::kDialogMargin,
                     bounds.width - 2 * klgui::kDialogMargin,
                     bounds.height - kToolbarHeight - 2 * klgui::kDialogMargin});
    stack->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    content->AddSubview(stack);
    m_tabs = std::make_shared<PreferencesTabsView>();
    m_tabs->SetAction(
        [this](int segment)
        {
            if (segment >= 0 && static_cast<std::size_t>(segment) < m_pages.size())
            {
                SelectTabWithIdentifier(
                    m_pages[static_cast<std::size_t>(segment)]->TabIdentifier());
            }
        });
    m_enforcedHint = std::make_shared<klplatform::TextView>("Policy");
    m_enforcedHint->SetWraps(true);
    m_enforcedHint->SetHidden(true);
    stack->AddArranged(m_enforcedHint, klplatform::ViewAlignment::Fill);
    m_pageHolder = std::make_shared<klplatform::StackView>();
    stack->AddArranged(m_pageHolder, klplatform::ViewAlignment::Fill);

    for (auto& [name, page] : pages)
    {
        AddPage(std::move(name), std::move(page));
    }
    for (const auto& page : m_pages)
    {
        InstallPage(page);
    }
    CreateToolbar();
    PagesChanged();
    ObserveTabNotifications();
}

void PreferenceController::ObserveTabNotifications()
{
    auto& center = klgui::NotificationCenter::DefaultCenter();
    // Turns a member function into a notification handler. The inner lambda copies both captures,
    // so it does not depend on this function's locals after the return.
    const auto onTab = [this](void (PreferenceController::*change)(const std::string&))
    {
        return [this, change](const klgui::Notification& notification)
        {
            const auto found = notification.userInfo.find(kAlterTabClassKey);
            // The pointer form of any_cast gives null for a value of another type instead of
            // throwing, so a wide string or a character pointer is logged and ignored like a
            // missing name.
            const std::string* name = found == notification.userInfo.end()
                                          ? nullptr
                                          : std::any_cast<std::string>(&found->second);
            if (name == nullptr || name->empty())
            {
                klhelper::Log(L"[PreferenceController] " +
                                  klhelper::Utf8ToWString(notification.name) +
                                  L" names no page class, ignored",
                              klhelper::LogLevelWarning);
                return;
            }
            (this->*change)(*name);
        };
    };
    // The handlers hold a bare this, so the destructor has to remove each stored token.
    m_tabObservers.push_back(center.AddObserver(
        kInsertTabNotification, onTab(&PreferenceController::InsertPreferencesTab)));
    m_tabObservers.push_back(center.AddObserver(
        kRemoveTabNotification, onTab(&PreferenceController::RemovePreferencesTab)));
}

void PreferenceController::InstallPage(const std::shared_ptr<Page>& page)
{
    page->RegisterProperties();
    page->GetView()->SetHidden(true);
    m_pageHolder->AddArranged(page->GetView(), klplatform::ViewAlignment::Fill);
}

// The new page goes behind the existing ones and is then shown, which opens a closed window and
// may ask for the password first. The toolbar is rebuilt before that, because ShowPage addresses
// the tabs by page index.
void PreferenceController::InsertPreferencesTab(const std::string& viewControllerClass)
{
    auto page = MakePage(viewControllerClass);
    if (!page)
    {
        return;
    }
    AddPage(viewControllerClass, page);
    InstallPage(page);
    CreateToolbar();
    PagesChanged();
    ShowWithTab(page->TabIdentifier());
}

void PreferenceController::RemovePreferencesTab(const std::string& viewControllerClass)
{
    bool shownLeft = false;
    // Runs backwards so that an erase moves only entries already visited: with the classes A, B,
    // B, removing B handles index 2, then 1, and leaves A at 0.
    for (std::size_t i = m_pages.size(); i-- > 0;)
    {
        if (m_pageClasses[i] != viewControllerClass)
        {
            continue;
        }
        // Holds the page past the erase, since it is still told that it was hidden and its view is
        // still removed.
        const std::shared_ptr<Page> page = m_pages[i];
        page->RemoveObserver(m_pageTokens[i]);
        m_pages.erase(m_pages.begin() + static_cast<long>(i));
        m_pageClasses.erase(m_pageClasses.begin() + static_cast<long>(i));
        m_pageTokens.erase(m_pageTokens.begin() + static_cast<long>(i));
        if (page == m_lastSelectedTab)
        {
            shownLeft = true;
            m_lastSelectedTab.reset();
            // Forgets the removed page's identifier, so the empty tab passed below falls back to
            // the first remaining page.
            m_toolbarSelection.clear();
            page->TabDidHide();
        }
        page->GetView()->RemoveFromSuperview();
    }
    CreateToolbar();
    PagesChanged();
    if (shownLeft)
    {
        ShowWithTab("");
    }
    else if (m_lastSelectedTab)
    {
        // The rebuilt toolbar marks the shown tab again.
        ShowPage(m_lastSelectedTab);
    }
}

PreferenceController::~PreferenceController()
{
    // The notification centre and the pages can outlive this object, and their callbacks hold
    // this. Removing them comes before the last TabDidHide, so a change the page reports there no
    // longer arrives here.
    for (const auto id : m_tabObservers)
    {
        klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
    for (std::size_t i = 0; i < m_pages.size(); ++i)
    {
        m_pages[i]->RemoveObserver(m_pageTokens[i]);
    }
    if (m_lastSelectedTab)
    {
        m_lastSelectedTab->TabDidHide();
    }
    m_lastSelectedTab.reset();
}

void PreferenceController::AddPage(std::string viewControllerClass, std::shared_ptr<Page> page)
{
    if (!page)
    {
        return;
    }
    if (const auto general =
            std::dynamic_pointer_cast<klgui::PreferencesGeneralViewController>(page))
    {
        general->SetWindowNumber([this] { return WindowNumber(); });
    }
    // The three vectors share one index: entry i of each belongs to the same page, so they grow
    // and shrink together. The page is moved last because the observer call still needs it.
    m_pageTokens.push_back(page->AddObserver([this] { PagesChanged(); }));
    m_pageClasses.push_back(std::move(viewControllerClass));
    m_pages.push_back(std::move(page));
}

// Recomputes the flags from all pages, shown or not, so an unsaved edit on a hidden tab also
// counts. Nothing is added up between calls, so a repeated call gives the same flags.
void PreferenceController::PagesChanged()
{
    m_dirty = std::any_of(m_pages.begin(), m_pages.end(),
                          [](const auto& page) { return page->IsDirty(); });
    m_requiresRestart = std::any_of(m_pages.begin(), m_pages.end(),
                                    [](const auto& page) { return page->RequiresRestart(); });
    const bool enforced = std::any_of(m_pages.begin(), m_pages.end(),
                                      [](const auto& page) { return page->IsEnforcedForAnyKey(); });
    // The text is built only when enforcement begins, not at each change report.
    if (enforced && !m_enforcedForAnyKey)
    {
        // Who enforces the settings; kept when nothing is enforced any more.
        const std::wstring owner = KLUserDefaults::GetKLUserDefaults()
                                       ->StringForKey(L"OwningManagerAccountName")
                                       .value_or(std::wstring());
        m_enforcedByText = klhelper::WStringToUtf8(
            klui::StringWithFormatId(L"IDS_POLICY_ENFORCED_HINT_P1", {owner}));
    }
    m_enforcedForAnyKey = enforced;
    if (m_enforcedHint)
    {
        m_enforcedHint->SetText(m_enforcedByText);
        m_enforcedHint->SetHidden(!m_enforcedForAnyKey);
    }
}

void PreferenceController::CreateToolbar()
{
    // Segment i stands for page i, which the tab action and ShowPage rely on, so this has to run
    // after each insertion or removal.
    m_tabs->SetSegmentCount(static_cast<int>(m_pages.size()));
    for (std::size_t i = 0; i < m_pages.size(); ++i)
    {
        const int segment = static_cast<int>(i);
        m_tabs->SetLabel(m_pages[i]->Title(), segment);
        m_tabs->SetSegmentImage(klplatform::ImageRef{m_pages[i]->ImageName(), 32, 32}, segment);
    }
    m_tabs->SizeToFit();
    klplatform::ToolbarView::Item item;
    item.kind = klplatform::ToolbarView::ItemKind::Segments;
    item.view = m_tabs;
    // Equal minimum and maximum pin the strip to its fitting width, measured after labels and
    // images are in place.
    item.minimumWidth = m_tabs->FittingWidth();
    item.maximumWidth = m_tabs->FittingWidth();
    m_toolbar->SetItems({item});
    // One page needs no tabs.
    m_toolbar->SetHidden(m_pages.size() <= 1);
}

void PreferenceController::Show()
{
    ShowWithTab("");
}

void PreferenceController::ShowWithTab(const std::string& tab)
{
    // The password guards only the opening; in a window that is already open the tab just changes.
    if (IsVisible())
    {
        ShowWithTabAfterAuthentication(tab);
        return;
    }
    const std::wstring password = KLUserDefaults::GetKLUserDefaults()
                                      ->StringForKey(kOptionsPasswordKey)
                                      .value_or(std::wstring());
    if (password.empty())
    {
        ShowWithTabAfterAuthentication(tab);
        return;
    }
    // A second request while the dialog is open is dropped, and the dialog keeps the tab it was
    // made with.
    if (m_passwordDialog && m_passwordDialog->IsVisible())
    {
        return;
    }
    m_passwordDialog = std::make_shared<klgui::PreferencesPasswordWindowController>(
        tab, [this](klgui::PreferencesPasswordWindowController& dialog, int code)
        { PasswordAuthenticationDidFinish(dialog.TabIdentifier(), code, dialog.Password()); });
    m_passwordDialog->SetInstance(m_passwordDialog);
    m_passwordDialog->AwakeFromNib();
    m_passwordDialog->ShowWindow();
}

void PreferenceController::PasswordAuthenticationDidFinish(const std::string& tab, int code,
                                                           const std::wstring& password)
{
    // Dropped first: on a wrong password ShowWithTab would otherwise find the dialog, possibly
    // still visible, and return without asking again.
    m_passwordDialog.reset();
    if (code != 1)
    {
        return;
    }
    const std::wstring stored = KLUserDefaults::GetKLUserDefaults()
                                    ->StringForKey(kOptionsPasswordKey)
                                    .value_or(std::wstring());
    if (password == stored)
    {
        ShowWithTabAfterAuthentication(tab);
    }
    else
    {
        // A wrong password asks again.
        ShowWithTab(tab);
    }
}

void PreferenceController::ShowWithTabAfterAuthentication(const std::string& tab)
{
    std::string chosen = tab;
    if (chosen.empty())
    {
        // Closing the window clears the selected page but not this identifier, so the window
        // reopens on the tab it was closed with.
        chosen = m_toolbarSelection;
    }
    if (chosen.empty() && !m_pages.empty())
    {
        chosen = m_pages.front()->TabIdentifier();
    }
    // Selecting answers false for an unknown tab and also for the page already selected. In a
    // closed window that page still has to hear that it is shown.
    if (!SelectTabWithIdentifier(chosen) && !IsVisible() && m_lastSelectedTab)
    {
        m_lastSelectedTab->TabDidShow();
    }
    // The pages show the current settings; pending edits stay.
    for (const auto& property : UnmodifiedProperties())
    {
        property->Reload();
    }
    if (!m_awoken)
    {
        // Once the controller is whole: the window's background asks it.
        m_awoken = true;
        AwakeFromNib();
    }
    ShowWindow();
}

std::shared_ptr<PreferenceController::Page> PreferenceController::ViewControllerWithIdentifier(
    const std::string& tab) const
{
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(),
                     [&tab](const auto& page) { return page->TabIdentifier() == tab; });
    return found == m_pages.end() ? nullptr : *found;
}

bool PreferenceController::SelectTabWithIdentifier(const std::string& tab)
{
    const auto page = ViewControllerWithIdentifier(tab);
    if (!page || page == m_lastSelectedTab)
    {
        return false;
    }
    // The new page is stored before any page is called, so a page that asks for the selected tab
    // gets the new one. The old page hears TabDidHide before the new one hears TabDidShow.
    const auto previous = std::exchange(m_lastSelectedTab, page);
    m_toolbarSelection = tab;
    ShowPage(page);
    if (previous)
    {
        previous->TabDidHide();
    }
    page->TabDidShow();
    return true;
}

// Changes only views and tabs and calls no TabDidShow or TabDidHide, which lets
// RemovePreferencesTab use it to mark the current page again.
void PreferenceController::ShowPage(const std::shared_ptr<Page>& page)
{
    // The window keeps its own title; the highlighted tab names the page.
    for (std::size_t i = 0; i < m_pages.size(); ++i)
    {
        // Every page's view stays in the window, the others hidden, so that
        // a desktop view keeps its widgets across a change of tab.
        m_pages[i]->GetView()->SetHidden(m_pages[i] != page);
        // The shown tab is the one that cannot be chosen again.
        m_tabs->SetEnabled(m_pages[i] != page, static_cast<int>(i));
    }
}

std::string PreferenceController::GetSelectedTab() const
{
    return m_lastSelectedTab ? m_lastSelectedTab->TabIdentifier() : std::string();
}

std::vector<PreferenceController::Page::Property> PreferenceController::Properties() const
{
    std::vector<Page::Property> properties;
    for (const auto& page : m_pages)
    {
        const auto& own = page->PreferenceProperties();
        properties.insert(properties.end(), own.begin(), own.end());
    }
    // Those that need no restart first, then higher priorities first; the
    // pages' order within.
    std::stable_sort(properties.begin(), properties.end(),
                     [](const Page::Property& left, const Page::Property& right)
                     {
                         // A without restart and with priority 1, B with restart and 9, and C
                         // without restart and 5 come out as C, A, B. Apply commits in this order,
                         // so settings that need a restart are written last.
                         if (left->NeedsRestart() != right->NeedsRestart())
                         {
                             return !left->NeedsRestart();
                         }
                         return left->Priority() > right->Priority();
                     });
    return properties;
}

std::vector<PreferenceController::Page::Property> PreferenceController::ModifiedProperties() const
{
    auto properties = Properties();
    properties.erase(std::remove_if(properties.begin(), properties.end(),
                                    [](const auto& property) { return !property->IsModified(); }),
                     properties.end());
    return properties;
}

std::vector<PreferenceController::Page::Property> PreferenceController::UnmodifiedProperties() const
{
    auto properties = Properties();
    properties.erase(std::remove_if(properties.begin(), properties.end(),
                                    [](const auto& property) { return property->IsModified(); }),
                     properties.end());
    return properties;
}

bool PreferenceController::Apply()
{
    // Taken once and used for both passes, because a committed property may stop counting as
    // modified. One invalid value stops everything: its error is shown and nothing has been
    // written yet.
    const auto modified = ModifiedProperties();
    for (const auto& property : modified)
    {
        std::string error;
        if (!property->ValidateWithError(error))
        {
            PresentError(error);
            return false;
        }
    }
    for (const auto& property : modified)
    {
        property->Commit();
    }
    auto& center = klgui::NotificationCenter::DefaultCenter();
    // Posted even when nothing was modified, and after all the commits, so observers read the new
    // values.
    center.Post(kUpdatePasswordNotification);
    center.Post(kUpdateNotification);
    return true;
}

void PreferenceController::Revert()
{
    // The list is a copy, so a property that stops being modified through its reload does not
    // upset the loop.
    for (const auto& property : ModifiedProperties())
    {
        property->Reload();
    }
}

void PreferenceController::ClickOK()
{
    // m_dirty is read after the commits, so a page that still reports edits keeps the window open.
    if (Apply() && !m_dirty)
    {
        Close();
    }
}

void PreferenceController::PresentError(const std::string& error)
{
    // Titled by the page the error is about, not by the window it stands on.
    const std::wstring caption = m_lastSelectedTab
                                     ? klhelper::Utf8ToWString(m_lastSelectedTab->Title())
                                     : klhelper::Utf8ToWString(GetWindow()->GetTitle());
    m_sheet = std::make_shared<klgui::CMessageBoxImpl>(caption, klhelper::Utf8ToWString(error), 0,
                                                       0, 0, 0, 0, 0);
    m_sheet->SetButton1ID(L"IDS_OK", nullptr);
    m_sheet->ShowAsSheet(WindowNumber());
}

void PreferenceController::CloseButtonPressed()
{
    if (!m_dirty)
    {
        Close();
        return;
    }
    // Pending edits: apply them, drop them, or stay.
    const bool restart = m_requiresRestart;
    m_sheet = std::make_shared<klgui::CMessageBoxImpl>(
        TranslateStringID(restart ? L"IDS_PROPERTIES_CHANGED_NEEDS_RESTART"
                                  : L"IDS_PROPERTIES_CHANGED"),
        TranslateStringID(restart ? L"IDS_PROPERTIES_CHANGED_NEEDS_RESTART_MESSAGE"
                                  : L"IDS_PROPERTIES_CHANGED_MESSAGE"),
        0, 0, 0, 0, 0, 0);
    m_sheet->SetButton1ID(restart ? L"IDS_APPLY_AND_RESTART" : L"IDS_APPLY",
                          [this]
                          {
                              if (Apply() && !m_dirty)
                              {
                                  Close();
                              }
                          });
    m_sheet->SetButton2ID(L"IDS_DONT_APPLY",
                          [this]
                          {
                              // The pages live on after the window closes, and the next showing
                              // reloads only unedited properties, so edits left in place would
                              // come back.
                              Revert();
                              Close();
                          });
    m_sheet->SetButton3ID(L"IDS_CANCEL", nullptr);
    m_sheet->ShowAsSheet(WindowNumber());
}

void PreferenceController::WindowWillClose()
{
    // Tells the page it is hidden and clears the selection, so the next showing selects a page
    // anew and sends TabDidShow. The destructor then finds nothing selected and does not tell the
    // page twice.
    if (m_lastSelectedTab)
    {
        m_lastSelectedTab->TabDidHide();
    }
    m_lastSelectedTab.reset();
}
