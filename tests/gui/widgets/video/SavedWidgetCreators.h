#pragma once

#include <memory>
#include <set>

#include "gui/widgets/CWidgetManager.h"

namespace kltest
{

// Puts the manager's creators back as they were.
class SavedWidgetCreators
{
public:
    SavedWidgetCreators()
        : m_client(m_manager->GetClientWidgetCreator()),
          m_types(m_manager->GetClientWidgetTypes()),
          m_panel(m_manager->GetPanelWidgetCreator())
    {
    }
    ~SavedWidgetCreators()
    {
        m_manager->SetClientWidgetCreator(m_client, m_types);
        m_manager->SetPanelWidgetCreator(m_panel);
    }
    klgui::CWidgetManager& Manager() { return *m_manager; }

private:
    const std::shared_ptr<klgui::CWidgetManager> m_manager = klgui::CWidgetManager::GetInstance();
    const klgui::CWidgetManager::ClientWidgetCreator m_client;
    const std::set<int> m_types;
    const klgui::CWidgetManager::PanelWidgetCreator m_panel;
};

}  // namespace kltest
