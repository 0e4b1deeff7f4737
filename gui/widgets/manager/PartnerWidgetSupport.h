#pragma once

#include "gui/widgets/base/WidgetTypes.h"

namespace klshared
{
class CServerClientBase;
}

namespace klgui
{

// Whether an outgoing session's partner can serve a widget of the type.
constexpr int kWidgetNotSupported = 0;
constexpr int kWidgetSupported = 1;
// The session is not active yet: the partner's capabilities are not known.
constexpr int kWidgetSupportUndetermined = 2;

// Every type but the audio conference is supported; the audio conference
// only when the partner announced capability 29 or 30 (a meeting counts as
// 30). Any thread.
int IsWidgetSupportedByPartner(const klshared::CServerClientBase& session, WidgetType type);

}  // namespace klgui
