#pragma once

#include <mutex>
#include <optional>

#include "gui/mainwindow/colors/KLColor.h"

namespace klgui
{

// The colours in which the interface shows a connection status: ready,
// trying, failed. Customised modules derive their properties from it. Any
// thread.
class CommonDesignProperties
{
public:
    // The framework's named status colours.
    CommonDesignProperties();
    virtual ~CommonDesignProperties() = default;

    std::optional<Color> StatusOKColor() const;
    std::optional<Color> StatusTryColor() const;
    std::optional<Color> StatusFailedColor() const;
    void SetStatusOKColor(std::optional<Color> color);
    void SetStatusTryColor(std::optional<Color> color);
    void SetStatusFailedColor(std::optional<Color> color);

private:
    mutable std::mutex m_mutex;
    std::optional<Color> m_ok;
    std::optional<Color> m_try;
    std::optional<Color> m_failed;
};

}  // namespace klgui
