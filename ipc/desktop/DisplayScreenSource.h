#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ipc/desktop/ScreenSource.h"

namespace klplatform
{
class ScreenCaptureX11;
class ScreenSaverX11;
}  // namespace klplatform

namespace klshared
{

class HiddenWindows;

// The X display's root window as a screen source: the picture is the
// capture's shared memory itself (the shown monitor's part of it, rows a
// root's row apart), and an update answers the areas the server reported
// damaged in it. The monitors shown are RANDR's, the primary first; their
// changes are logged.
class DisplayScreenSource : public ScreenSource
{
public:
    // Throws CException when the display cannot be captured. `hidden`
    // (optional) names the windows painted out of the picture.
    explicit DisplayScreenSource(const std::string& display,
                                 std::shared_ptr<const HiddenWindows> hidden = nullptr);
    ~DisplayScreenSource() override;

    std::uint32_t GetWidth() const override;
    std::uint32_t GetHeight() const override;
    std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) override;
    const CBitmapBuffer& GetPicture() const override { return *m_picture; }
    MonitorView GetMonitorView() const override { return m_view; }
    bool SelectMonitor(std::int32_t monitor) override;
    std::optional<Pointer> TakePointer() override;
    std::optional<bool> TakeLockChange() override;

private:
    // The picture over the shown part of the root.
    void ShowPart(const CRect& part);

    std::unique_ptr<klplatform::ScreenCaptureX11> m_capture;
    // Keeps the display awake while shared and tells when it locks; none on
    // a server without the screen-saver extension.
    std::unique_ptr<klplatform::ScreenSaverX11> m_saver;
    const std::shared_ptr<const HiddenWindows> m_hidden;
    std::uint64_t m_hiddenVersion = 0;
    std::unique_ptr<CBitmapBuffer> m_picture;
    std::vector<klplatform::DisplayMonitor> m_monitors;
    CRect m_part;
    MonitorView m_view;
    std::atomic<std::int32_t> m_requested{0};
    std::atomic<std::uint32_t> m_monitorCount{1};
};

}  // namespace klshared
