#pragma once

#include <string>

namespace klgui
{

// Why a person cannot open a widget of the type (the widget types:
// chat, audio conference, video, whiteboard, back monitor, session list,
// file share) while this program makes none of it: one sentence naming the
// widget and, where there is one, what to use instead. Shown beside the
// element that would open it (HeadlessView::SetUnavailable) and answered to
// a press of it. Any thread.
std::string MissingWidgetReason(int type);

}  // namespace klgui
