#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ToolbarView.h"

namespace klgui
{

// A window's toolbar: its items in order, each made by the toolbar's
// delegate from an identifier when it is inserted, shown by a toolbar view
// along the top of the window's content. The flexible space is the
// toolbar's own item and needs no delegate; it answers −1 as its tag, the
// value position walks skip. Main thread.
class WindowToolbar
{
public:
    static constexpr const char* kFlexibleSpaceIdentifier = "FlexibleSpace";
    static constexpr const char* kSeparatorIdentifier = "Separator";
    static constexpr double kHeight = 40;

    // The item for an identifier about to be inserted; none refuses it.
    using Delegate =
        std::function<std::shared_ptr<ToolbarItem>(WindowToolbar& toolbar, const std::string&)>;

    explicit WindowToolbar(std::string identifier);
    ~WindowToolbar();
    WindowToolbar(const WindowToolbar&) = delete;
    WindowToolbar& operator=(const WindowToolbar&) = delete;

    const std::string& GetIdentifier() const { return m_identifier; }
    void SetDelegate(Delegate delegate);

    // Inserts the identifier's item at the index (clamped to the end);
    // nothing when the delegate gives no item.
    void InsertItemWithItemIdentifier(const std::string& identifier, std::size_t index);
    // Nothing for an index past the end.
    void RemoveItemAtIndex(std::size_t index);
    std::vector<std::shared_ptr<ToolbarItem>> GetItems() const { return m_items; }
    // The toolbar shows every item; the view narrows them to fit.
    std::vector<std::shared_ptr<ToolbarItem>> GetVisibleItems() const { return m_items; }

    void SetAllowsUserCustomization(bool allows) { m_allowsUserCustomization = allows; }
    bool GetAllowsUserCustomization() const { return m_allowsUserCustomization; }
    // 2: icons only.
    void SetDisplayMode(int mode) { m_displayMode = mode; }
    int GetDisplayMode() const { return m_displayMode; }

    const std::shared_ptr<klplatform::ToolbarView>& GetView() const { return m_view; }
    // Shows the toolbar along the top of the window's content (none: takes
    // it off the window it is on).
    void SetWindow(const std::shared_ptr<klplatform::HeadlessWindow>& window);
    std::shared_ptr<klplatform::HeadlessWindow> GetWindow() const { return m_window.lock(); }

private:
    void UpdateView();

    const std::string m_identifier;
    Delegate m_delegate;
    std::vector<std::shared_ptr<ToolbarItem>> m_items;
    bool m_allowsUserCustomization = false;
    int m_displayMode = 0;
    const std::shared_ptr<klplatform::ToolbarView> m_view;
    std::weak_ptr<klplatform::HeadlessWindow> m_window;
};

}  // namespace klgui
