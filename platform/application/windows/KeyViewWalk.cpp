#include "platform/application/windows/KeyViewWalk.h"

#include <algorithm>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

// The key views a person sees: those that show a line of their own (a
// field, a button), not the stacks and boxes that hold them.
std::vector<std::shared_ptr<HeadlessView>> FocusableViews(HeadlessWindow& window)
{
    auto views = window.GetContentView()->KeyViews();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](const std::shared_ptr<HeadlessView>& view)
                               { return !view->PrintedLine(); }),
                views.end());
    return views;
}

}  // namespace

std::string FocusNameOf(const HeadlessView& view)
{
    const auto own = view.PrintedLine();
    std::string name = own && !own->first.empty() ? own->first : view.GetKind();
    if (name == view.GetKind() && !view.GetName().empty())
    {
        name += " " + view.GetName();
    }
    return name;
}

std::shared_ptr<HeadlessView> FindKeyViewNamed(HeadlessWindow& window, const std::string& name)
{
    for (const auto& view : FocusableViews(window))
    {
        if (FocusNameOf(*view) == name)
        {
            return view;
        }
    }
    return nullptr;
}

std::shared_ptr<HeadlessView> NextKeyViewOf(HeadlessWindow& window, bool forward)
{
    const auto views = FocusableViews(window);
    if (views.empty())
    {
        return nullptr;
    }
    const auto current = window.GetFirstResponder();
    const auto at = std::find(views.begin(), views.end(), current);
    if (at == views.end())
    {
        return forward ? views.front() : views.back();
    }
    const auto takes = [&views](const std::shared_ptr<HeadlessView>& view)
    { return view && std::find(views.begin(), views.end(), view) != views.end(); };
    if (forward)
    {
        if (const auto linked = current->GetNextKeyView(); takes(linked))
        {
            return linked;
        }
        return std::next(at) == views.end() ? views.front() : *std::next(at);
    }
    for (const auto& view : views)
    {
        if (view->GetNextKeyView() == current)
        {
            return view;
        }
    }
    return at == views.begin() ? views.back() : *std::prev(at);
}

std::vector<std::string> KeyViewNames(HeadlessWindow& window)
{
    std::vector<std::string> names;
    for (const auto& view : FocusableViews(window))
    {
        names.push_back(FocusNameOf(*view));
    }
    return names;
}

}  // namespace klplatform
