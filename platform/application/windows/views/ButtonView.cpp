/*
 * Models a button in a tree of views: it keeps the title, pictures, border, key and action, and
 * reports them as a printed line, as pressable texts and as a description to draw from. Mouse
 * clicks, presses by text and view actions all end in PerformClick, the one place that checks
 * whether the button is enabled and runs its action. The getters and setters take the view tree's
 * lock.
 */
#include "platform/application/windows/views/ButtonView.h"

#include "platform/application/windows/views/ViewDescription.h"

#include <algorithm>
#include <sstream>
#include <utility>

namespace klplatform
{

// The width is an estimate with one fixed width per code point. "Aé" is three bytes in UTF-8, but
// the last has the form 10xxxxxx and is skipped, which gives two characters.
double TextWidth(const std::string& utf8)
{
    // One character per code point: continuation bytes do not count.
    const auto characters =
        std::count_if(utf8.begin(), utf8.end(),
                      [](char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; });
    return static_cast<double>(characters) * TextMetrics::kCharacterWidth;
}

namespace
{
std::string SizeText(const WindowFrame& frame)
{
    std::ostringstream text;
    text << frame.width << "x" << frame.height;
    return text.str();
}
}  // namespace

ButtonView::ButtonView(std::string title, std::string kind)
    : HeadlessView(std::move(kind)), m_title(std::move(title))
{
}

std::string ButtonView::GetTitle() const
{
    const auto lock = ViewTreeLock();
    return m_title;
}

void ButtonView::SetTitle(std::string title)
{
    {
        const auto lock = ViewTreeLock();
        if (m_title == title)
        {
            return;
        }
        m_title = std::move(title);
    }
    // Reached only after a real change, and after the lock taken above is released, so what it
    // sets off does not run under that lock.
    StateChanged();
}

ImageRef ButtonView::GetImage() const
{
    const auto lock = ViewTreeLock();
    return m_image;
}

void ButtonView::SetImage(ImageRef image)
{
    {
        const auto lock = ViewTreeLock();
        if (m_image == image)
        {
            return;
        }
        m_image = std::move(image);
    }
    StateChanged();
}

ImageRef ButtonView::GetAlternateImage() const
{
    const auto lock = ViewTreeLock();
    return m_alternateImage;
}

void ButtonView::SetAlternateImage(ImageRef image)
{
    const auto lock = ViewTreeLock();
    m_alternateImage = std::move(image);
}

bool ButtonView::IsBordered() const
{
    const auto lock = ViewTreeLock();
    return m_bordered;
}

void ButtonView::SetBordered(bool bordered)
{
    const auto lock = ViewTreeLock();
    m_bordered = bordered;
}

void ButtonView::SetAction(Action action)
{
    const auto lock = ViewTreeLock();
    m_action = std::move(action);
}

// The gap of 4 is added only between a picture and a title. A bordered button with a 16 wide
// picture and a four-character title is 4 * kCharacterWidth + 16 + 4 + 12 wide, and 32 high
// whatever the picture's height.
std::pair<double, double> ButtonView::FittingSize() const
{
    const auto lock = ViewTreeLock();
    double width = TextWidth(m_title);
    if (m_image)
    {
        width += m_image.width + (m_title.empty() ? 0 : 4);
    }
    if (m_bordered)
    {
        return {width + 12, 32};
    }
    // Without a border the taller of picture and text line decides; with neither, the height is 0.
    return {width, std::max(m_image.height, m_title.empty() ? 0 : TextMetrics::kLineHeight)};
}

void ButtonView::SizeToFit()
{
    const auto [width, height] = FittingSize();
    SetFrameSize(width, height);
}

// The action is copied under the lock and run after it, so it may change this button or even
// replace its own action. An enabled button without an action still returns true: the click was
// taken.
bool ButtonView::PerformClick()
{
    Action action;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled())
        {
            return false;
        }
        action = m_action;
    }
    if (action)
    {
        action();
    }
    return true;
}

std::string ButtonView::ShownName() const
{
    const auto lock = ViewTreeLock();
    if (!m_title.empty())
    {
        return m_title;
    }
    const std::string toolTip = GetToolTip();
    return toolTip.empty() ? m_image.name : toolTip;
}

// A kind "button" titled "OK" gives "button OK", with the state parts and a size such as "80x32"
// joined by commas as its value. A note " (disabled)" has 11 characters, so substr(2, 8) leaves
// "disabled".
std::optional<std::pair<std::string, std::string>> ButtonView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::vector<std::string> parts = DescribeState();
    // An unavailable button prints its reason instead (AppendPrintedLines).
    if (const std::string note = DisabledNote(); !note.empty())
    {
        // " (disabled…)" as a part of its own.
        parts.push_back(note.substr(2, note.size() - 3));
    }
    parts.push_back(SizeText(GetFrame()));
    std::string value;
    for (const auto& part : parts)
    {
        value += (value.empty() ? "" : ", ") + part;
    }
    // ShownName takes the view tree's lock again while it is held here, so that lock must allow
    // the same thread to take it twice.
    const std::string name = ShownName();
    return std::make_pair(GetKind() + (name.empty() ? "" : " " + name), value);
}

bool ButtonView::MouseClicked(const ViewPoint&)
{
    return PerformClick();
}

// A tool tip finds only a button without a title. Empty text is refused, as it would otherwise
// equal the empty title of a picture button. A matching but disabled button returns false too.
bool ButtonView::PressShown(const std::string& text, PressBy by)
{
    std::string title;
    std::string toolTip;
    {
        const auto lock = ViewTreeLock();
        title = m_title;
        toolTip = GetToolTip();
    }
    const bool matches = by == PressBy::Label ? text == title : title.empty() && text == toolTip;
    return !text.empty() && matches && PerformClick();
}

std::vector<std::string> ButtonView::PressableTexts() const
{
    const std::string name = ShownName();
    if (name.empty())
    {
        return {};
    }
    return {name};
}

void ButtonView::Describe(ViewDescription& description) const
{
    // The base fills in the description first, since the lines below overwrite parts of it, such
    // as the kind.
    HeadlessView::Describe(description);
    // A button that shows only a picture is an image button.
    description.kind = m_title.empty() && m_image ? ViewKind::ImageButton : ViewKind::Button;
    description.text = m_title;
    description.picture.normal = m_image.name;
    description.picture.pushed = m_alternateImage.name;
    description.pictureWidth = m_image.width;
    description.pictureHeight = m_image.height;
    description.bordered = m_bordered;
    description.keyEquivalent = m_keyEquivalent;
    // Return marks the default button and Escape the cancel button.
    description.isDefault = m_keyEquivalent == "\r";
    description.isCancel = m_keyEquivalent == "\x1b";
}

void ButtonView::SetKeyEquivalent(std::string key)
{
    const auto lock = ViewTreeLock();
    m_keyEquivalent = std::move(key);
}

// Any other kind of action returns false without a click.
bool ButtonView::Act(const ViewAction& action)
{
    return action.kind == ViewAction::Kind::Press && PerformClick();
}

}  // namespace klplatform
