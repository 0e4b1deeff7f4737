#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/views/ButtonView.h"

namespace klplatform
{
class MainLoop;
}

namespace klgui
{

// A button that only publishes whether the pointer is over it: it prints
// "hover" while it is. Main thread.
class MouseOverStateButton : public klplatform::ButtonView
{
public:
    explicit MouseOverStateButton(std::string title = "");

    bool IsMouseOver() const;
    void SetMouseOver(bool mouseOver);

    void MouseEntered() override;
    void MouseExited() override;

protected:
    std::vector<std::string> DescribeState() const override;

private:
    bool m_mouseOver = false;
};

// A button that shows its mouse-over image while the pointer is over it
// and it is enabled, else its default image. Hiding or disabling it clears
// the mouse-over state; enabling it again shows the mouse-over image only
// after the pointer re-enters or VerifyMouseIsOverControl runs. It prints
// "Image button <name>: mouse-over image" or "...: default image" (the name
// is its title, else its tool tip, else its view name). Main thread, but
// VerifyMouseIsOverControl from any.
class MouseOverImageButton : public klplatform::ButtonView
{
public:
    // The default image is `image`, the mouse-over image `alternateImage`.
    MouseOverImageButton(klplatform::ImageRef image, klplatform::ImageRef alternateImage,
                         klplatform::MainLoop& loop);

    klplatform::ImageRef GetDefaultImage() const;
    void SetDefaultImage(klplatform::ImageRef image);
    klplatform::ImageRef GetMouseOverImage() const;
    void SetMouseOverImage(klplatform::ImageRef image);
    bool IsMouseOverShown() const;
    void SetMouseOverShown(bool shown);

    void SetHidden(bool hidden) override;
    void SetEnabled(bool enabled) override;
    void MouseEntered() override;
    void MouseExited() override;

    // On a later pass of the main loop: the mouse-over state becomes whether
    // the pointer lies in the button and the button is enabled. Owners call
    // it after moving or resizing the button under a resting pointer.
    void VerifyMouseIsOverControl();

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    void UpdateImages();

    klplatform::MainLoop& m_loop;
    klplatform::ImageRef m_defaultImage;
    klplatform::ImageRef m_mouseOverImage;
    bool m_mouseOverShown = false;
};

}  // namespace klgui
