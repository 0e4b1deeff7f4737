#include "gui/mainwindow/session/ClientWindowToolbarBaseController.h"

#include <algorithm>
#include <cstdint>
#include <random>

#include "gui/mainwindow/controls/KLSegmentedControl.h"
#include "gui/mainwindow/controls/ViewLayout.h"

namespace klgui
{
namespace
{

constexpr int kMiddleBand = 100;
constexpr int kLastBand = 200;
// The value of an item that does not take part in the position walk.
constexpr int kNoPosition = -1;
constexpr int kIconOnly = 2;

std::string RandomToolbarIdentifier()
{
    std::random_device source;
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(source()));
    return std::to_string(value);
}

// Items of the toolbar's own kind (the flexible space) have no position of
// ours and count by their tag.
int WalkValue(const ToolbarItem& item)
{
    if (dynamic_cast<const ToolbarFlexibleSpaceItem*>(&item))
    {
        return item.GetTag();
    }
    return item.Position();
}

}  // namespace

ClientWindowToolbarBaseController::ClientWindowToolbarBaseController(
    const std::shared_ptr<ToolbarWindowController>& windowController)
    : m_windowController(windowController),
      m_toolbarIdentifier(RandomToolbarIdentifier()),
      m_toolbar(std::make_shared<WindowToolbar>(m_toolbarIdentifier))
{
}

ClientWindowToolbarBaseController::~ClientWindowToolbarBaseController() = default;

void ClientWindowToolbarBaseController::Activate()
{
    const auto windowController = GetWindowController();
    m_toolbar->SetWindow(windowController ? windowController->GetToolbarWindow() : nullptr);
    m_toolbar->InsertItemWithItemIdentifier(WindowToolbar::kFlexibleSpaceIdentifier, 0);
    m_toolbar->InsertItemWithItemIdentifier(WindowToolbar::kFlexibleSpaceIdentifier, 0);
    m_toolbar->SetAllowsUserCustomization(true);
    m_toolbar->SetDisplayMode(kIconOnly);
    const std::weak_ptr<ClientWindowToolbarBaseController> weak = weak_from_this();
    m_toolbar->SetDelegate(
        [weak](WindowToolbar& toolbar, const std::string& identifier)
        {
            const auto self = weak.lock();
            return self ? self->ItemForItemIdentifier(toolbar, identifier) : nullptr;
        });
    CustomizeToolbarMenu(m_toolbar->GetView().get());
    m_toolbarItemParameters = DefaultToolbarItemParameters();
    SetupObserver();
}

void ClientWindowToolbarBaseController::Deactivate()
{
    m_toolbar->SetWindow(nullptr);
}

std::shared_ptr<KLToolbarItemParameter> ClientWindowToolbarBaseController::FindDescription(
    const std::string& identifier) const
{
    const auto found = std::find_if(m_toolbarItemParameters.begin(), m_toolbarItemParameters.end(),
                                    [&identifier](const auto& each)
                                    { return each && each->identifier == identifier; });
    return found == m_toolbarItemParameters.end() ? nullptr : *found;
}

std::shared_ptr<ToolbarItem>
ClientWindowToolbarBaseController::FindToolbarItemInToolbarWithIdentifier(
    const std::string& identifier) const
{
    for (const auto& item : m_toolbar->GetItems())
    {
        if (item->GetIdentifier() == identifier)
        {
            return item;
        }
    }
    return nullptr;
}

void ClientWindowToolbarBaseController::RemoveToolbarItemWithIdentifier(
    const std::string& identifier)
{
    const auto items = m_toolbar->GetItems();
    for (std::size_t index = 0; index < items.size(); ++index)
    {
        if (items[index]->GetIdentifier() == identifier)
        {
            m_toolbar->RemoveItemAtIndex(index);
            return;
        }
    }
}

void ClientWindowToolbarBaseController::InsertItemWithItemIdentifier(const std::string& identifier)
{
    const auto description = FindDescription(identifier);
    const int position = description ? description->position : 0;
    if (FindToolbarItemInToolbarWithIdentifier(identifier))
    {
        return;
    }
    const auto visible = m_toolbar->GetVisibleItems();
    std::size_t count = 0;
    for (const auto& item : visible)
    {
        const int value = WalkValue(*item);
        if (value == kNoPosition)
        {
            continue;
        }
        if (value == position)
        {
            return;
        }
        if (value > position)
        {
            break;
        }
        ++count;
    }
    // Past the flexible spaces that open the bands up to the position's.
    std::size_t index = count;
    index += position >= kMiddleBand ? 1 : 0;
    index += position >= kLastBand ? 1 : 0;
    m_toolbar->InsertItemWithItemIdentifier(identifier, std::min(index, visible.size()));
}

void ClientWindowToolbarBaseController::ShowDefaultImage(const std::string& identifier)
{
    const auto item = FindToolbarItemInToolbarWithIdentifier(identifier);
    const auto control =
        item ? std::dynamic_pointer_cast<KLToolbarSegmentedControl>(item->view) : nullptr;
    if (control)
    {
        control->SetSegmentImage(control->GetDefaultImage(), 0);
    }
}

void ClientWindowToolbarBaseController::ShowAlternateImage(const std::string& identifier)
{
    const auto item = FindToolbarItemInToolbarWithIdentifier(identifier);
    const auto control =
        item ? std::dynamic_pointer_cast<KLToolbarSegmentedControl>(item->view) : nullptr;
    if (control)
    {
        control->SetSegmentImage(control->GetAlternateImage(), 0);
    }
}

std::shared_ptr<ToolbarItem> ClientWindowToolbarBaseController::ItemForItemIdentifier(
    const WindowToolbar& toolbar, const std::string& identifier) const
{
    if (&toolbar != m_toolbar.get())
    {
        return nullptr;
    }
    const auto description = FindDescription(identifier);
    if (!description)
    {
        return nullptr;
    }
    if (description->type == KLToolbarItemParameter::kFlexibleSpace)
    {
        auto item =
            std::make_shared<ToolbarFlexibleSpaceItem>(WindowToolbar::kFlexibleSpaceIdentifier);
        item->SetTag(description->tag);
        return item;
    }
    const std::weak_ptr<ToolbarWindowController> target = m_windowController;
    return MakeToolbarItem(description,
                           [target](int tag)
                           {
                               if (const auto windowController = target.lock())
                               {
                                   windowController->ToolbarClicked(tag);
                               }
                           });
}

std::optional<std::vector<std::string>> ClientWindowToolbarBaseController::AllowedItemIdentifiers(
    const WindowToolbar& toolbar) const
{
    if (&toolbar != m_toolbar.get())
    {
        return std::nullopt;
    }
    return std::vector<std::string>{WindowToolbar::kFlexibleSpaceIdentifier,
                                    WindowToolbar::kSeparatorIdentifier};
}

std::optional<std::vector<std::string>> ClientWindowToolbarBaseController::DefaultItemIdentifiers(
    const WindowToolbar& toolbar) const
{
    return AllowedItemIdentifiers(toolbar);
}

}  // namespace klgui
