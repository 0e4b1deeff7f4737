#pragma once

#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"
#include "gui/mainwindow/colors/CommonDesignProperties.h"

// The properties of a customised module, read from the program's custom
// configuration. This build carries no custom configuration id.
class CustomModuleProperties : public KLSingleton<CustomModuleProperties>,
                               public klgui::CommonDesignProperties
{
public:
    static std::shared_ptr<CustomModuleProperties> SharedProperties() { return SharedInstance(); }
    // True when the program's custom configuration id names a known configuration.
    static bool HasCustomProperties() { return !CustomConfigurationId().empty(); }
    static std::wstring CustomConfigurationId() { return L""; }
    std::optional<std::wstring> Disclaimer() const { return std::nullopt; }
    // The main window's background; none without a customised module.
    std::optional<klgui::Color> BackgroundColor() const { return std::nullopt; }
};
