/*
 * Swaps the pane shown in a container view and resizes the window around it, in coordinates whose
 * y grows upward. A swap drops leftover subviews, fits container and pane, then either finishes at
 * once or marks both panes as fading and starts a timer whose callback removes the old pane, sets
 * the window frame worked out at the start and moves the focus. The container must be set first,
 * or a swap does nothing. Container and fading panes are held weakly, so they can vanish during a
 * fade and are locked anew where they are used.
 */
#include "gui/mainwindow/controls/KLViewCrossfader.h"

#include <algorithm>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"

namespace klgui
{

using klplatform::HeadlessView;
using klplatform::WindowFrame;

namespace
{

// Looks through scroll views, since a pane over the height limit sits inside one while the
// crossfader only knows the wrapper. An expired view, a scroll view without a document and other
// kinds of view are left alone.
void SetFade(const std::weak_ptr<HeadlessView>& view, PaneView::Fade fade)
{
    if (const auto pane = std::dynamic_pointer_cast<PaneView>(view.lock()))
    {
        pane->SetFade(fade);
    }
    else if (const auto scroll = std::dynamic_pointer_cast<ScrollView>(view.lock()))
    {
        SetFade(scroll->GetDocumentView(), fade);
    }
}
}  // namespace

PaneView::PaneView(std::string name) : HeadlessView("Pane", std::move(name)) {}

PaneView::Fade PaneView::GetFade() const
{
    const auto lock = ViewTreeLock();
    return m_fade;
}

// Setting the current value again returns without a notification. The inner scope releases this
// lock before StateChanged runs.
void PaneView::SetFade(Fade fade)
{
    {
        const auto lock = ViewTreeLock();
        if (m_fade == fade)
        {
            return;
        }
        m_fade = fade;
    }
    StateChanged();
}

std::optional<std::pair<std::string, std::string>> PaneView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    const char* fade = m_fade == Fade::In    ? " (fading in)"
                       : m_fade == Fade::Out ? " (fading out)"
                                             : "";
    return std::make_pair(GetKind(), GetName() + fade);
}

ScrollView::ScrollView() : HeadlessView("Scroll") {}

// Clears out the former subviews first, because GetDocumentView takes the front subview to be the
// document.
void ScrollView::SetDocumentView(const std::shared_ptr<HeadlessView>& document)
{
    for (const auto& subview : GetSubviews())
    {
        subview->RemoveFromSuperview();
    }
    AddSubview(document);
}

std::shared_ptr<HeadlessView> ScrollView::GetDocumentView() const
{
    const auto subviews = GetSubviews();
    return subviews.empty() ? nullptr : subviews.front();
}

double ScrollView::GetClipOriginY() const
{
    const auto lock = ViewTreeLock();
    return m_clipOriginY;
}

// The offset is stored as given, without clamping to the document, so the caller works out one
// that is in range.
void ScrollView::ScrollClipTo(double y)
{
    const auto lock = ViewTreeLock();
    m_clipOriginY = y;
}

bool ScrollView::HasVerticalScroller() const
{
    const auto lock = ViewTreeLock();
    return m_hasVerticalScroller;
}

void ScrollView::SetHasVerticalScroller(bool has)
{
    const auto lock = ViewTreeLock();
    m_hasVerticalScroller = has;
}

bool ScrollView::HasHorizontalScroller() const
{
    const auto lock = ViewTreeLock();
    return m_hasHorizontalScroller;
}

void ScrollView::SetHasHorizontalScroller(bool has)
{
    const auto lock = ViewTreeLock();
    m_hasHorizontalScroller = has;
}

bool ScrollView::AutohidesScrollers() const
{
    const auto lock = ViewTreeLock();
    return m_autohidesScrollers;
}

void ScrollView::SetAutohidesScrollers(bool autohides)
{
    const auto lock = ViewTreeLock();
    m_autohidesScrollers = autohides;
}

bool ScrollView::UsesLegacyScrollers() const
{
    const auto lock = ViewTreeLock();
    return m_legacyScrollers;
}

void ScrollView::SetUsesLegacyScrollers(bool legacy)
{
    const auto lock = ViewTreeLock();
    m_legacyScrollers = legacy;
}

KLViewCrossfader::KLViewCrossfader(std::shared_ptr<GuiTimerSource> timers)
    : m_timers(std::move(timers))
{
}

// The timer's callback captures a bare this, so it has to be cancelled before the object goes.
KLViewCrossfader::~KLViewCrossfader()
{
    StopAnimation();
}

void KLViewCrossfader::SetAnimationContentSubview(const std::shared_ptr<HeadlessView>& container)
{
    m_container = container;
}

std::shared_ptr<HeadlessView> KLViewCrossfader::GetAnimationContentSubview() const
{
    return m_container.lock();
}

WindowFrame KLViewCrossfader::Frame() const
{
    const auto container = m_container.lock();
    return container ? container->GetFrame() : WindowFrame{};
}

std::shared_ptr<klplatform::HeadlessWindow> KLViewCrossfader::Window() const
{
    const auto container = m_container.lock();
    return container ? container->GetWindow() : nullptr;
}

void KLViewCrossfader::ShowView(std::shared_ptr<HeadlessView> pane, bool crossfade,
                                double constrainHeight)
{
    const auto container = m_container.lock();
    if (!container || !pane)
    {
        return;
    }
    // Leaves at most one earlier pane. If a fade from A to B is still running when C is shown, A
    // is removed here and B becomes the pane that C replaces.
    const auto old = RemoveOldSubviews();
    if (pane->GetFrame().height > constrainHeight)
    {
        // For a pane 800 high and a limit of 500, the scroll view is 500 high and the clip origin
        // becomes 300, which shows the document's top 500 points because y grows upward. The pane
        // is narrowed by the scroller's width.
        const WindowFrame containerFrame = container->GetFrame();
        auto scroll = std::make_shared<ScrollView>();
        scroll->SetFrame({0, 0, containerFrame.width, constrainHeight});
        const WindowFrame paneFrame = pane->GetFrame();
        pane->SetFrame({paneFrame.x, paneFrame.y, containerFrame.width - ScrollView::kScrollerWidth,
                        paneFrame.height});
        scroll->SetDocumentView(pane);
        // Scrolled to the top.
        scroll->ScrollClipTo(paneFrame.height - constrainHeight);
        pane = std::move(scroll);
    }
    // A pane wrapped above is in a new scroll view and never equals the old one, so it is swapped
    // in again even when it is already showing. An unwrapped pane that is already on top stops
    // here, and a fade bringing it in runs on.
    if (pane == old)
    {
        return;
    }
    // Kept from before the container grows: FrameForView subtracts this height, and the grown one
    // would hide the difference the window has to make up.
    const WindowFrame oldFrame = container->GetFrame();
    WindowFrame containerFrame = oldFrame;
    WindowFrame paneFrame = pane->GetFrame();
    if (paneFrame.height > containerFrame.height)
    {
        const double grow = paneFrame.height - containerFrame.height;
        containerFrame.height += grow;
        // With a flexible bottom margin the container grows downward and its top edge stays put.
        // Growing from 200 to 300 at y 150 moves it to y 50.
        if ((container->GetAutoresizingMask() & klplatform::kViewMinYMargin) != 0)
        {
            containerFrame.y -= grow;
        }
        container->SetFrame(containerFrame);
    }
    paneFrame.width = containerFrame.width;
    // Aligns the pane with the container's top edge: a 120 high pane in a 200 high container gets
    // y 80, and one that made the container grow gets y 0.
    paneFrame.y = containerFrame.height - paneFrame.height;
    pane->SetFrame(paneFrame);
    pane->SetHidden(false);
    container->AddSubview(pane);
    const auto window = Window();
    if (window)
    {
        window->SetInitialFirstResponder(pane);
    }
    // The old pane stays in the container during the fade; AnimationDidEnd removes it and resizes
    // the window.
    if (crossfade)
    {
        ReplaceView(old, pane, oldFrame);
        return;
    }
    if (old)
    {
        old->RemoveFromSuperview();
    }
    if (window)
    {
        window->SetFrame(FrameForView(*pane, oldFrame));
        window->MakeFirstResponder(nullptr);
        window->MakeFirstResponder(pane);
        window->RecalculateKeyViewLoop();
    }
}

WindowFrame KLViewCrossfader::FrameForView(const HeadlessView& pane,
                                           const WindowFrame& oldViewFrame) const
{
    const auto window = Window();
    if (!window)
    {
        return {};
    }
    const WindowFrame visible = klplatform::MainScreenVisibleFrame();
    const WindowFrame current = window->GetFrame();
    // A window at y 300 and 500 high, going from a 200 to a 300 high pane, becomes 600 high at y
    // 200, so its top stays at 800. If the visible area starts at y 250, y becomes 250 and the top
    // moves up to 850 instead.
    const double height = current.height - oldViewFrame.height + pane.GetFrame().height;
    const double y = std::max(current.y + current.height - height, visible.y);
    return {current.x, y, current.width, height};
}

void KLViewCrossfader::ReplaceView(const std::shared_ptr<HeadlessView>& oldPane,
                                   const std::shared_ptr<HeadlessView>& newPane,
                                   const WindowFrame& oldViewFrame)
{
    // Has to come before the two pointers are overwritten, as it clears the marks of the panes
    // they still name. A pane that was fading in can then be marked as fading out.
    StopAnimation();
    m_fadingOut = oldPane;
    m_fadingIn = newPane;
    SetFade(m_fadingOut, PaneView::Fade::Out);
    SetFade(m_fadingIn, PaneView::Fade::In);
    m_endFrame = newPane ? FrameForView(*newPane, oldViewFrame) : WindowFrame{};
    m_timer = m_timers->Start(kDuration, [this] { AnimationDidEnd(); });
}

void KLViewCrossfader::StopAnimation()
{
    if (!m_timer)
    {
        return;
    }
    m_timer->Cancel();
    m_timer.reset();
    // A stopped crossfade leaves the window where it is; the next one drops
    // the pane left from it.
    SetFade(m_fadingOut, PaneView::Fade::None);
    SetFade(m_fadingIn, PaneView::Fade::None);
}

std::shared_ptr<HeadlessView> KLViewCrossfader::RemoveOldSubviews()
{
    const auto container = m_container.lock();
    if (!container)
    {
        return nullptr;
    }
    const auto subviews = container->GetSubviews();
    if (subviews.empty())
    {
        return nullptr;
    }
    // The list is a copy, so removing views does not disturb the loop. From A, B, C it removes A
    // and B and returns C; ShowView adds the new pane last, which is why that one survives.
    for (std::size_t index = 0; index + 1 < subviews.size(); ++index)
    {
        subviews[index]->RemoveFromSuperview();
    }
    return subviews.back();
}

void KLViewCrossfader::AnimationDidEnd()
{
    // The timer that called this goes away with the animation.
    auto timer = std::move(m_timer);
    SetFade(m_fadingOut, PaneView::Fade::None);
    SetFade(m_fadingIn, PaneView::Fade::None);
    // Without a new pane m_endFrame is the zero rectangle, so the window is resized only while the
    // pane that faded in still exists.
    if (const auto window = Window(); window && m_fadingIn.lock())
    {
        window->SetFrame(m_endFrame);
    }
    const auto container = m_container.lock();
    const auto pane = RemoveOldSubviews();
    if (!container || !pane)
    {
        return;
    }
    WindowFrame containerFrame = container->GetFrame();
    // Measured after the window has its final frame. A 300 high container around a 180 high pane
    // loses 120 and, with a flexible bottom margin, moves up by 120; a negative difference makes
    // it grow instead.
    const double shrink = containerFrame.height - pane->GetFrame().height;
    containerFrame.height -= shrink;
    if ((container->GetAutoresizingMask() & klplatform::kViewMinYMargin) != 0)
    {
        containerFrame.y += shrink;
    }
    container->SetFrame(containerFrame);
    // The pane was placed at the container's top edge and stays there.
    const WindowFrame paneFrame = pane->GetFrame();
    pane->SetFrameOrigin(paneFrame.x, containerFrame.height - paneFrame.height);
    // The focus moves into the new pane.
    if (const auto window = Window())
    {
        window->MakeFirstResponder(nullptr);
        window->MakeFirstResponder(pane->GetNextKeyView());
        window->RecalculateKeyViewLoop();
    }
}

}  // namespace klgui
