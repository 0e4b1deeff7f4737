#include "platform/application/windows/menus/StatusItem.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/application/windows/WindowView.h"

namespace klplatform
{
namespace
{

std::atomic<std::int64_t> g_lastStatusItemNumber{0};

std::mutex& StatusItemRegistryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::int64_t, std::weak_ptr<StatusItem>>& StatusItemRegistry()
{
    static std::map<std::int64_t, std::weak_ptr<StatusItem>> registry;
    return registry;
}

std::string QuotedEntries(const std::vector<std::string>& entries)
{
    std::string list;
    for (const auto& entry : entries)
    {
        list += (list.empty() ? "\"" : ", \"") + entry + "\"";
    }
    return list.empty() ? "none" : list;
}

}  // namespace

std::shared_ptr<StatusItem> StatusItem::Create()
{
    auto item = std::make_shared<StatusItem>(Token{}, ++g_lastStatusItemNumber);
    {
        std::lock_guard<std::mutex> lock(StatusItemRegistryMutex());
        StatusItemRegistry()[item->GetNumber()] = item;
    }
    item->Changed();
    return item;
}

std::vector<std::shared_ptr<StatusItem>> StatusItem::All()
{
    std::vector<std::shared_ptr<StatusItem>> items;
    std::lock_guard<std::mutex> lock(StatusItemRegistryMutex());
    for (const auto& entry : StatusItemRegistry())
    {
        if (auto item = entry.second.lock())
        {
            items.push_back(std::move(item));
        }
    }
    return items;
}

StatusItem::StatusItem(Token, std::int64_t number) : m_number(number)
{
    m_state.number = number;
}

StatusItem::~StatusItem()
{
    NotifyStatusItemRemoved(m_number);
    std::lock_guard<std::mutex> lock(StatusItemRegistryMutex());
    const auto found = StatusItemRegistry().find(m_number);
    if (found != StatusItemRegistry().end() && found->second.expired())
    {
        StatusItemRegistry().erase(found);
    }
}

void StatusItem::SetImage(const std::string& name, bool templateImage)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.image = name;
        m_state.templateImage = templateImage;
    }
    Changed();
}

void StatusItem::SetAlternateImage(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.alternateImage = name;
    }
    Changed();
}

void StatusItem::SetMenu(std::shared_ptr<HeadlessMenu> menu)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_menu = std::move(menu);
    }
    Changed();
}

std::shared_ptr<HeadlessMenu> StatusItem::GetMenu() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_menu;
}

void StatusItem::SetMenuAction(MenuAction action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_menuAction = std::move(action);
}

void StatusItem::SetEnabled(bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.enabled = enabled;
    }
    Changed();
}

void StatusItem::SetHighlightMode(bool highlightMode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.highlightMode = highlightMode;
    }
    Changed();
}

StatusItemState StatusItem::GetState() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StatusItemState state = m_state;
    if (m_menu)
    {
        state.menuTitle = m_menu->title;
        state.entries = m_menu->GetItems();
    }
    return state;
}

bool StatusItem::ChooseEntry(const std::string& entry, std::string& why)
{
    const StatusItemState state = GetState();
    if (!state.enabled)
    {
        why = "status item " + std::to_string(m_number) + " is disabled";
        return false;
    }
    if (std::find(state.entries.begin(), state.entries.end(), entry) == state.entries.end())
    {
        why = "no entry \"" + entry + "\" in the menu of status item " + std::to_string(m_number) +
              "; entries: " + QuotedEntries(state.entries);
        return false;
    }
    MenuAction action;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        action = m_menuAction;
    }
    if (action)
    {
        action(entry);
    }
    return true;
}

std::vector<std::pair<std::string, std::string>> StatusItem::PrintedLines() const
{
    const StatusItemState state = GetState();
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back("Image", (state.image.empty() ? std::string("none") : state.image) +
                                    (state.templateImage ? " (template)" : ""));
    if (!state.alternateImage.empty())
    {
        lines.emplace_back("Alternate image", state.alternateImage);
    }
    lines.emplace_back("Menu", QuotedEntries(state.entries));
    lines.emplace_back("Enabled", state.enabled ? "yes" : "no");
    return lines;
}

void StatusItem::Changed()
{
    NotifyStatusItemChanged(shared_from_this());
}

}  // namespace klplatform
