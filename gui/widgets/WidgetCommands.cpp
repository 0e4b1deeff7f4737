#include "gui/widgets/WidgetCommands.h"

#include <string>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/chat/IKLWidgetChat.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"

namespace klgui
{
namespace
{

void LogNotTaken(const IKLWidget& widget, const wchar_t* operation)
{
    klhelper::Log(
        klhelper::LogFormat(L"Widget %1%: %2% not implemented") % widget.GetType() % operation,
        klhelper::LogLevelWarning);
}

}  // namespace

void DeliverChatMessage(IKLWidget& widget, const klhelper::BCommand& command)
{
    if (auto* chat = dynamic_cast<IKLWidgetChat*>(&widget))
    {
        chat->ReceivedChatMessage(command);
        return;
    }
    LogNotTaken(widget, L"ReceivedChatMessage");
}

void DeliverDrawCommand(IKLWidget& widget, const klhelper::BCommand& command)
{
    if (auto* whiteboard = dynamic_cast<IKLWidgetWhiteboard*>(&widget))
    {
        whiteboard->ReceivedDrawCommand(command);
        return;
    }
    LogNotTaken(widget, L"ReceivedDrawCommand");
}

void DeliverConferenceCallCommand(IKLWidget& widget, const klhelper::BCommand& command)
{
    if (auto* conference = dynamic_cast<KLWidgetAudioConference*>(&widget))
    {
        conference->HandleConferenceCallCommand(command);
        return;
    }
    LogNotTaken(widget, L"HandleConferenceCallCommand");
}

void DeliverScreenshotCommand(IKLWidget& widget, const std::shared_ptr<klhelper::BCommand>& command)
{
    if (auto* whiteboard = dynamic_cast<IKLWidgetWhiteboard*>(&widget))
    {
        whiteboard->ReceivedScreenshotCommand(command);
        return;
    }
    LogNotTaken(widget, L"ReceivedScreenshotCommand");
}

}  // namespace klgui
