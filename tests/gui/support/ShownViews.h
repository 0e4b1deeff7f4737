#pragma once

#include <string>
#include <vector>

#include "platform/application/windows/views/ViewDescription.h"

namespace kltest
{

// What the desktop view draws of a view tree: every view that is not
// hidden (nor inside a hidden one), in tree order.
inline void CollectShownViews(const klplatform::ViewDescription& view,
                              std::vector<const klplatform::ViewDescription*>& shown)
{
    if (view.hidden)
    {
        return;
    }
    shown.push_back(&view);
    for (const auto& child : view.children)
    {
        CollectShownViews(child, shown);
    }
}

// Every text the desktop view would show of the shown views: their texts,
// labels and placeholders.
inline void CollectShownTexts(const klplatform::ViewDescription& view,
                              std::vector<std::string>& texts)
{
    std::vector<const klplatform::ViewDescription*> shown;
    CollectShownViews(view, shown);
    for (const auto* each : shown)
    {
        for (const std::string* text : {&each->text, &each->label, &each->placeholder})
        {
            if (!text->empty())
            {
                texts.push_back(*text);
            }
        }
    }
}

}  // namespace kltest
