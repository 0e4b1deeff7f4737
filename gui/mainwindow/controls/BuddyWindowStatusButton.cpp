/*
 * Keeps the state of a status pop-up button and works out what it shows. The setters of drawn
 * state, the mouse events and clicks change fields under the view tree lock, leave that scope and
 * then call StateChanged. DrawInterior turns the fields and a size into a Drawing, and PrintedLine
 * builds its text from that same Drawing, so what is printed follows what is drawn. A click sets
 * the pushed and menu-open flags together; they outlast the click, and CloseMenu clears both.
 */
#include "gui/mainwindow/controls/BuddyWindowStatusButton.h"

#include <algorithm>
#include <cmath>

namespace klgui
{

using klplatform::ImageRef;
using klplatform::WindowFrame;

namespace
{
constexpr const char* kEllipsis = "\xe2\x80\xa6";
constexpr double kImageX = 2;
constexpr double kAccessoryMargin = 5;
constexpr double kTextGap = 7;

// The code points of UTF-8 text.
std::vector<std::string> CodePoints(const std::string& text)
{
    std::vector<std::string> points;
    for (const char byte : text)
    {
        // Bytes of the form 10xxxxxx continue the current code point. One at the very start of the
        // text has nothing to join, so it becomes an entry of its own.
        if ((static_cast<unsigned char>(byte) & 0xc0) == 0x80 && !points.empty())
        {
            points.back() += byte;
        }
        else
        {
            points.emplace_back(1, byte);
        }
    }
    return points;
}
}  // namespace

std::string TruncateMiddle(const std::string& text, double width)
{
    if (klplatform::TextWidth(text) <= width)
    {
        return text;
    }
    // Cutting goes by whole code points, so a multi-byte character is never split into invalid
    // UTF-8.
    const auto points = CodePoints(text);
    const double perCharacter = klplatform::TextMetrics::kCharacterWidth;
    // The ellipsis takes one character's place.
    const auto kept = static_cast<std::size_t>(std::max(0.0, std::floor(width / perCharacter) - 1));
    // The head gets the odd character. With room for 8 characters, kept is 7, head 4 and tail 3:
    // "Away from keyboard" becomes "Away…ard". With room for fewer than two, kept is 0 and only
    // the ellipsis is left.
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept - head;
    std::string cut;
    for (std::size_t at = 0; at < head; ++at)
    {
        cut += points[at];
    }
    cut += kEllipsis;
    for (std::size_t at = points.size() - tail; at < points.size(); ++at)
    {
        cut += points[at];
    }
    return cut;
}

BuddyWindowStatusButton::BuddyWindowStatusButton() : ButtonView("", "Status")
{
    SetBordered(false);
}

void BuddyWindowStatusButton::SetLook(Look defaultLook, Look mouseOverLook, Look pushLook)
{
    {
        // All three looks change under one lock, so a reader holding it never sees a mix of old
        // and new ones.
        const auto lock = ViewTreeLock();
        m_default = std::move(defaultLook);
        m_mouseOver = std::move(mouseOverLook);
        m_push = std::move(pushLook);
    }
    StateChanged();
}

void BuddyWindowStatusButton::SetAccessoryImage(ImageRef image)
{
    {
        const auto lock = ViewTreeLock();
        m_accessory = std::move(image);
    }
    StateChanged();
}

std::string BuddyWindowStatusButton::GetStatusText() const
{
    const auto lock = ViewTreeLock();
    return m_statusText;
}

void BuddyWindowStatusButton::SetStatusText(std::string text)
{
    {
        const auto lock = ViewTreeLock();
        m_statusText = std::move(text);
    }
    // The caller of the text's setter redraws.
    StateChanged();
}

void BuddyWindowStatusButton::SetMenu(std::shared_ptr<klplatform::HeadlessMenu> menu)
{
    // The open flag is left as it is, and no redraw is asked for. The menu may therefore become
    // null while the flag is set, which is why PrintedLine tests both.
    const auto lock = ViewTreeLock();
    m_menu = std::move(menu);
}

bool BuddyWindowStatusButton::IsMenuOpen() const
{
    const auto lock = ViewTreeLock();
    return m_menuOpen;
}

void BuddyWindowStatusButton::CloseMenu()
{
    {
        const auto lock = ViewTreeLock();
        m_menuOpen = false;
        m_highlighted = false;
    }
    StateChanged();
}

bool BuddyWindowStatusButton::IsMouseOver() const
{
    const auto lock = ViewTreeLock();
    return m_isMouseOver;
}

void BuddyWindowStatusButton::SetHighlighted(bool highlighted)
{
    {
        const auto lock = ViewTreeLock();
        m_highlighted = highlighted;
    }
    StateChanged();
}

BuddyWindowStatusButton::Drawing BuddyWindowStatusButton::DrawInterior(double width,
                                                                       double height) const
{
    const auto lock = ViewTreeLock();
    Drawing drawing;
    // Pushed wins over mouse-over, and PrintedLine names the states in the same order.
    const Look& chosen = m_highlighted ? m_push : m_isMouseOver ? m_mouseOver : m_default;
    drawing.look = chosen;
    // A look without an image keeps its own colours and borrows only the default look's image.
    if (!drawing.look.image)
    {
        drawing.look.image = m_default.image;
    }
    const ImageRef& image = drawing.look.image;
    if (image)
    {
        drawing.imageRect =
            WindowFrame{kImageX, (height - image.height) / 2, image.width, image.height};
    }
    if (m_accessory)
    {
        drawing.accessoryRect =
            WindowFrame{width - m_accessory.width - kAccessoryMargin,
                        (height - m_accessory.height) / 2, m_accessory.width, m_accessory.height};
    }
    if (!m_statusText.empty())
    {
        // With a width of 200, an image 16 wide and an accessory 9 wide, the image ends at 18 and
        // the accessory starts at 186. That leaves 186 - 18 - 7 = 161 for the text, which starts
        // at 25. With no image the text starts at 7.
        const double imageRight =
            drawing.imageRect ? drawing.imageRect->x + drawing.imageRect->width : 0;
        // Without an accessory the text may run to the accessory's margin.
        const double end =
            drawing.accessoryRect ? drawing.accessoryRect->x : width - kAccessoryMargin;
        const double available = std::max(0.0, end - imageRight - kTextGap);
        drawing.text = TruncateMiddle(m_statusText, available);
        const double textHeight = klplatform::TextMetrics::kLineHeight;
        drawing.textRect = WindowFrame{imageRight + kTextGap, (height - textHeight) / 2,
                                       klplatform::TextWidth(drawing.text), textHeight};
    }
    return drawing;
}

bool BuddyWindowStatusButton::RightMouseDown()
{
    if (!IsEnabled())
    {
        return false;
    }
    return PerformClick();
}

void BuddyWindowStatusButton::MouseEntered()
{
    {
        const auto lock = ViewTreeLock();
        m_isMouseOver = true;
    }
    StateChanged();
}

void BuddyWindowStatusButton::MouseExited()
{
    {
        const auto lock = ViewTreeLock();
        m_isMouseOver = false;
    }
    StateChanged();
}

bool BuddyWindowStatusButton::PerformClick()
{
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled())
        {
            return false;
        }
        // Set even when there is no menu; the pushed look then also stays until CloseMenu or
        // SetHighlighted(false).
        m_highlighted = true;
        m_menuOpen = m_menu != nullptr;
    }
    // The new state is in place before the base class handles the click, so code run from there
    // already finds the menu marked open.
    StateChanged();
    return ButtonView::PerformClick();
}

std::optional<std::pair<std::string, std::string>> BuddyWindowStatusButton::PrintedLine() const
{
    // Held for the whole line so that the drawing and the flags belong to the same moment.
    // DrawInterior takes the lock again, so it has to be one that a thread can take twice.
    const auto lock = ViewTreeLock();
    const WindowFrame frame = GetFrame();
    const Drawing drawing = DrawInterior(frame.width, frame.height);
    std::string value;
    if (drawing.look.image)
    {
        value += "[" + drawing.look.image.name + "]";
    }
    if (!drawing.text.empty())
    {
        value += (value.empty() ? "" : " ") + drawing.text;
    }
    if (drawing.accessoryRect)
    {
        value += (value.empty() ? "" : " ") + std::string("\xe2\x96\xbe");
    }
    if (m_highlighted)
    {
        value += ", pushed";
    }
    else if (m_isMouseOver)
    {
        value += ", hover";
    }
    if (!IsEnabled())
    {
        value += ", disabled";
    }
    if (m_menuOpen && m_menu)
    {
        std::string items;
        for (const auto& item : m_menu->GetItems())
        {
            items += (items.empty() ? "" : ", ") + item;
        }
        value += ", menu: " + items;
    }
    return std::make_pair(GetKind(), value);
}

}  // namespace klgui
