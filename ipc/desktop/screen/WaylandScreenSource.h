#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "ipc/desktop/screen/ScreenSource.h"

namespace klplatform
{
class PipeWireCapture;
class RemoteDesktopSession;
}  // namespace klplatform

namespace klshared
{

// A Wayland desktop as a screen source: the monitors' PipeWire streams of a
// remote-desktop session, laid out as the compositor places them on one
// picture of the whole desktop, its top left at (0, 0). An update copies in
// what the compositor reported changed since the last one (its damage, the
// whole of a stream's first picture) and answers those areas of the part
// shown; nothing else is read, and a desktop where nothing changes sends
// nothing. The monitors are the streams, the first the primary; the pointer
// comes from the streams' cursor metadata. Once the desktop ends the
// session (the person at it stopped the sharing) or its streams end, the
// picture is the pattern screen of the same size, and the partner is told
// why.
class WaylandScreenSource : public ScreenSource
{
public:
    // Connects to the session's streams and waits for their first
    // pictures; throws CException when they do not come.
    explicit WaylandScreenSource(std::shared_ptr<klplatform::RemoteDesktopSession> session);
    ~WaylandScreenSource() override;

    std::uint32_t GetWidth() const override;
    std::uint32_t GetHeight() const override;
    std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) override;
    const CBitmapBuffer& GetPicture() const override
    {
        if (m_pattern)
        {
            return m_pattern->GetPicture();
        }
        return *m_picture;
    }
    MonitorView GetMonitorView() const override { return m_view; }
    bool SelectMonitor(std::int32_t monitor) override;
    std::optional<Pointer> TakePointer() override;
    std::optional<std::wstring> TakePatternScreenChange() override;
    // Waits until the compositor sent a picture that no update took yet;
    // false when `timeout` passed first.
    bool WaitForChange(std::chrono::milliseconds timeout);

private:
    void ShowPart(const CRect& part);
    // Turns the picture into the pattern screen where the desktop ended
    // the sharing; answers whether it has.
    bool Ended();
    // Copies what changed in the streams' newest pictures; answers where,
    // on the whole desktop.
    std::vector<klplatform::ScreenArea> CopyChanges();

    const std::shared_ptr<klplatform::RemoteDesktopSession> m_session;
    std::unique_ptr<klplatform::PipeWireCapture> m_capture;
    std::vector<klplatform::DisplayMonitor> m_monitors;
    // The whole desktop's picture, 0xXXRRGGBB words.
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    std::unique_ptr<CBitmapBuffer> m_picture;
    CRect m_part;
    MonitorView m_view;
    bool m_first = true;
    std::atomic<std::int32_t> m_requested{0};
    // Shown once the sharing ended, with why, until taken.
    std::unique_ptr<ScreenSource> m_pattern;
    std::optional<std::wstring> m_patternNotice;
};

}  // namespace klshared
