#include "gui/client/window/ScreenConfiguration.h"

#include <utility>

namespace klgui
{

std::shared_ptr<ScreenConfiguration> ScreenConfiguration::GetInstance()
{
    static std::mutex creation;
    static std::shared_ptr<ScreenConfiguration> instance;
    std::lock_guard<std::mutex> lock(creation);
    if (!instance)
    {
        instance = std::make_shared<ScreenConfiguration>();
    }
    return instance;
}

ScreenConfiguration::Screen ScreenConfiguration::GetActiveScreen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_activeScreen;
}

void ScreenConfiguration::SetActiveScreen(Screen screen)
{
    Screen previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = std::exchange(m_activeScreen, std::move(screen));
    }
    // The previous screen is let go outside the lock.
}

double ScreenConfiguration::BackingScaleFactor(const Screen& screen)
{
    if (!screen || !screen->mode || !screen->mode->scale)
    {
        return 1.0;
    }
    return *screen->mode->scale;
}

}  // namespace klgui
