// Where and how a window stands: transient or not, its remembered place and
// the person's moves, its level and appearance, its frame and full screen,
// and the sheets and child windows it holds.
#include "platform/application/windows/HeadlessWindow.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/application/windows/HeadlessView.h"

namespace klplatform
{

void HeadlessWindow::SetTransient(bool transient)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transient = transient;
}

bool HeadlessWindow::IsTransient() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transient;
}

// An empty function ends the reports, since FrameChangedByPerson tests it before the call.
void HeadlessWindow::SetRemembersPlace(std::function<void(const WindowFrame& frame)> changed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_placeChanged = std::move(changed);
}

void HeadlessWindow::ShowAtFrame()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shownAtFrame = true;
}

// Passes the frame on without storing it in m_frame. SetFrame and Center do not call this, so
// places set through them are not reported as the person's moves.
void HeadlessWindow::FrameChangedByPerson(const WindowFrame& frame)
{
    std::function<void(const WindowFrame&)> changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that it runs without the mutex and can call methods such as GetFrame, which
        // take it.
        changed = m_placeChanged;
    }
    if (changed)
    {
        changed(frame);
    }
}

// Unlike a change of appearance or full screen, a new level prints nothing.
void HeadlessWindow::SetLevel(int level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = level;
}

int HeadlessWindow::GetLevel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_level;
}

void HeadlessWindow::SetAppearance(const WindowAppearance& appearance)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_appearance == appearance)
    {
        return;
    }
    m_appearance = appearance;
    PrintIfShownLocked(lock);
}

WindowAppearance HeadlessWindow::GetAppearance() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_appearance;
}

// Names only what differs from an opaque, shadowed window with an alpha of 1.0 and no flags set,
// which gives an empty text. A borderless window without a shadow gives "borderless, no shadow".
std::string WindowAppearance::Describe() const
{
    std::vector<std::string> parts;
    if (borderless)
    {
        parts.emplace_back("borderless");
    }
    if (!opaque)
    {
        parts.emplace_back("see-through");
    }
    if (backgroundAlpha != 1.0)
    {
        // A stream prints 0.5 as "white 0.5", where std::to_string would pad it to 0.500000.
        std::ostringstream alpha;
        alpha << "white " << backgroundAlpha;
        parts.push_back(alpha.str());
    }
    if (!hasShadow)
    {
        parts.emplace_back("no shadow");
    }
    if (onAllSpaces)
    {
        parts.emplace_back("on all spaces");
    }
    if (ignoresMouseEvents)
    {
        parts.emplace_back("mouse passes through");
    }
    std::string text;
    for (const auto& part : parts)
    {
        // No part is empty, so the text is empty only before the first one and no separator leads
        // or trails.
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

void HeadlessWindow::SetFrame(const WindowFrame& frame)
{
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frame = frame;
        // The shared pointer keeps the view alive for the resize below, which runs after the mutex
        // is released, even if the window is given other content meanwhile.
        content = m_contentView;
    }
    // The content fills the window.
    if (content)
    {
        content->SetFrameSize(frame.width, frame.height);
    }
}

WindowFrame HeadlessWindow::GetFrame() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frame;
}

void HeadlessWindow::SetFullScreen(bool fullScreen)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_fullScreen == fullScreen)
    {
        return;
    }
    m_fullScreen = fullScreen;
    PrintIfShownLocked(lock);
}

bool HeadlessWindow::IsFullScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fullScreen;
}

void HeadlessWindow::Center()
{
    const WindowFrame screen = MainScreenFrame();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Half of the spare width goes on each side: on a screen at x 0 and 1440 wide, a window 400
    // wide lands at 520. One 1600 wide lands at -80 and hangs over both edges equally. The size
    // stays the same, so the content needs no resize.
    m_frame.x = screen.x + (screen.width - m_frame.width) / 2;
    m_frame.y = screen.y + (screen.height - m_frame.height) / 2;
}

void HeadlessWindow::SetSheetParent(std::int64_t parentNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sheetParent = parentNumber;
}

std::int64_t HeadlessWindow::GetSheetParent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sheetParent;
}

// Children are kept as numbers in the order they were added, so the list does not keep a window
// alive. The window itself and a number already listed are ignored.
void HeadlessWindow::AddChildWindow(std::int64_t childNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (childNumber == m_number || std::find(m_childWindows.begin(), m_childWindows.end(),
                                             childNumber) != m_childWindows.end())
    {
        return;
    }
    m_childWindows.push_back(childNumber);
}

// The remaining children keep their order, and a number that is not listed changes nothing.
void HeadlessWindow::RemoveChildWindow(std::int64_t childNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_childWindows.erase(std::remove(m_childWindows.begin(), m_childWindows.end(), childNumber),
                         m_childWindows.end());
}

std::vector<std::int64_t> HeadlessWindow::GetChildWindows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_childWindows;
}

}  // namespace klplatform
