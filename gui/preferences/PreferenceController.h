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

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_classes;
};
