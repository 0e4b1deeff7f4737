#pragma once

#include <memory>
#include <string>

#include "ipc/desktop/ScreenSource.h"

namespace klplatform
{
class ScreenCaptureX11;
}

namespace klshared
{

// The X display's root window as a screen source: the picture is the
// capture's shared memory itself, and an update answers the areas the
// server reported damaged.
class DisplayScreenSource : public ScreenSource
{
public:
    // Throws CException when the display cannot be captured.
    explicit DisplayScreenSource(const std::string& display);
    ~DisplayScreenSource() override;

    std::uint32_t GetWidth() const override;
    std::uint32_t GetHeight() const override;
    std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) override;
    const CBitmapBuffer& GetPicture() const override { return *m_picture; }

private:
    std::unique_ptr<klplatform::ScreenCaptureX11> m_capture;
    std::unique_ptr<CBitmapBuffer> m_picture;
};

}  // namespace klshared
