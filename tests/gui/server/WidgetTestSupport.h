#pragma once

// The widget side of the incoming tests: widgets made through the widget
// manager's panel creator note how they were asked for and what they were
// told; boxes note their texts and buttons; a capture that only counts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/WidgetManagerStandIn.h"
#include "gui/widgets/control/CControlMac.h"
#include "gui/widgets/control/IControl.h"
#include "session/endpoint/CServerClientBase.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/support/InertMessageBox.h"

namespace kltest
{

// A widget of one session (or several, `sessions` more than one).
class PanelWidget : public CountingWidget
{
public:
    PanelWidget(int type, const std::shared_ptr<klshared::CServerClientBase>& session,
                std::uint32_t sessionID, const klgui::WidgetOptions& made)
        : CountingWidget(type, sessionID), options(made), m_session(session)
    {
    }
    void SetPlacement(int value) override { placements.push_back(value); }
    void BringViewForward() override { ++forwards; }
    bool HasOneSession() const override { return sessions == 1; }
    std::shared_ptr<klshared::CServerClientBase> GetSession() const override
    {
        return m_session.lock();
    }
    void BeginViewChange(int value) override { viewChanges.push_back(value); }
    void EndViewChange(int value) override { viewChanges.push_back(-value); }
    void AttachToControl(const std::shared_ptr<klgui::IControl>& control, bool expanded,
                         std::uint32_t session, std::uint32_t previous) override
    {
        attached.push_back({control.get(), expanded, session, previous});
    }

    struct Attachment
    {
        klgui::IControl* control;
        bool expanded;
        std::uint32_t session;
        std::uint32_t previous;
    };

    klgui::WidgetOptions options;
    int sessions = 1;
    std::vector<int> placements;
    int forwards = 0;
    std::vector<int> viewChanges;
    std::vector<Attachment> attached;

private:
    std::weak_ptr<klshared::CServerClientBase> m_session;
};

// Installs the panel creator; keeps every widget it made alive.
class PanelWidgetFactory
{
public:
    PanelWidgetFactory()
    {
        klgui::CWidgetManagerStandIn::GetInstance()->SetPanelWidgetCreator(
            [this](const klgui::CWidgetManagerStandIn::PanelWidgetRequest& request)
            {
                auto widget = std::make_shared<PanelWidget>(request.type, request.session,
                                                            request.sessionID, request.options);
                controls.push_back(request.control.get());
                made.push_back(widget);
                return widget;
            });
    }
    ~PanelWidgetFactory()
    {
        klgui::CWidgetManagerStandIn::GetInstance()->SetPanelWidgetCreator(nullptr);
    }
    PanelWidgetFactory(const PanelWidgetFactory&) = delete;
    PanelWidgetFactory& operator=(const PanelWidgetFactory&) = delete;

    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const auto& widget : made)
        {
            types.push_back(widget->GetWidgetType());
        }
        return types;
    }
    std::shared_ptr<PanelWidget> Last() const { return made.empty() ? nullptr : made.back(); }

    std::vector<std::shared_ptr<PanelWidget>> made;
    std::vector<klgui::IControl*> controls;
};

// A panel of the other side (the outgoing session's).
class ListControl : public klgui::CControlMac
{
public:
    std::wstring GetName() const override { return L"Outgoing panel"; }
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override { return nullptr; }
    bool HasSession(std::uint32_t) const override { return false; }
    void CloseSessions(bool) override {}
    std::shared_ptr<klgui::IKLWidget> GetOrCreateWidget(int, bool, bool, bool) override
    {
        return nullptr;
    }
    std::vector<std::shared_ptr<klgui::IManagedWidget>> GetWidgets(int) const override
    {
        return {};
    }
    void SetConnectionMode(std::uint32_t mode) override { StoreConnectionMode(mode); }
    void OnInstanceRequested() override {}
    std::vector<klgui::ControlMenuItem> GetMenuItems() const override { return {}; }
};

// Whether the panel's button bar shows the button of the widget type.
inline bool ShowsButtonOf(const klgui::CControlMac& panel, int widgetType)
{
    const std::vector<int> bar = panel.GetButtonBar();
    const int kind = panel.GetButtonKind(widgetType);
    return kind != 0 && std::find(bar.begin(), bar.end(), kind) != bar.end();
}

// A box that notes its texts, buttons and how it was shown.
class NotingBox : public InertMessageBox
{
public:
    void SetTitleID(const std::wstring& id) override { title = id; }
    void SetMessageID(const std::wstring& id) override { message = id; }
    void SetButton1ID(const std::wstring& id, ButtonCallback) override { buttons[0] = id; }
    void SetButton2ID(const std::wstring& id, ButtonCallback callback) override
    {
        buttons[1] = id;
        second = std::move(callback);
    }
    void Show() override { ++shown; }
    MessageBoxButton ShowModal() override
    {
        ++modal;
        return 0;
    }

    std::wstring title;
    std::wstring message;
    std::map<int, std::wstring> buttons;
    ButtonCallback second;
    int shown = 0;
    int modal = 0;
};

}  // namespace kltest
