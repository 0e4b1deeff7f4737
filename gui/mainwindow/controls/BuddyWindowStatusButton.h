#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/SegmentedView.h"

namespace klgui
{

// The pop-up status button of the contact-list window: a coloured box with
// an image on the left, an accessory image on the right and the status text
// between them, in the default, mouse-over or pushed colours and images. A
// left or right click on the enabled button opens its menu. It prints
// "Status: [online] Available ▾" (the image shown, the text as drawn, the
// accessory as "▾"), then "hover" or "pushed" and "disabled" when so.
// Main thread.
class BuddyWindowStatusButton : public klplatform::ButtonView
{
public:
    struct Look
    {
        klgui::Color background;
        klgui::Color border;
        klplatform::ImageRef image;
    };
    // Where the cell draws what, for a frame of the given size.
    struct Drawing
    {
        Look look;
        std::optional<klplatform::WindowFrame> imageRect;
        std::optional<klplatform::WindowFrame> accessoryRect;
        std::optional<klplatform::WindowFrame> textRect;
        // The status text as drawn: cut in the middle ("…") to the space.
        std::string text;
    };

    BuddyWindowStatusButton();

    void SetLook(Look defaultLook, Look mouseOverLook, Look pushLook);
    void SetAccessoryImage(klplatform::ImageRef image);
    std::string GetStatusText() const;
    void SetStatusText(std::string text);
    void SetMenu(std::shared_ptr<klplatform::HeadlessMenu> menu);
    bool IsMenuOpen() const;
    void CloseMenu();
    bool IsMouseOver() const;
    // Held down: the pushed look.
    void SetHighlighted(bool highlighted);

    // The cell's drawing of a frame W x H.
    Drawing DrawInterior(double width, double height) const;

    // A right click behaves like a left one; nothing on a disabled button.
    bool RightMouseDown();

    void MouseEntered() override;
    void MouseExited() override;
    bool PerformClick() override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    Look m_default;
    Look m_mouseOver;
    Look m_push;
    klplatform::ImageRef m_accessory;
    std::string m_statusText;
    std::shared_ptr<klplatform::HeadlessMenu> m_menu;
    bool m_menuOpen = false;
    bool m_isMouseOver = false;
    bool m_highlighted = false;
};

// `text` cut in the middle with "…" so that it is at most `width` wide in
// the headless text measure; unchanged when it fits.
std::string TruncateMiddle(const std::string& text, double width);

}  // namespace klgui
