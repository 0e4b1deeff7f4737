#include "gui/edition/mainwindow/MainWindowViews.h"

namespace klgui
{

IndicatorLightView::IndicatorLightView(std::string name) : ColourBoxView(std::move(name)) {}

std::string IndicatorLightView::PrintedValue() const
{
    const std::string fill = GetFill();
    return fill.empty() ? "none" : fill;
}

ModuleBoxView::ModuleBoxView(std::string name) : ColourBoxView(std::move(name)) {}

void ModuleBoxView::AppendPrintedLines(
    std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (IsHidden())
    {
        return;
    }
    for (const auto& subview : GetSubviews())
    {
        subview->AppendPrintedLines(lines);
    }
    if (auto line = PrintedLine())
    {
        lines.push_back(std::move(*line));
    }
}

ChatPaneView::ChatPaneView(std::string name) : NamedValueView("Chat pane", std::move(name)) {}

std::string ChatPaneView::PrintedValue() const
{
    return "open";
}

std::shared_ptr<klplatform::TextView> MakeCaption(const std::string& text,
                                                  klplatform::TextStyle style)
{
    return std::make_shared<klplatform::TextView>("", text, style);
}

}  // namespace klgui
