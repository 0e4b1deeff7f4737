#pragma once

#include <memory>

namespace klgui
{

class ICommandRenderer;
class KLWidgetWhiteboardMediating;

// The renderer of this side's overlay, drawing through the mediator, which
// outlives it. Main thread.
std::shared_ptr<ICommandRenderer> MakeWhiteboardLocalRenderer(
    KLWidgetWhiteboardMediating* mediator);

}  // namespace klgui
