#pragma once

#include "gui/widgets/base/WidgetTypes.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

// The content of a widget's box while this program has no content of the
// type yet: one line named after the widget, marked unavailable with the
// reason (MissingWidgetReason), e.g. "Chat: (unavailable: …)". Main thread.
void AddUnavailableWidgetContent(klplatform::HeadlessWindow& window, WidgetType type);

}  // namespace klgui
