#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

// The entries of a widget's header menu as the widget side makes them
// (WidgetMenuEntry; the header's menu turns them into its items).
struct KLWidgetMenuItem
{
    // An ordinary entry (or 1000 opening a submenu titled by it, 2000
    // closing it); the title is a string id, translated when shown.
    static WidgetMenuEntry Make(std::uint32_t identifier, std::wstring titleId, bool enabled,
                                bool selected)
    {
        WidgetMenuEntry entry;
        entry.identifier = identifier;
        entry.titleId = std::move(titleId);
        entry.enabled = enabled;
        entry.selected = selected;
        return entry;
    }
    // A separator: no title, not enabled, not selected.
    static WidgetMenuEntry Separator() { return Make(kWidgetMenuSeparator, L"", false, false); }
};

}  // namespace klgui
