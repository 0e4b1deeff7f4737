#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

class IControl;

// One entry of a widget's header menu (identifiers 1000, 2000 and 3000
// open a submenu, close it and make a separator; WidgetTypes.h).
struct WidgetMenuEntry
{
    WidgetMenuEntry() = default;
    WidgetMenuEntry(std::uint32_t entryIdentifier, std::wstring entryTitleId, bool entryEnabled,
                    bool entrySelected, std::string entryDisabledReason = std::string())
        : identifier(entryIdentifier),
          titleId(std::move(entryTitleId)),
          enabled(entryEnabled),
          selected(entrySelected),
          disabledReason(std::move(entryDisabledReason))
    {
    }

    std::uint32_t identifier = 0;
    // A localisation key ("IDS_…").
    std::wstring titleId;
    bool enabled = true;
    bool selected = false;
    // Why a disabled entry cannot be chosen now (shown with it); empty
    // when it can, or when no reason is known.
    std::string disabledReason;

    bool operator==(const WidgetMenuEntry& other) const
    {
        return identifier == other.identifier && titleId == other.titleId &&
               enabled == other.enabled && selected == other.selected &&
               disabledReason == other.disabledReason;
    }
};

// The view side of a widget: whether it is collapsed, hidden or docked, the
// control panel that shows it, its header's flashing and the message boxes
// it opened. Every concrete widget is both its widget (IKLWidget) and its
// view (IKLWidgetViewMac, which binds this to the view controller).
//
// Threads: any. The queries that read the view controller wait for the
// main thread, so they must not be called from a thread the main thread
// waits for.
class IKLWidgetView
{
public:
    IKLWidgetView(std::weak_ptr<IControl> control, int resizeMode, bool collapsed);
    virtual ~IKLWidgetView();
    IKLWidgetView(const IKLWidgetView&) = delete;
    IKLWidgetView& operator=(const IKLWidgetView&) = delete;

    // Hides the view (not remembered), then the panel re-sorts.
    virtual void HideFromPanel();
    // The session list refreshes (-1 all, 2 its entries).
    virtual void Refresh(int /*value*/) {}
    virtual bool HasViewController() const = 0;
    virtual bool IsDocked() const = 0;
    virtual bool IsHidden() const = 0;
    // Hides the view in its panel; `remember` records whether it was hidden
    // before, for Unhide(true).
    virtual void Hide(bool remember) = 0;
    // Shows it again (with `onlyIfShownBefore`, only when it was not hidden
    // before the remembering Hide).
    virtual void Unhide(bool onlyIfShownBefore) = 0;
    virtual void ToggleExpansion() = 0;
    virtual void Activate() {}
    virtual void SetFocus() {}
    // Makes the view controller (on the main thread, waiting); an expanded
    // view builds its content.
    virtual void CreateView() = 0;
    virtual void SetViewMode(int mode);
    virtual void OnViewModeChanged() {}
    // The header flashes `count` seconds.
    virtual void FlashTitle(int count) = 0;
    virtual void SetTitle(const std::wstring& title);
    virtual void OnExpansionUnchanged(bool /*collapsed*/) {}
    // The view controller's expansion changed.
    virtual void OnExpansionStateChanged() = 0;
    virtual std::vector<WidgetMenuEntry> GetMenuItems() const { return {}; }
    virtual void OnWidgetMenuItem(std::uint32_t /*identifier*/) {}
    virtual void OnMenuWillShow() = 0;
    // Builds the content on first need; overrides call the base.
    virtual void InitContent();

    void SetViewSelf(const std::weak_ptr<IKLWidgetView>& self);
    std::weak_ptr<IKLWidgetView> GetViewSelf() const;
    // Expands or collapses through the view controller (waiting); the flag
    // follows when the view controller reports the change.
    void SetCollapsed(bool wanted);
    bool IsCollapsed() const;
    bool IsContentInitialised() const;
    int GetViewMode() const;
    int GetResizeMode() const { return m_resizeMode; }
    std::wstring GetTitle() const;
    void SetControl(const std::weak_ptr<IControl>& control);
    std::shared_ptr<IControl> GetControl() const;
    // Shows the panel when the view is docked in it and it is not shown.
    void ShowControl();
    // A box with one OK button, not waited for; closed with the view.
    void ShowMessageBox(const std::wstring& text, const std::wstring& title);

protected:
    void StoreCollapsed(bool collapsed);
    void StoreContentInitialised(bool initialised);
    void StoreHiddenBeforeHide(bool hidden);
    bool WasHiddenBeforeHide() const;
    // For the destructor of the Mac part: the boxes are closed and the
    // panel prunes its expired views.
    void ReleaseFromControl();

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<IKLWidgetView> m_self;
    int m_viewMode = 0;
    const int m_resizeMode;
    std::vector<std::shared_ptr<klshared::IMessageBox>> m_openMessageBoxes;
    bool m_collapsed;
    bool m_contentInitialised = false;
    bool m_hiddenBeforeHide = false;
    std::wstring m_title;
    std::weak_ptr<IControl> m_control;
};

}  // namespace klgui
