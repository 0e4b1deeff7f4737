#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"

namespace kltest
{

// Keeps every command the generator's local form hands it, and counts the
// text entries opened.
class RecordingCommandRenderer : public klgui::ICommandRenderer
{
public:
    void Render(const klgui::WhiteboardCommandPtr& command) override
    {
        commands.push_back(command);
    }
    void OnTextStarted() override { ++textInputs; }

    // Each command as "<phase> <x>,<y>-<x>,<y>" when it draws a line, else
    // "not a line".
    std::vector<std::string> LineSegments() const
    {
        std::vector<std::string> segments;
        for (const auto& command : commands)
        {
            const auto* line = dynamic_cast<const klgui::CDrawLineCommand*>(command.get());
            if (!line)
            {
                segments.emplace_back("not a line");
                continue;
            }
            segments.push_back(std::to_string(line->GetPhase()) + " " +
                               std::to_string(line->GetStartPoint().x) + "," +
                               std::to_string(line->GetStartPoint().y) + "-" +
                               std::to_string(line->GetEndPoint().x) + "," +
                               std::to_string(line->GetEndPoint().y));
        }
        return segments;
    }

    std::vector<klgui::WhiteboardCommandPtr> commands;
    int textInputs = 0;
};

// The whiteboard core without a platform: it records what the platform's
// widget would do (received commands, overlay switches, pictures to save).
class RecordingWhiteboard : public klgui::IKLWidgetWhiteboard
{
public:
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>&) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }
    void ReceivedDrawCommand(const klhelper::BCommand& command) override
    {
        received.push_back(command);
    }
    void SetOverlayEnabled(bool enabled) override
    {
        StoreOverlayState(enabled);
        overlaySwitches.push_back(enabled);
    }
    using IKLWidget::OnSessionAdded;

    std::vector<klhelper::BCommand> received;
    std::vector<bool> overlaySwitches;
    std::vector<klgui::ScreenshotPicture> saved;

protected:
    void SaveScreenshot(const klgui::ScreenshotPicture& picture) override
    {
        saved.push_back(picture);
    }
};

}  // namespace kltest
