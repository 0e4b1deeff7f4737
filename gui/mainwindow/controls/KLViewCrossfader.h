#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// A pane a window switches between (a preference pane, a page of a dialog).
// It prints "Pane: <name>", with "(fading in)" or "(fading out)" while a
// crossfade runs.
class PaneView : public klplatform::HeadlessView
{
public:
    enum class Fade
    {
        None,
        In,
        Out,
    };
    explicit PaneView(std::string name);
    Fade GetFade() const;
    void SetFade(Fade fade);
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    Fade m_fade = Fade::None;
};

// A view that shows a larger document view through a clip of its own size,
// with a vertical scroller (and no horizontal one) unless told otherwise.
class ScrollView : public klplatform::HeadlessView
{
public:
    static constexpr double kScrollerWidth = 15;

    ScrollView();
    void SetDocumentView(const std::shared_ptr<klplatform::HeadlessView>& document);
    std::shared_ptr<klplatform::HeadlessView> GetDocumentView() const;
    bool HasVerticalScroller() const;
    void SetHasVerticalScroller(bool has);
    bool HasHorizontalScroller() const;
    void SetHasHorizontalScroller(bool has);
    // Scrollers shown only while the document is larger than the clip.
    bool AutohidesScrollers() const;
    void SetAutohidesScrollers(bool autohides);
    // Always-visible scrollers beside the clip, not overlaid on it.
    bool UsesLegacyScrollers() const;
    void SetUsesLegacyScrollers(bool legacy);
    // The clip's origin in the document's coordinates.
    double GetClipOriginY() const;
    void ScrollClipTo(double y);

private:
    double m_clipOriginY = 0;
    bool m_hasVerticalScroller = true;
    bool m_hasHorizontalScroller = false;
    bool m_autohidesScrollers = false;
    bool m_legacyScrollers = false;
};

// Swaps the one pane shown in a container view: the old pane fades out, the
// new one fades in and the window grows or shrinks by the difference in
// height, its top edge fixed (never below the visible screen's bottom). The
// crossfade takes 0.25 seconds on the timer source (the main loop's);
// panes taller than a limit are shown in a scroll view. The new pane becomes
// the window's initial focus; a swap without crossfade gives it the focus at
// once, a crossfade gives it to the pane's next key view when it ends, and
// both link the window's key views anew. Main thread.
class KLViewCrossfader
{
public:
    static constexpr std::chrono::milliseconds kDuration{250};

    explicit KLViewCrossfader(std::shared_ptr<GuiTimerSource> timers = GuiTimerSource::MainLoop());
    ~KLViewCrossfader();
    KLViewCrossfader(const KLViewCrossfader&) = delete;
    KLViewCrossfader& operator=(const KLViewCrossfader&) = delete;

    // The container; not kept alive by the crossfader.
    void SetAnimationContentSubview(const std::shared_ptr<klplatform::HeadlessView>& container);
    std::shared_ptr<klplatform::HeadlessView> GetAnimationContentSubview() const;
    // The container's frame; the zero rectangle without one.
    klplatform::WindowFrame Frame() const;
    std::shared_ptr<klplatform::HeadlessWindow> Window() const;

    // Without a limit by default.
    void ShowView(std::shared_ptr<klplatform::HeadlessView> pane, bool crossfade,
                  double constrainHeight = 3.4028234663852886e38);
    void ReplaceView(const std::shared_ptr<klplatform::HeadlessView>& oldPane,
                     const std::shared_ptr<klplatform::HeadlessView>& newPane,
                     const klplatform::WindowFrame& oldViewFrame);
    // The window frame that fits the new pane in place of a container of
    // the old frame.
    klplatform::WindowFrame FrameForView(const klplatform::HeadlessView& pane,
                                         const klplatform::WindowFrame& oldViewFrame) const;
    // Keeps the container's topmost subview, removes the others; returns
    // the kept one (none for an empty container).
    std::shared_ptr<klplatform::HeadlessView> RemoveOldSubviews();
    // The end of the crossfade (the timer calls it).
    void AnimationDidEnd();
    bool IsAnimating() const { return m_timer != nullptr; }

private:
    void StopAnimation();

    std::shared_ptr<GuiTimerSource> m_timers;
    std::weak_ptr<klplatform::HeadlessView> m_container;
    std::unique_ptr<GuiTimer> m_timer;
    // What the running crossfade moves.
    std::weak_ptr<klplatform::HeadlessView> m_fadingOut;
    std::weak_ptr<klplatform::HeadlessView> m_fadingIn;
    klplatform::WindowFrame m_endFrame;
};

}  // namespace klgui
