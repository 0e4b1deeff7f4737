#include "gui/mainwindow/controls/KLThreeImageButton.h"

#include <algorithm>
#include <cmath>

#include "gui/mainwindow/controls/ProductImages.h"

namespace klgui
{

using klplatform::WindowFrame;

namespace
{
constexpr double kExtraWidth = 30;
constexpr double kMinimumWidth = 90;
constexpr double kFontStep = 0.5;
constexpr double kSmallestFont = 8;
constexpr double kImageMargin = 5;

const Color kSystemTextColor{"text", 0, 0, 0, 255};
const Color kWhite{"white", 255, 255, 255, 255};

const char* LookName(KLThreeImageMouseOverButton::Look look)
{
    switch (look)
    {
        case KLThreeImageMouseOverButton::Look::Active:
            return "active";
        case KLThreeImageMouseOverButton::Look::Hover:
            return "hover";
        case KLThreeImageMouseOverButton::Look::PushedIn:
            return "pushed";
        case KLThreeImageMouseOverButton::Look::Normal:
            break;
    }
    return "";
}
}  // namespace

KLThreeImageCell::Drawing KLThreeImageCell::DrawInteriorWithFrame(const WindowFrame& frame) const
{
    const double left = std::floor(frame.x);
    const double bottom = std::floor(frame.y);
    const double right = std::ceil(frame.x + frame.width);
    const double top = std::ceil(frame.y + frame.height);
    const double height = top - bottom;
    Drawing drawing;
    drawing.left = {left, bottom, leftImage.width, height};
    drawing.right = {right - rightImage.width, bottom, rightImage.width, height};
    drawing.middle = {left + leftImage.width, bottom,
                      std::max(0.0, right - rightImage.width - left - leftImage.width), height};
    return drawing;
}

KLThreeImageMouseOverButton::KLThreeImageMouseOverButton(std::string title, std::string lookName)
    : ButtonView(std::move(title)),
      m_lookName(std::move(lookName)),
      m_textColor(kSystemTextColor),
      m_titleColor(kSystemTextColor)
{
    SetBordered(false);
}

std::string& KLThreeImageMouseOverButton::NameSlot(Slot slot, Look look)
{
    return m_names[static_cast<int>(slot)][static_cast<int>(look)];
}

const std::string& KLThreeImageMouseOverButton::NameSlot(Slot slot, Look look) const
{
    return m_names[static_cast<int>(slot)][static_cast<int>(look)];
}

std::string KLThreeImageMouseOverButton::GetImageName(Slot slot, Look look) const
{
    const auto lock = ViewTreeLock();
    return NameSlot(slot, look);
}

void KLThreeImageMouseOverButton::SetImageName(Slot slot, Look look, std::string name)
{
    {
        const auto lock = ViewTreeLock();
        NameSlot(slot, look) = name;
        if (look == Look::Normal)
        {
            // Unset names of the slot take the normal one; set ones stay.
            for (const Look other : {Look::Active, Look::Hover, Look::PushedIn})
            {
                if (NameSlot(slot, other).empty())
                {
                    NameSlot(slot, other) = name;
                }
            }
        }
    }
    if (look == Look::Normal)
    {
        UpdateImages();
    }
}

double KLThreeImageMouseOverButton::GetHeight() const
{
    const auto lock = ViewTreeLock();
    return m_height;
}

void KLThreeImageMouseOverButton::SetHeight(double height)
{
    const auto lock = ViewTreeLock();
    m_height = height;
}

double KLThreeImageMouseOverButton::GetMaximumWidth() const
{
    const auto lock = ViewTreeLock();
    return m_maximumWidth;
}

void KLThreeImageMouseOverButton::SetMaximumWidth(double width)
{
    const auto lock = ViewTreeLock();
    m_maximumWidth = width;
}

Color KLThreeImageMouseOverButton::GetTextColor() const
{
    const auto lock = ViewTreeLock();
    return m_textColor;
}

void KLThreeImageMouseOverButton::SetTextColor(Color color)
{
    // The drawn title keeps its colour until the title is set again.
    const auto lock = ViewTreeLock();
    m_textColor = std::move(color);
}

Color KLThreeImageMouseOverButton::GetTitleColor() const
{
    const auto lock = ViewTreeLock();
    return m_titleColor;
}

double KLThreeImageMouseOverButton::GetFontSize() const
{
    const auto lock = ViewTreeLock();
    return m_fontSize;
}

void KLThreeImageMouseOverButton::SetFontSize(double size)
{
    {
        const auto lock = ViewTreeLock();
        m_fontSize = size;
    }
    StateChanged();
}

int KLThreeImageMouseOverButton::GetState() const
{
    const auto lock = ViewTreeLock();
    return m_state;
}

void KLThreeImageMouseOverButton::SetState(int state)
{
    {
        const auto lock = ViewTreeLock();
        m_state = state;
    }
    UpdateImages();
}

bool KLThreeImageMouseOverButton::IsMouseOver() const
{
    const auto lock = ViewTreeLock();
    return m_mouseOver;
}

void KLThreeImageMouseOverButton::SetMouseOver(bool mouseOver)
{
    {
        const auto lock = ViewTreeLock();
        m_mouseOver = mouseOver;
    }
    UpdateImages();
}

bool KLThreeImageMouseOverButton::IsHighlighted() const
{
    const auto lock = ViewTreeLock();
    return m_highlighted;
}

void KLThreeImageMouseOverButton::SetHighlighted(bool highlighted)
{
    {
        const auto lock = ViewTreeLock();
        m_highlighted = highlighted;
    }
    StateChanged();
}

void KLThreeImageMouseOverButton::SetImageOnly(bool imageOnly)
{
    const auto lock = ViewTreeLock();
    m_imageOnly = imageOnly;
}

void KLThreeImageMouseOverButton::AwakeFromNib()
{
    {
        const auto lock = ViewTreeLock();
        m_awake = true;
        // Loaded once: later pushed-in names do not reach the highlight cell.
        m_highlightImageCell.leftImage = ProductImageNamed(NameSlot(Slot::Left, Look::PushedIn));
        m_highlightImageCell.midImage = ProductImageNamed(NameSlot(Slot::Center, Look::PushedIn));
        m_highlightImageCell.rightImage = ProductImageNamed(NameSlot(Slot::Right, Look::PushedIn));
    }
    const double maximum = GetMaximumWidth();
    if (maximum > 0 && !GetTitle().empty())
    {
        // The title as translated by the window's controller; it shrinks
        // until it fits the maximum less the extra width.
        while (TitleWidth() > maximum - kExtraWidth && GetFontSize() - kFontStep > 0)
        {
            SetFontSize(GetFontSize() - kFontStep);
        }
        SetTitle(GetTitle());
    }
    UpdateImages();
}

KLThreeImageMouseOverButton::Look KLThreeImageMouseOverButton::CurrentLook() const
{
    const auto lock = ViewTreeLock();
    if (m_mouseOver && IsEnabled())
    {
        return Look::Hover;
    }
    return m_state == 1 ? Look::Active : Look::Normal;
}

void KLThreeImageMouseOverButton::UpdateImages()
{
    {
        const auto lock = ViewTreeLock();
        // Before the cells exist there is nothing to update.
        if (!m_awake)
        {
            return;
        }
        const Look look = CurrentLook();
        m_threeImageCell.leftImage = ProductImageNamed(NameSlot(Slot::Left, look));
        m_threeImageCell.midImage = ProductImageNamed(NameSlot(Slot::Center, look));
        m_threeImageCell.rightImage = ProductImageNamed(NameSlot(Slot::Right, look));
    }
    StateChanged();
}

KLThreeImageCell KLThreeImageMouseOverButton::GetThreeImageCell() const
{
    const auto lock = ViewTreeLock();
    return m_threeImageCell;
}

KLThreeImageCell KLThreeImageMouseOverButton::GetHighlightImageCell() const
{
    const auto lock = ViewTreeLock();
    return m_highlightImageCell;
}

double KLThreeImageMouseOverButton::TitleWidth() const
{
    const auto lock = ViewTreeLock();
    return klplatform::TextWidth(GetTitle()) * m_fontSize / kSystemFontSize;
}

std::pair<double, double> KLThreeImageMouseOverButton::FittingSize() const
{
    const auto lock = ViewTreeLock();
    const auto image = GetImage();
    double width = TitleWidth();
    if (image)
    {
        width += image.width + (GetTitle().empty() ? 0 : 4);
    }
    return {width, std::max(image.height, klplatform::TextMetrics::kLineHeight)};
}

std::pair<double, double> KLThreeImageMouseOverButton::IntrinsicContentSize() const
{
    return {FittingSize().first + kExtraWidth, GetHeight()};
}

void KLThreeImageMouseOverButton::SizeToFitButton()
{
    for (;;)
    {
        const double width = std::max(kMinimumWidth, FittingSize().first + kExtraWidth);
        SetFrameSize(width, GetHeight());
        const double maximum = GetMaximumWidth();
        if (maximum <= 0 || width <= maximum)
        {
            return;
        }
        const double size = GetFontSize() - kFontStep;
        SetFontSize(size);
        // Set again so that the title takes the font and the text colour.
        SetTitle(GetTitle());
        if (size <= kSmallestFont)
        {
            return;
        }
    }
}

KLThreeImageMouseOverButton::Drawing KLThreeImageMouseOverButton::DrawRect() const
{
    const auto lock = ViewTreeLock();
    const WindowFrame bounds{0, 0, GetFrame().width, GetFrame().height};
    Drawing drawing;
    drawing.highlightCell = m_highlighted;
    drawing.background =
        (m_highlighted ? m_highlightImageCell : m_threeImageCell).DrawInteriorWithFrame(bounds);
    const auto image = GetImage();
    if (!m_imageOnly && !GetTitle().empty() && image)
    {
        drawing.imageRect = WindowFrame{kImageMargin, 0, image.width, bounds.height};
        const double lineHeight = klplatform::TextMetrics::kLineHeight;
        drawing.titleRect = WindowFrame{kImageMargin + image.width + kImageMargin,
                                        (bounds.height - lineHeight) / 2, TitleWidth(), lineHeight};
    }
    return drawing;
}

void KLThreeImageMouseOverButton::SetTitle(std::string title)
{
    {
        const auto lock = ViewTreeLock();
        m_titleColor = m_textColor;
    }
    ButtonView::SetTitle(std::move(title));
}

void KLThreeImageMouseOverButton::SetEnabled(bool enabled)
{
    ButtonView::SetEnabled(enabled);
    // A disabled button never shows the hover pictures.
    UpdateImages();
}

void KLThreeImageMouseOverButton::SetHidden(bool hidden)
{
    ButtonView::SetHidden(hidden);
    // A view shown or hidden under the pointer hears no enter or exit.
    const bool over =
        !hidden && klplatform::FrameContains(GetFrameOnScreen(), klplatform::PointerLocation());
    SetMouseOver(over);
}

void KLThreeImageMouseOverButton::MouseEntered()
{
    SetMouseOver(true);
}

void KLThreeImageMouseOverButton::MouseExited()
{
    SetMouseOver(false);
}

std::vector<std::string> KLThreeImageMouseOverButton::DescribeState() const
{
    std::vector<std::string> parts;
    if (!m_lookName.empty())
    {
        parts.push_back(m_lookName);
    }
    const std::string look = IsHighlighted() ? "pushed" : LookName(CurrentLook());
    if (!look.empty())
    {
        parts.push_back(look);
    }
    return parts;
}

namespace
{
using Slot = KLThreeImageMouseOverButton::Slot;
using Look = KLThreeImageMouseOverButton::Look;

void SetLookNames(KLThreeImageMouseOverButton& button, const std::string& edge,
                  const std::string& center, const std::string& edgePushed,
                  const std::string& centerPushed, const std::string& edgeHover,
                  const std::string& centerHover)
{
    // In the order the interface file's decoding sets them.
    for (const auto& [look, edgeName, centerName] :
         {std::make_tuple(Look::Normal, edge, center),
          std::make_tuple(Look::PushedIn, edgePushed, centerPushed),
          std::make_tuple(Look::Hover, edgeHover, centerHover)})
    {
        button.SetImageName(Slot::Left, look, edgeName);
        button.SetImageName(Slot::Center, look, centerName);
        button.SetImageName(Slot::Right, look, edgeName);
    }
}
}  // namespace

std::shared_ptr<KLThreeImageMouseOverButton> MakeKLBlueButton(std::string title)
{
    auto button = std::make_shared<KLThreeImageMouseOverButton>(std::move(title), "blue");
    SetLookNames(*button, "blue_button_edge", "blue_button_center", "blue_button_edge_click",
                 "blue_button_center_click", "blue_button_edge_mouseover",
                 "blue_button_center_mouseover");
    button->SetHeight(32);
    button->SetTextColor(kWhite);
    // The window's translation sets the title again, in the new colour.
    button->SetTitle(button->GetTitle());
    return button;
}

std::shared_ptr<KLThreeImageMouseOverButton> MakeKLGreyButton(std::string title)
{
    auto button = std::make_shared<KLThreeImageMouseOverButton>(std::move(title), "grey");
    SetLookNames(*button, "grey_button_edge", "grey_button_center", "grey_button_edge_push_in",
                 "grey_button_center_push_in", "grey_button_edge_mouseover",
                 "grey_button_center_mouseover");
    return button;
}

}  // namespace klgui
