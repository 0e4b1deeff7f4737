#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/desktop/screen/ScreenSource.h"

namespace klplatform
{
class DisplayModesX11;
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
// changes are logged. The sizes the partner may choose are those of the
// display's main output (DisplayModesX11), read again when the monitors
// change; the size chosen goes back on RestoreResolution or at the end.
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
    std::wstring GetResolutions() const override;
    bool ChangeResolution(std::uint32_t width, std::uint32_t height) override;
    void RestoreResolution() override;
    bool CanBlackenScreen() const override { return m_canBlacken; }
    void SetBlackScreen(bool on) override { m_blackWanted = on; }

private:
    // The picture over the shown part of the root.
    void ShowPart(const CRect& part);
    void ReadResolutions();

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
    bool m_canBlacken = false;
    // The partner's wish, carried out by the screen thread's next update.
    std::atomic<bool> m_blackWanted{false};
    // The display's modes and their list, shared by the screen thread and
    // the partner's commands; no modes where the server has no RANDR 1.2.
    mutable std::mutex m_modesMutex;
    std::unique_ptr<klplatform::DisplayModesX11> m_modes;
    std::wstring m_resolutions;
    std::atomic<std::uint32_t> m_monitorCount{1};
};

}  // namespace klshared
