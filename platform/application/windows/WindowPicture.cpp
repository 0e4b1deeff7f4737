#include "platform/application/windows/WindowPicture.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace klplatform
{

PictureFit::PictureFit(int width, int height, int areaWidth, int areaHeight, bool scaled)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_scaled(scaled)
{
    if (m_width == 0 || m_height == 0)
    {
        return;
    }
    if (!scaled)
    {
        m_shown = {0, 0, m_width, m_height};
        return;
    }
    areaWidth = std::max(areaWidth, 0);
    areaHeight = std::max(areaHeight, 0);
    m_scale = std::min({1.0, static_cast<double>(areaWidth) / m_width,
                        static_cast<double>(areaHeight) / m_height});
    m_shown.width = std::min(areaWidth, static_cast<int>(m_width * m_scale));
    m_shown.height = std::min(areaHeight, static_cast<int>(m_height * m_scale));
    m_shown.x = (areaWidth - m_shown.width) / 2;
    m_shown.y = (areaHeight - m_shown.height) / 2;
}

bool PictureFit::ToPicture(double x, double y, int& pictureX, int& pictureY) const
{
    const double left = x - m_shown.x;
    const double top = y - m_shown.y;
    if (m_shown.width <= 0 || m_shown.height <= 0 || !(left >= 0) || !(top >= 0) ||
        left >= m_shown.width || top >= m_shown.height)
    {
        return false;
    }
    pictureX = std::min(m_width - 1, static_cast<int>(std::floor(left * m_width / m_shown.width)));
    pictureY =
        std::min(m_height - 1, static_cast<int>(std::floor(top * m_height / m_shown.height)));
    return true;
}

PictureRect PictureFit::ToArea(const PictureRect& rect) const
{
    if (m_shown.width <= 0 || m_shown.height <= 0 || m_width <= 0 || m_height <= 0 ||
        rect.width <= 0 || rect.height <= 0)
    {
        return {};
    }
    const auto along =
        [](int from, int length, int pictureLength, int shownLength, int& begin, int& end)
    {
        const double factor = static_cast<double>(shownLength) / pictureLength;
        begin = std::clamp(static_cast<int>(std::floor(from * factor)), 0, shownLength);
        end = std::clamp(static_cast<int>(std::ceil((static_cast<double>(from) + length) * factor)),
                         0, shownLength);
    };
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    along(rect.x, rect.width, m_width, m_shown.width, left, right);
    along(rect.y, rect.height, m_height, m_shown.height, top, bottom);
    if (right <= left || bottom <= top)
    {
        return {};
    }
    return {m_shown.x + left, m_shown.y + top, right - left, bottom - top};
}

int WindowPicture::AddUpdateHandler(UpdateHandler handler)
{
    std::lock_guard<std::recursive_mutex> lock(m_handlersMutex);
    const int id = m_nextId++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void WindowPicture::RemoveUpdateHandler(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_handlersMutex);
    m_handlers.erase(id);
}

void WindowPicture::Updated(const std::vector<PictureRect>& rects)
{
    if (rects.empty())
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_handlersMutex);
    for (const auto& [id, handler] : m_handlers)
    {
        if (handler)
        {
            handler(rects);
        }
    }
}

}  // namespace klplatform
