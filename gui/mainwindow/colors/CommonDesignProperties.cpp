#include "gui/mainwindow/colors/CommonDesignProperties.h"

namespace klgui
{

CommonDesignProperties::CommonDesignProperties()
    : m_ok(KLColor::ColorWithName(KLColorStausOKColor)),
      m_try(KLColor::ColorWithName(KLColorStausTryColor)),
      m_failed(KLColor::ColorWithName(KLColorStausFailedColor))
{
}

std::optional<Color> CommonDesignProperties::StatusOKColor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ok;
}

std::optional<Color> CommonDesignProperties::StatusTryColor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_try;
}

std::optional<Color> CommonDesignProperties::StatusFailedColor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

void CommonDesignProperties::SetStatusOKColor(std::optional<Color> color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ok = std::move(color);
}

void CommonDesignProperties::SetStatusTryColor(std::optional<Color> color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_try = std::move(color);
}

void CommonDesignProperties::SetStatusFailedColor(std::optional<Color> color)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = std::move(color);
}

}  // namespace klgui
