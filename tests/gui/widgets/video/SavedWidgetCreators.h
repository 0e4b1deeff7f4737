#pragma once

#include <memory>
#include <set>

#include "gui/widgets/WidgetManagerStandIn.h"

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
    klgui::CWidgetManagerStandIn& Manager() { return *m_manager; }

private:
    const std::shared_ptr<klgui::CWidgetManagerStandIn> m_manager =
        klgui::CWidgetManagerStandIn::GetInstance();
    const klgui::CWidgetManagerStandIn::ClientWidgetCreator m_client;
    const std::set<int> m_types;
    const klgui::CWidgetManagerStandIn::PanelWidgetCreator m_panel;
};

}  // namespace kltest
