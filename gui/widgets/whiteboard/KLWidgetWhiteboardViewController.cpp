#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"

#include <utility>

#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolButton.h"
#include "gui/widgets/whiteboard/ToolProperties.h"
#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

// One printed line of what the current tool draws with: its name before
// its value, as a window's record prints a row. The desktop leaves it out:
// there the pressed tool button and the swatches say the same in pictures.
class WhiteboardSettingLine : public klplatform::TextView
{
public:
    explicit WhiteboardSettingLine(std::string name) : TextView(std::move(name)) {}

    void Describe(klplatform::ViewDescription& description) const override
    {
        TextView::Describe(description);
        description.kind = klplatform::ViewKind::Row;
        description.label = GetName();
        description.hidden = true;
    }
};

namespace whiteboard_box
{

constexpr double kSettingPictureSize = 22;
constexpr double kSettingThicknessWidth = 44;

std::string NumberOrNone(const std::optional<int>& number)
{
    return number && *number != -1 ? std::to_string(*number) : "none";
}

int NumberOr(const std::optional<int>& number, int none)
{
    return number ? *number : none;
}

// An unnamed picture (it prints nothing) with the tool tip a person and a
// screen reader read.
std::shared_ptr<klplatform::ImageView> SettingPicture(const char* toolTip, double width)
{
    auto picture = std::make_shared<klplatform::ImageView>("", "", width, kSettingPictureSize);
    picture->SetToolTip(toolTip);
    return picture;
}

}  // namespace whiteboard_box

using namespace whiteboard_box;

KLWidgetWhiteboardViewController::KLWidgetWhiteboardViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_toggle(std::make_shared<klplatform::CheckBoxView>(kToggleName, kToggleName)),
      m_saveButton(std::make_shared<klplatform::ButtonView>(kScreenshotButton)),
      m_clearButton(std::make_shared<klplatform::ButtonView>(kClearButton)),
      m_toolLine(std::make_shared<WhiteboardSettingLine>("Tool")),
      m_colourLine(std::make_shared<WhiteboardSettingLine>("Colour")),
      m_borderLine(std::make_shared<WhiteboardSettingLine>("Border colour")),
      m_thicknessLine(std::make_shared<WhiteboardSettingLine>("Thickness")),
      m_fontLine(std::make_shared<WhiteboardSettingLine>("Font")),
      m_viewModeLine(std::make_shared<WhiteboardSettingLine>("View mode")),
      m_colourSwatch(SettingPicture("Colour", kSettingPictureSize)),
      m_borderSwatch(SettingPicture("Border colour", kSettingPictureSize)),
      m_thicknessPicture(SettingPicture("Thickness", kSettingThicknessWidth))
{
    for (std::size_t tool = 0; tool < m_toolButtons.size(); ++tool)
    {
        m_toolButtons[tool] = std::make_shared<KLWidgetWhiteboardToolButton>(
            kToolNames[tool], static_cast<int>(tool));
    }
    m_saveButton->SetImage({"widget_whiteboard_screenshot", 24, 24});
}

KLWidgetWhiteboardViewController::~KLWidgetWhiteboardViewController()
{
    for (const auto& button : m_toolButtons)
    {
        button->SetAction(nullptr);
        button->SetRightMouseDownHandler(nullptr);
    }
    m_toggle->SetToggleHandler(nullptr);
    m_saveButton->SetAction(nullptr);
    m_clearButton->SetAction(nullptr);
}

std::shared_ptr<KLWidgetWhiteboardMediator> KLWidgetWhiteboardViewController::WhiteboardMediator()
    const
{
    return std::dynamic_pointer_cast<KLWidgetWhiteboardMediator>(GetWidgetMediator());
}

std::shared_ptr<KLWidgetWhiteboardToolButton> KLWidgetWhiteboardViewController::GetToolButton(
    int tool) const
{
    return tool >= 0 && tool < static_cast<int>(m_toolButtons.size()) ? m_toolButtons[tool]
                                                                      : nullptr;
}

void KLWidgetWhiteboardViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    // The views hold the controller weakly: the box's window may outlive it.
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const auto act = [weakSelf](void (KLWidgetWhiteboardViewController::*action)())
    {
        return [weakSelf, action]
        {
            if (const auto self = weakSelf.lock())
            {
                (static_cast<KLWidgetWhiteboardViewController&>(*self).*action)();
            }
        };
    };
    auto tools = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 4);
    for (const auto& button : m_toolButtons)
    {
        const std::weak_ptr<KLWidgetWhiteboardToolButton> weakButton = button;
        button->SetAction(
            [weakSelf, weakButton]
            {
                const auto self = weakSelf.lock();
                const auto pressed = weakButton.lock();
                if (self && pressed)
                {
                    static_cast<KLWidgetWhiteboardViewController&>(*self)
                        .ToolButtonActionWithButton(*pressed);
                }
            });
        button->SetRightMouseDownHandler(
            [weakSelf](KLWidgetWhiteboardToolButton& pressed)
            {
                if (const auto self = weakSelf.lock())
                {
                    static_cast<KLWidgetWhiteboardViewController&>(*self).ToolButtonRightMouseDown(
                        pressed);
                }
            });
        tools->AddArranged(button);
    }
    m_toggle->SetToggleHandler(
        [weakSelf](bool)
        {
            if (const auto self = weakSelf.lock())
            {
                static_cast<KLWidgetWhiteboardViewController&>(*self).ToggleWhiteboard();
            }
        });
    m_saveButton->SetAction(act(&KLWidgetWhiteboardViewController::Save));
    m_clearButton->SetAction(act(&KLWidgetWhiteboardViewController::Clear));
    auto actions = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    actions->AddArranged(m_toggle);
    actions->AddArranged(m_saveButton);
    actions->AddArranged(m_clearButton);
    auto drawsWith = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    for (const auto& picture : {m_colourSwatch, m_borderSwatch, m_thicknessPicture})
    {
        drawsWith->AddArranged(picture);
    }
    auto lines = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 2);
    for (const auto& line :
         {m_toolLine, m_colourLine, m_borderLine, m_thicknessLine, m_fontLine, m_viewModeLine})
    {
        line->SetStyle(klplatform::TextStyle::Caption);
        lines->AddArranged(line);
    }
    auto content = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    content->AddArranged(tools);
    content->AddArranged(drawsWith);
    content->AddArranged(actions);
    content->AddArranged(lines, klplatform::ViewAlignment::Fill);
    window.GetContentView()->AddSubview(content);
    RefreshAvailability();
    RefreshToolLines();
    ObserveShownMonitor();
}

void KLWidgetWhiteboardViewController::ObserveShownMonitor()
{
    // The overlay lies over the monitor that the partners are shown; a change
    // of it may arrive from another process's settings command on any thread.
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const auto monitorChanged = [weakSelf]
    {
        if (const auto self = weakSelf.lock())
        {
            if (const auto mediator =
                    static_cast<KLWidgetWhiteboardViewController&>(*self).WhiteboardMediator())
            {
                mediator->MonitorChanged();
            }
        }
    };
    if (const auto settings = klshared::GetUserSettings())
    {
        m_shownMonitor = settings->ConnectIntChanged(klshared::UserSettingsKeys::Current_Monitor,
                                                     [monitorChanged](const std::wstring&, int)
                                                     { PostToWidgetMainThread(monitorChanged); });
    }
    // The monitor's place is settled once at the start as well.
    monitorChanged();
}

void KLWidgetWhiteboardViewController::SetWhiteboardEnabled(bool enabled)
{
    m_whiteboardEnabled = enabled;
    const auto mediator = WhiteboardMediator();
    const bool spectator = mediator && mediator->IsSpectator();
    const bool remote = mediator && mediator->IsWhiteboardRemoteControl();
    m_toggle->SetHidden(spectator && !remote);
    m_toggle->SetChecked(enabled);
    if (!enabled && !remote)
    {
        UpdateButtonStatesWithButtonToEnable(nullptr);
    }
    RefreshAvailability();
    RefreshToolLines();
}

void KLWidgetWhiteboardViewController::RefreshAvailability()
{
    // A side that shows its own screen draws into its overlay even while the
    // whiteboard is switched off here: the switch turns it on.
    const auto mediator = WhiteboardMediator();
    const bool mayAct = m_whiteboardEnabled || (mediator && mediator->HasRightToCreateOverlay());
    const std::string reason = mayAct ? "" : kNotEnabledReason;
    for (const auto& button : m_toolButtons)
    {
        button->SetUnavailable(reason);
    }
    m_saveButton->SetUnavailable(reason);
    m_clearButton->SetUnavailable(reason);
}

void KLWidgetWhiteboardViewController::UpdateButtonStatesWithButtonToEnable(
    const KLWidgetWhiteboardToolButton* selected)
{
    for (const auto& button : m_toolButtons)
    {
        button->SetSelected(button.get() == selected);
    }
}

void KLWidgetWhiteboardViewController::ActivateCursor()
{
    ToolButtonActionWithButton(*m_toolButtons[Whiteboard::kCursor]);
}

void KLWidgetWhiteboardViewController::ToolButtonActionWithButton(
    KLWidgetWhiteboardToolButton& button)
{
    UpdateButtonStatesWithButtonToEnable(&button);
    if (const auto mediator = WhiteboardMediator())
    {
        mediator->SetToolType(button.GetToolType());
    }
    RefreshToolLines();
}

void KLWidgetWhiteboardViewController::ToggleWhiteboard()
{
    const auto mediator = WhiteboardMediator();
    if (!mediator)
    {
        return;
    }
    const int tool = mediator->ToolType();
    if (!mediator->ToggleWhiteboardState())
    {
        UpdateButtonStatesWithButtonToEnable(nullptr);
        RefreshToolLines();
        return;
    }
    const auto button = GetToolButton(tool);
    ToolButtonActionWithButton(button ? *button : *m_toolButtons[Whiteboard::kCursor]);
}

void KLWidgetWhiteboardViewController::Save()
{
    if (const auto mediator = WhiteboardMediator())
    {
        mediator->SetToolType(Whiteboard::kSaveOverlay);
    }
    UpdateButtonStatesWithButtonToEnable(m_toolButtons[Whiteboard::kCursor].get());
    RefreshToolLines();
}

void KLWidgetWhiteboardViewController::Clear()
{
    if (const auto mediator = WhiteboardMediator())
    {
        mediator->SetToolType(Whiteboard::kClearOverlay);
    }
}

void KLWidgetWhiteboardViewController::ToolButtonRightMouseDown(
    KLWidgetWhiteboardToolButton& button)
{
    const int tool = button.GetToolType();
    if (tool == -1 || tool == Whiteboard::kCursor)
    {
        return;
    }
    // The click's action selected the tool already.
    const auto mediator = WhiteboardMediator();
    auto item = mediator ? mediator->ToolConfigItemForType(tool) : nullptr;
    if (m_toolConfigViewController)
    {
        m_toolConfigViewController->Close();
        m_toolConfigViewController.reset();
    }
    if (!item)
    {
        return;
    }
    m_toolConfigViewController =
        KLWidgetWhiteboardToolConfigViewController::Create(std::move(item));
    const auto self =
        std::static_pointer_cast<KLWidgetWhiteboardViewController>(shared_from_this());
    m_toolConfigViewController->SetDelegate(
        std::weak_ptr<KLWidgetWhiteboardToolConfigDelegate>(self));
    m_toolConfigViewController->ShowBelowView(button.shared_from_this());
}

void KLWidgetWhiteboardViewController::UpdatedConfigItem(KLWidgetWhiteboardToolConfigItem& item)
{
    if (const auto mediator = WhiteboardMediator())
    {
        mediator->SetConfigItem(item);
    }
    RefreshToolLines();
}

void KLWidgetWhiteboardViewController::RefreshToolLines()
{
    const auto mediator = WhiteboardMediator();
    const int tool = mediator ? mediator->ToolType() : -1;
    const auto item = mediator && tool >= 0 ? mediator->ToolConfigItemForType(tool) : nullptr;
    m_toolLine->SetText(tool >= 0 && tool < static_cast<int>(kToolNames.size()) ? kToolNames[tool]
                                                                                : "none");
    m_colourLine->SetText(
        item && !item->HasNoColorSet() ? NumberOrNone(item->PrimaryColorIdentifier()) : "none");
    m_borderLine->SetHidden(!item || !item->HasSecondaryColor());
    m_borderLine->SetText(item ? NumberOrNone(item->SecondaryColorIdentifier()) : "none");
    m_thicknessLine->SetText(item ? NumberOrNone(item->ThicknessIdentifier()) : "none");
    m_fontLine->SetHidden(!item || !item->HasFont());
    m_fontLine->SetText(item ? NumberOrNone(item->FontIdentifier()) + ", size " +
                                   NumberOrNone(item->FontSizeIdentifier())
                             : "none");
    m_viewModeLine->SetText(mediator ? std::to_string(mediator->ViewMode()) : "none");

    // A picture the tool has none of stays out of sight.
    const auto show = [](klplatform::ImageView& view, const std::string& picture)
    {
        view.SetPicture(picture);
        view.SetHidden(picture.empty());
    };
    show(*m_colourSwatch, item && !item->HasNoColorSet()
                              ? whiteboard_choices::ColourPicture(
                                    tool, NumberOr(item->PrimaryColorIdentifier(), -1), false)
                              : "");
    show(*m_borderSwatch, item && item->HasSecondaryColor()
                              ? whiteboard_choices::ColourPicture(
                                    tool, NumberOr(item->SecondaryColorIdentifier(), -1), false)
                              : "");
    show(*m_thicknessPicture, item ? whiteboard_choices::ThicknessPicture(
                                         NumberOr(item->ThicknessIdentifier(), -1), false)
                                   : "");
}

}  // namespace klgui
