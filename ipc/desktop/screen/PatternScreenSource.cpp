/*
 * Repaints a single bitmap for each update and reports its whole area as changed.
 */
#include "ipc/desktop/screen/PatternScreenSource.h"

#include "codec/bitmap/CBitmapBuffer.h"

namespace klshared
{

// Rendering frame 0 here reads m_screen, so that member must stay declared before m_picture.
PatternScreenSource::PatternScreenSource(SyntheticScreen screen)
    : m_screen(screen), m_picture(m_screen.Render(0))
{
}

PatternScreenSource::~PatternScreenSource() = default;

std::vector<CRect> PatternScreenSource::Update(std::uint64_t frame, std::uint32_t keys)
{
    m_screen.RenderInto(frame, *m_picture, keys);
    return {
        CRect(0, 0, static_cast<std::int32_t>(GetWidth()), static_cast<std::int32_t>(GetHeight()))};
}

}  // namespace klshared
