#pragma once

#include <memory>

#include "ipc/desktop/screen/ScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"

namespace klshared
{

// The pattern screen as a screen source: each update paints the frame
// whole, and all of it may have changed.
class PatternScreenSource : public ScreenSource
{
public:
    explicit PatternScreenSource(SyntheticScreen screen);
    ~PatternScreenSource() override;

    std::uint32_t GetWidth() const override { return m_screen.GetWidth(); }
    std::uint32_t GetHeight() const override { return m_screen.GetHeight(); }
    std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) override;
    const CBitmapBuffer& GetPicture() const override { return *m_picture; }

    const SyntheticScreen& GetScreen() const { return m_screen; }

private:
    const SyntheticScreen m_screen;
    std::shared_ptr<CBitmapBuffer> m_picture;
};

}  // namespace klshared
