#include "platform/application/windows/WindowPicture.h"

#include <utility>

namespace klplatform
{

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
