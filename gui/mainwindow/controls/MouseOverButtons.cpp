/*
 * Two buttons that react to the pointer entering and leaving: one records a hover flag for its
 * description, the other also swaps its picture. In the image button, changes to the pictures, the
 * flag, visibility or enabling all lead to one update step that picks the picture from the current
 * state. Fields are read and written under the view tree lock, and notifications go out after that
 * scope ends.
 */
#include "gui/mainwindow/controls/MouseOverButtons.h"

#include "platform/application/loop/MainLoop.h"

namespace klgui
{

using klplatform::ImageRef;

MouseOverStateButton::MouseOverStateButton(std::string title) : ButtonView(std::move(title)) {}

bool MouseOverStateButton::IsMouseOver() const
{
    const auto lock = ViewTreeLock();
    return m_mouseOver;
}

void MouseOverStateButton::SetMouseOver(bool mouseOver)
{
    {
        const auto lock = ViewTreeLock();
        if (m_mouseOver == mouseOver)
        {
            return;
        }
        m_mouseOver = mouseOver;
    }
    StateChanged();
}

void MouseOverStateButton::MouseEntered()
{
    SetMouseOver(true);
}

void MouseOverStateButton::MouseExited()
{
    SetMouseOver(false);
}

std::vector<std::string> MouseOverStateButton::DescribeState() const
{
    if (IsMouseOver())
    {
        return {"hover"};
    }
    return {};
}

// The picture is copied into m_defaultImage because the body then moves the parameter into the
// base class.
MouseOverImageButton::MouseOverImageButton(ImageRef image, ImageRef alternateImage,
                                           klplatform::MainLoop& loop)
    : ButtonView("", "Image button"),
      m_loop(loop),
      m_defaultImage(image),
      m_mouseOverImage(std::move(alternateImage))
{
    SetBordered(false);
    ButtonView::SetImage(std::move(image));
}

ImageRef MouseOverImageButton::GetDefaultImage() const
{
    const auto lock = ViewTreeLock();
    return m_defaultImage;
}

void MouseOverImageButton::SetDefaultImage(ImageRef image)
{
    {
        const auto lock = ViewTreeLock();
        m_defaultImage = std::move(image);
    }
    UpdateImages();
}

ImageRef MouseOverImageButton::GetMouseOverImage() const
{
    const auto lock = ViewTreeLock();
    return m_mouseOverImage;
}

void MouseOverImageButton::SetMouseOverImage(ImageRef image)
{
    {
        const auto lock = ViewTreeLock();
        m_mouseOverImage = std::move(image);
    }
    UpdateImages();
}

bool MouseOverImageButton::IsMouseOverShown() const
{
    const auto lock = ViewTreeLock();
    return m_mouseOverShown;
}

void MouseOverImageButton::SetMouseOverShown(bool shown)
{
    {
        const auto lock = ViewTreeLock();
        m_mouseOverShown = shown;
    }
    UpdateImages();
}

// The base call comes first because UpdateImages reads IsHidden. On hiding, the flag is cleared
// but the picture stays; on showing, the update runs through and puts the default image back.
void MouseOverImageButton::SetHidden(bool hidden)
{
    ButtonView::SetHidden(hidden);
    SetMouseOverShown(false);
}

void MouseOverImageButton::SetEnabled(bool enabled)
{
    ButtonView::SetEnabled(enabled);
    SetMouseOverShown(false);
}

void MouseOverImageButton::MouseEntered()
{
    SetMouseOverShown(true);
}

void MouseOverImageButton::MouseExited()
{
    SetMouseOverShown(false);
}

void MouseOverImageButton::UpdateImages()
{
    ImageRef image;
    {
        const auto lock = ViewTreeLock();
        // A hidden button keeps what it showed.
        if (IsHidden())
        {
            return;
        }
        // The flag alone is not enough: with it set on a disabled button, the default image is
        // still chosen.
        image = m_mouseOverShown && IsEnabled() ? m_mouseOverImage : m_defaultImage;
    }
    SetImage(std::move(image));
    StateChanged();
}

void MouseOverImageButton::VerifyMouseIsOverControl()
{
    // The queued work keeps the button alive.
    m_loop.Post(
        [self = std::static_pointer_cast<MouseOverImageButton>(shared_from_this())]
        {
            // Frame and pointer are read when the queued work runs, not when it was posted, so
            // layout changes made in between count.
            const bool over = klplatform::FrameContains(self->GetFrameOnScreen(),
                                                        klplatform::PointerLocation()) &&
                              self->IsEnabled();
            self->SetMouseOverShown(over);
        });
}

std::optional<std::pair<std::string, std::string>> MouseOverImageButton::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::string name = GetTitle();
    if (name.empty())
    {
        name = GetToolTip();
    }
    if (name.empty())
    {
        name = GetName();
    }
    // Judges by the picture in place, not by the flag, so a hidden button reports what it kept. If
    // both pictures are equal, or there is no mouse-over picture, it reports the default image.
    const bool mouseOverImage =
        GetImage() == m_mouseOverImage && m_mouseOverImage && m_mouseOverImage != m_defaultImage;
    std::string value = mouseOverImage ? "mouse-over image" : "default image";
    if (!IsEnabled())
    {
        value += ", disabled";
    }
    return std::make_pair(GetKind() + (name.empty() ? "" : " " + name), value);
}

}  // namespace klgui
