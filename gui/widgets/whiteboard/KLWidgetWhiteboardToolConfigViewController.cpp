#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigViewController.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "app/ui/ModifierKeys.h"
#include "gui/mainwindow/controls/toolbar/ToolbarPopover.h"
#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// One choice of the popover: its swatch or figure, pressed by its name
// ("Colour 5"); prints "selected" on the tool's current choice.
class WhiteboardToolChoiceButton : public klplatform::ImageButtonView
{
public:
    WhiteboardToolChoiceButton(const std::string& name, const WhiteboardToolChoice& choice)
        : ImageButtonView(name, {choice.picture, "", "", ""}, name), m_selected(choice.selected)
    {
    }

protected:
    std::string PrintedValue() const override { return m_selected ? "selected" : ""; }

private:
    const bool m_selected;
};

namespace whiteboard_tool_popover
{

constexpr double kMargin = 10;
constexpr double kSwatchSize = 22;
constexpr double kFullColourColumns = 10;
constexpr double kReducedColourColumns = 8;
constexpr double kFigureWidth = 60;
constexpr double kFigureHeight = 20;
constexpr double kFontWidth = 100;
constexpr double kNoFillSize = 40;
constexpr double kNoteHeight = 34;

using ChoiceAction = void (KLWidgetWhiteboardToolConfigViewController::*)(int);

struct Placement
{
    double columns;
    double width;
    double height;
};

// Lays `choices` out in a column block from (x, top) down; returns the
// block's width and height.
std::pair<double, double> PlaceChoices(
    klplatform::HeadlessView& content, const std::vector<WhiteboardToolChoice>& choices,
    const std::string& word, const Placement& placement, double x, double top,
    const std::weak_ptr<KLWidgetWhiteboardToolConfigViewController>& weakSelf, ChoiceAction action)
{
    const int columns = static_cast<int>(placement.columns);
    int rows = 0;
    for (std::size_t i = 0; i < choices.size(); ++i)
    {
        const int column = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        rows = row + 1;
        auto button = std::make_shared<WhiteboardToolChoiceButton>(
            word + " " + std::to_string(choices[i].identifier), choices[i]);
        button->SetFrame({x + column * placement.width, top - (row + 1) * placement.height,
                          placement.width, placement.height});
        const int identifier = choices[i].identifier;
        button->SetAction(
            [weakSelf, action, identifier]
            {
                if (const auto self = weakSelf.lock())
                {
                    ((*self).*action)(identifier);
                }
            });
        content.AddSubview(button);
    }
    const double used = std::min<double>(columns, static_cast<double>(choices.size()));
    return {used * placement.width, rows * placement.height};
}

}  // namespace whiteboard_tool_popover

using namespace whiteboard_tool_popover;

std::shared_ptr<KLWidgetWhiteboardToolConfigViewController>
KLWidgetWhiteboardToolConfigViewController::Create(
    std::unique_ptr<KLWidgetWhiteboardToolConfigItem> toolConfigItem)
{
    std::shared_ptr<KLWidgetWhiteboardToolConfigViewController> controller(
        new KLWidgetWhiteboardToolConfigViewController(std::move(toolConfigItem)));
    controller->AwakeFromNib();
    return controller;
}

KLWidgetWhiteboardToolConfigViewController::KLWidgetWhiteboardToolConfigViewController(
    std::unique_ptr<KLWidgetWhiteboardToolConfigItem> toolConfigItem)
    : m_toolConfigItem(std::move(toolConfigItem)),
      m_colorItems(m_toolConfigItem->ColorsForTool()),
      m_fontItems(m_toolConfigItem->FontsForTool()),
      m_fontSizeItems(m_toolConfigItem->FontSizeForTool()),
      m_thicknessItems(m_toolConfigItem->ThicknessForTool()),
      m_dontGrabThisWindow(std::make_unique<DontGrabThisWindow>())
{
    SetTitle(kTitle);
}

KLWidgetWhiteboardToolConfigViewController::~KLWidgetWhiteboardToolConfigViewController() = default;

bool KLWidgetWhiteboardToolConfigViewController::ShowsBorderColorInfo() const
{
    return m_toolConfigItem->HasSecondaryColor();
}

bool KLWidgetWhiteboardToolConfigViewController::ShowsNoFillColorButton() const
{
    return m_toolConfigItem->HasNoFillColorAvailable();
}

void KLWidgetWhiteboardToolConfigViewController::SetDelegate(
    std::weak_ptr<KLWidgetWhiteboardToolConfigDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void KLWidgetWhiteboardToolConfigViewController::AwakeFromNib()
{
    // The lists stand side by side from the left, in the order colours,
    // fonts, font sizes, no fill, thicknesses; a tool shows only those it
    // offers, and the note below them only for a border colour.
    auto content = std::make_shared<klplatform::HeadlessView>("View", kNibName);
    const std::weak_ptr<KLWidgetWhiteboardToolConfigViewController> weakSelf = weak_from_this();
    std::vector<std::function<std::pair<double, double>(double x, double top)>> blocks;
    if (!m_colorItems.empty())
    {
        const double columns =
            m_toolConfigItem->HasReducedColorSet() ? kReducedColourColumns : kFullColourColumns;
        blocks.push_back(
            [&, columns](double x, double top)
            {
                return PlaceChoices(*content, m_colorItems, "Colour",
                                    {columns, kSwatchSize, kSwatchSize}, x, top, weakSelf,
                                    &KLWidgetWhiteboardToolConfigViewController::ChooseColor);
            });
    }
    if (!m_fontItems.empty())
    {
        blocks.push_back(
            [&](double x, double top)
            {
                return PlaceChoices(*content, m_fontItems, "Font", {1, kFontWidth, kFigureHeight},
                                    x, top, weakSelf,
                                    &KLWidgetWhiteboardToolConfigViewController::ChooseFont);
            });
    }
    if (!m_fontSizeItems.empty())
    {
        blocks.push_back(
            [&](double x, double top)
            {
                return PlaceChoices(*content, m_fontSizeItems, "Size",
                                    {1, kFigureWidth, kFigureHeight}, x, top, weakSelf,
                                    &KLWidgetWhiteboardToolConfigViewController::ChooseFontSize);
            });
    }
    if (ShowsNoFillColorButton())
    {
        blocks.push_back(
            [&](double x, double top)
            {
                WhiteboardToolChoice noFill;
                noFill.identifier = m_toolConfigItem->NoFillColorIdentifier();
                noFill.picture =
                    std::string(kNoFillPicture) + (m_toolConfigItem->PrimaryColorIdentifier() ==
                                                           m_toolConfigItem->NoFillColorIdentifier()
                                                       ? "_selected"
                                                       : "");
                noFill.selected = m_toolConfigItem->PrimaryColorIdentifier() ==
                                  m_toolConfigItem->NoFillColorIdentifier();
                auto button = std::make_shared<WhiteboardToolChoiceButton>(kNoFillButton, noFill);
                button->SetFrame({x, top - kNoFillSize, kNoFillSize, kNoFillSize});
                button->SetAction(
                    [weakSelf]
                    {
                        if (const auto self = weakSelf.lock())
                        {
                            self->NoFill();
                        }
                    });
                content->AddSubview(button);
                return std::make_pair(kNoFillSize, kNoFillSize);
            });
    }
    if (!m_thicknessItems.empty())
    {
        blocks.push_back(
            [&](double x, double top)
            {
                return PlaceChoices(*content, m_thicknessItems, "Thickness",
                                    {1, kFigureWidth, kFigureHeight}, x, top, weakSelf,
                                    &KLWidgetWhiteboardToolConfigViewController::ChooseThickness);
            });
    }
    // The lists hang from a top edge at 0; once the tallest list is known,
    // everything moves up above the note and the margins.
    double x = kMargin;
    double height = 0;
    for (const auto& block : blocks)
    {
        const auto size = block(x, 0);
        x += size.first + kMargin;
        height = std::max(height, size.second);
    }
    const double note = ShowsBorderColorInfo() ? kNoteHeight + kMargin : 0;
    const double top = note + height + kMargin;
    for (const auto& view : content->GetSubviews())
    {
        const klplatform::WindowFrame frame = view->GetFrame();
        view->SetFrameOrigin(frame.x, frame.y + top);
    }
    const double width = std::max(x, kMargin * 2);
    if (ShowsBorderColorInfo())
    {
        auto label =
            std::make_shared<klplatform::TextView>(kBorderColorInfoLabel, kBorderColorInfo);
        label->SetFrame({kMargin, kMargin, width - 2 * kMargin, kNoteHeight});
        content->AddSubview(label);
    }
    content->SetFrame({0, 0, width, top + kMargin});
    SetView(content);
    KLViewController::AwakeFromNib();
}

void KLWidgetWhiteboardToolConfigViewController::StoreColor(int identifier)
{
    if (klui::GetCurrentModifierFlags() == klui::GetControlKeyMask())
    {
        m_toolConfigItem->SetSecondaryColorIdentifier(identifier);
    }
    else
    {
        m_toolConfigItem->SetPrimaryColorIdentifier(identifier);
    }
    Stored();
}

void KLWidgetWhiteboardToolConfigViewController::ChooseColor(int identifier)
{
    StoreColor(identifier);
}

void KLWidgetWhiteboardToolConfigViewController::ChooseFont(int identifier)
{
    m_toolConfigItem->SetFontIdentifier(identifier);
    Stored();
}

void KLWidgetWhiteboardToolConfigViewController::ChooseFontSize(int identifier)
{
    m_toolConfigItem->SetFontSizeIdentifier(identifier);
    Stored();
}

void KLWidgetWhiteboardToolConfigViewController::ChooseThickness(int identifier)
{
    m_toolConfigItem->SetThicknessIdentifier(identifier);
    Stored();
}

void KLWidgetWhiteboardToolConfigViewController::NoFill()
{
    StoreColor(m_toolConfigItem->NoFillColorIdentifier());
}

void KLWidgetWhiteboardToolConfigViewController::Stored()
{
    // The delegate may replace this controller: keep it until it closed.
    const auto self = shared_from_this();
    if (const auto delegate = m_delegate.lock())
    {
        delegate->UpdatedConfigItem(*m_toolConfigItem);
    }
    Close();
}

bool KLWidgetWhiteboardToolConfigViewController::ShowBelowView(
    const std::shared_ptr<klplatform::HeadlessView>& anchor)
{
    Close();
    // A shown popover keeps itself and this controller alive until it
    // closes; the controller only looks at it.
    const auto popover = std::make_shared<Popover>(shared_from_this());
    popover->SetBehavior(Popover::Behavior::Transient);
    m_dontGrabThisWindow->SetWindowID(popover->GetWindow()->GetNumber());
    if (!popover->ShowBelowView(anchor))
    {
        m_dontGrabThisWindow->RemoveWindowID();
        return false;
    }
    m_popover = popover;
    return true;
}

void KLWidgetWhiteboardToolConfigViewController::Close()
{
    if (const auto popover = m_popover.lock())
    {
        popover->Close();
    }
}

}  // namespace klgui
