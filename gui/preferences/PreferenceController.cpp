#include "gui/preferences/PreferenceController.h"

#include "platform/application/windows/WindowPrinter.h"

void PreferenceController::RegisterClass(const std::string& viewControllerClass)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_classes.push_back(viewControllerClass);
}

std::vector<std::string> PreferenceController::GetRegisteredClasses() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_classes;
}

void PreferenceController::Show()
{
    std::string panes;
    for (const std::string& name : GetRegisteredClasses())
    {
        panes += (panes.empty() ? "" : ", ") + name;
    }
    klplatform::PrintWindowState("Preferences", {{"Panes", panes}});
}

void PreferenceController::ShowWithTab(const std::string& tab)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_selectedTab = tab;
    }
    Show();
}

std::string PreferenceController::GetSelectedTab() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selectedTab;
}
