#pragma once

#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class IKLWidget;

// The commands of the partner and the service that a session's widget
// takes, on either side: each reaches the widget through the interface of its
// type; a widget that cannot take it logs so (warning) and drops it.
// Called on the thread the command arrives on; the widget moves its view
// work to the main thread itself.
void DeliverChatMessage(IKLWidget& widget, const klhelper::BCommand& command);
void DeliverDrawCommand(IKLWidget& widget, const klhelper::BCommand& command);
void DeliverConferenceCallCommand(IKLWidget& widget, const klhelper::BCommand& command);
void DeliverScreenshotCommand(IKLWidget& widget,
                              const std::shared_ptr<klhelper::BCommand>& command);

}  // namespace klgui
