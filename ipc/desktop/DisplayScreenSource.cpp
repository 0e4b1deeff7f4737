#include "ipc/desktop/DisplayScreenSource.h"

#include <stdexcept>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/errors/CException.h"
#include "platform/desktop/ScreenCaptureX11.h"

namespace klshared
{

DisplayScreenSource::DisplayScreenSource(const std::string& display)
{
    try
    {
        m_capture = std::make_unique<klplatform::ScreenCaptureX11>(display);
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
    m_picture = std::make_unique<CBitmapBuffer>(
        m_capture->GetPixels(), m_capture->GetWidth(), m_capture->GetHeight(), 32,
        m_capture->GetStride(), Dimensions{m_capture->GetWidth(), m_capture->GetHeight()},
        CBitmapBuffer::ColorFormat::Default);
}

DisplayScreenSource::~DisplayScreenSource() = default;

std::uint32_t DisplayScreenSource::GetWidth() const
{
    return m_capture->GetWidth();
}

std::uint32_t DisplayScreenSource::GetHeight() const
{
    return m_capture->GetHeight();
}

std::vector<CRect> DisplayScreenSource::Update(std::uint64_t, std::uint32_t)
{
    std::vector<klplatform::ScreenArea> areas;
    try
    {
        areas = m_capture->Update();
    }
    catch (const std::runtime_error& error)
    {
        throw klhelper::CException(std::string(error.what()));
    }
    std::vector<CRect> changed;
    changed.reserve(areas.size());
    for (const klplatform::ScreenArea& area : areas)
    {
        changed.emplace_back(area.left, area.top, area.right, area.bottom);
    }
    return changed;
}

}  // namespace klshared
