#pragma once

#include <climits>
#include <cstdint>

namespace klgui
{

// The side-panel widget types: one bit each. Queries that take a type
// accept kAllWidgetTypes for every type.
using WidgetType = std::int32_t;
constexpr WidgetType kWidgetTypeChat = 1;
constexpr WidgetType kWidgetTypeAudioConference = 2;
constexpr WidgetType kWidgetTypeVideo = 8;
constexpr WidgetType kWidgetTypeBackMonitor = 64;
constexpr WidgetType kWidgetTypeWhiteboard = 128;
constexpr WidgetType kWidgetTypeSessionList = 256;
constexpr WidgetType kWidgetTypeFileShare = 1024;
constexpr WidgetType kAllWidgetTypes = INT_MAX;

// The side a widget serves: 0 not yet set, 1 incoming sessions (this
// computer is connected to), 2 an outgoing session.
constexpr int kSessionKindUnset = 0;
constexpr int kSessionKindIncoming = 1;
constexpr int kSessionKindOutgoing = 2;

// The entries of a widget's header menu with these identifiers open a
// submenu, close it and make a separator.
constexpr std::uint32_t kWidgetMenuSubmenuStart = 1000;
constexpr std::uint32_t kWidgetMenuSubmenuEnd = 2000;
constexpr std::uint32_t kWidgetMenuSeparator = 3000;

}  // namespace klgui
