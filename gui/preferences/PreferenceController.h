#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/boxes/KLSingleton.h"

// The options window: the preference panes registered by class name.
class PreferenceController : public KLSingleton<PreferenceController>
{
public:
    void RegisterClass(const std::string& viewControllerClass);
    std::vector<std::string> GetRegisteredClasses() const;
    void Show();
    // Shows the window with that tab selected.
    void ShowWithTab(const std::string& tab);
    std::string GetSelectedTab() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_classes;
    std::string m_selectedTab;
};
