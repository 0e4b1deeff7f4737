#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItemParameter.h"
#include "gui/mainwindow/controls/toolbar/KLToolbarItems.h"
#include "gui/mainwindow/controls/toolbar/WindowToolbar.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

// A session window's controller as its toolbar sees it: the window that
// shows the toolbar, the model whose properties the items bind to (and whose
// hidden states a subclass observes), and the target of the items' clicks,
// told the tag of the segment clicked. Main thread.
class ToolbarWindowController
{
public:
    virtual ~ToolbarWindowController() = default;
    virtual std::shared_ptr<klplatform::HeadlessWindow> GetToolbarWindow() const = 0;
    virtual std::shared_ptr<KLObservableObject> GetToolbarModel() const = 0;
    virtual void ToolbarClicked(int tag) = 0;
};

// The toolbar of a session window: it owns the toolbar, makes its items from
// the item descriptions its subclass supplies, and inserts and removes items
// by identifier at run time, in the bands their positions give: below 100
// before the first flexible space, 100 to 199 between the two, 200 and above
// after the second. The window controller is held weakly.
//
// Main thread. Subclasses stop their observations in their own destructor
// (RemoveObserver), since the base's cannot reach them any more.
class ClientWindowToolbarBaseController
    : public std::enable_shared_from_this<ClientWindowToolbarBaseController>
{
public:
    template <typename Controller>
    static std::shared_ptr<Controller> ToolbarControllerWithWindowController(
        const std::shared_ptr<ToolbarWindowController>& windowController)
    {
        return std::make_shared<Controller>(windowController);
    }

    // Makes the toolbar, named after a random 32-bit number.
    explicit ClientWindowToolbarBaseController(
        const std::shared_ptr<ToolbarWindowController>& windowController);
    virtual ~ClientWindowToolbarBaseController();
    ClientWindowToolbarBaseController(const ClientWindowToolbarBaseController&) = delete;
    ClientWindowToolbarBaseController& operator=(const ClientWindowToolbarBaseController&) = delete;

    // Puts the toolbar on the window with two flexible spaces, icons only,
    // takes the descriptions and starts the subclass's observations. Once
    // the controller is a shared object.
    void Activate();
    // Takes the toolbar off the window.
    void Deactivate();

    virtual void SetupObserver() {}
    virtual void RemoveObserver() {}
    virtual KLToolbarItemParameters DefaultToolbarItemParameters() const = 0;

    std::shared_ptr<ToolbarItem> FindToolbarItemInToolbarWithIdentifier(
        const std::string& identifier) const;
    // Nothing when no item has the identifier.
    void RemoveToolbarItemWithIdentifier(const std::string& identifier);
    // In the band and order of the description's position; nothing when the
    // item is there already or its position's slot is taken.
    void InsertItemWithItemIdentifier(const std::string& identifier);
    // The segmented control's default or alternate image in its first
    // segment.
    void ShowDefaultImage(const std::string& identifier);
    void ShowAlternateImage(const std::string& identifier);

    // The toolbar's delegate: items only for this controller's toolbar.
    std::shared_ptr<ToolbarItem> ItemForItemIdentifier(const WindowToolbar& toolbar,
                                                       const std::string& identifier) const;
    std::optional<std::vector<std::string>> AllowedItemIdentifiers(
        const WindowToolbar& toolbar) const;
    std::optional<std::vector<std::string>> DefaultItemIdentifiers(
        const WindowToolbar& toolbar) const;

    const std::shared_ptr<WindowToolbar>& GetToolbar() const { return m_toolbar; }
    const std::string& GetToolbarIdentifier() const { return m_toolbarIdentifier; }
    const KLToolbarItemParameters& GetToolbarItemParameters() const
    {
        return m_toolbarItemParameters;
    }

protected:
    std::shared_ptr<ToolbarWindowController> GetWindowController() const
    {
        return m_windowController.lock();
    }

private:
    std::shared_ptr<KLToolbarItemParameter> FindDescription(const std::string& identifier) const;

    const std::weak_ptr<ToolbarWindowController> m_windowController;
    KLToolbarItemParameters m_toolbarItemParameters;
    const std::string m_toolbarIdentifier;
    const std::shared_ptr<WindowToolbar> m_toolbar;
};

}  // namespace klgui
