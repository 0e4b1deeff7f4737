#pragma once

// The widget side of the incoming tests: widgets made through the widget
// manager record what they were asked; boxes note their texts and buttons.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/control/CControlMac.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/endpoint/CServerClientBase.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/support/InertMessageBox.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{

// Widgets made through the widget manager are recording widgets; a test
// also makes its own through the manager for a session.
class ManagedWidgets
{
public:
    // A widget of the type serving the session, in `control` (none: no
    // panel), made as a widget of its own (not reused).
    std::shared_ptr<RecordingWidget> Make(
        klgui::WidgetType type, const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
        const std::shared_ptr<klgui::IControl>& control = nullptr)
    {
        const auto widget = klgui::CWidgetManager::GetInstance()->CreateWidget(
            type, control, session, false, false, false, false, -1, false);
        return std::dynamic_pointer_cast<RecordingWidget>(widget);
    }

    // The types of the widgets made so far, in order (of those still alive).
    std::vector<klgui::WidgetType> Types() const
    {
        std::vector<klgui::WidgetType> types;
        for (std::size_t index = 0; index < factory.MadeCount(); ++index)
        {
            if (const auto widget = factory.Made(index))
            {
                types.push_back(widget->GetType());
            }
        }
        return types;
    }
    std::size_t Count() const { return factory.MadeCount(); }
    std::shared_ptr<RecordingWidget> Made(std::size_t index) const { return factory.Made(index); }
    std::shared_ptr<RecordingWidget> Last() const { return factory.Last(); }

    RecordingWidgetFactory factory;
};

// The session IDs a widget serves, in attach order (of the live sessions).
inline std::vector<std::uint32_t> SessionIDsOf(const klgui::IKLWidget& widget)
{
    std::vector<std::uint32_t> ids;
    for (const auto& session : widget.GetLiveSessions())
    {
        ids.push_back(session->GetSessionID());
    }
    return ids;
}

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
