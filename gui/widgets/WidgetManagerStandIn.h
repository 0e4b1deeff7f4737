#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "core/logging/Logging.h"
#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CServerClientBase;
}

namespace klgui
{

class IControl;

// The six creation options of a widget made inside a control panel, in the
// order the widget framework takes them (the second is the expand option,
// the fifth -1 or 1 the placement, the last the flash option).
using WidgetOptions = std::array<int, 6>;

// A widget as the manager knows it: its type (128 whiteboard), the session
// it belongs to, and its command entry.
class IManagedWidget
{
public:
    virtual ~IManagedWidget() = default;
    // How the manager was asked to make the widget: the four creation
    // flags, in their order; the widget applies them to its view.
    virtual void SetCreationFlags(const std::array<bool, 4>& /*flags*/) {}
    virtual int GetWidgetType() const = 0;
    virtual std::uint32_t GetWidgetSessionID() const = 0;
    virtual void HandleWidgetCommand(const klhelper::BCommand& command) = 0;
    // Places a new widget in the panel (24: beside the session's others).
    virtual void SetPlacement(int /*placement*/) {}
    // Shows the widget's view in front of the others.
    virtual void BringViewForward() {}
    // The session no longer belongs to the widget.
    virtual void RemoveSession(std::uint32_t /*sessionID*/) {}
    // The widget's view is told a value (-1: refresh).
    virtual void NotifyView(int /*value*/) {}
    // Something about a session changed (its partner information arrived).
    virtual void SessionChanged(std::uint32_t /*sessionID*/) {}
    // The panel that shows the widget closes its sessions.
    virtual void OnConnectionsClosing(bool /*closing*/) {}
    // Whether the widget serves the session: its own one unless it serves
    // several.
    virtual bool HasKLSessionID(std::uint32_t sessionID) const
    {
        return sessionID == GetWidgetSessionID();
    }
    // The widget serves the session from now on; true when it did not yet.
    // A widget of one session serves no other.
    virtual bool AddKLSessionID(std::uint32_t /*sessionID*/) { return false; }
    // A session newly served by the widget (`context` the caller's, 0 none).
    virtual void SessionAdded(const std::shared_ptr<klshared::CServerClientBase>& /*session*/,
                              int /*context*/)
    {
    }
    // Whether the widget serves exactly one session, and that session while
    // it lives (empty when it is gone or the widget serves several).
    virtual bool HasOneSession() const { return true; }
    virtual std::shared_ptr<klshared::CServerClientBase> GetSession() const { return nullptr; }
    // How a widget made inside a control panel was asked for.
    virtual void SetCreationOptions(const WidgetOptions& /*options*/) {}
    // The widget's view around a move to another panel: told to begin
    // before, to end after (1).
    virtual void BeginViewChange(int /*value*/) {}
    virtual void EndViewChange(int /*value*/) {}
    // The widget's view now lives in `control` for `session`, expanded or
    // not; `previous` is the session it served before (0 none).
    virtual void AttachToControl(const std::shared_ptr<IControl>& /*control*/, bool /*expanded*/,
                                 std::uint32_t /*session*/, std::uint32_t /*previous*/)
    {
    }
};

// The process-wide widget manager: the widgets that are open, held weakly.
// Any thread.
class CWidgetManagerStandIn : public klhelper::ProcessWideInstance<CWidgetManagerStandIn>
{
public:
    static constexpr int kChatWidget = 1;
    static constexpr int kAudioConferenceWidget = 2;
    static constexpr int kWhiteboardWidget = 128;
    // Makes the client widget of a type for a session; empty when it cannot.
    using ClientWidgetCreator =
        std::function<std::shared_ptr<IManagedWidget>(int type, std::uint32_t sessionID)>;
    static constexpr int kSessionListWidget = 256;
    static constexpr int kVideoWidget = 8;
    static constexpr int kBackMonitorWidget = 64;
    static constexpr int kFileShareWidget = 1024;
    // Any type, where an operation takes one.
    static constexpr int kAllWidgets = -1;
    // What a widget made inside a control panel is made for.
    struct PanelWidgetRequest
    {
        int type = 0;
        std::shared_ptr<IControl> control;
        std::shared_ptr<klshared::CServerClientBase> session;
        std::uint32_t sessionID = 0;
        WidgetOptions options{};
    };
    // Makes the widget of a request; empty when it cannot.
    using PanelWidgetCreator =
        std::function<std::shared_ptr<IManagedWidget>(const PanelWidgetRequest& request)>;

    void AddWidget(const std::shared_ptr<IManagedWidget>& widget)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widgets.push_back(widget);
    }

    // A client widget made for the session and given its four creation
    // flags; empty, with a warning, when no widget of the type can be made.
    std::shared_ptr<IManagedWidget> CreateClientWidget(int type, std::uint32_t sessionID,
                                                       const std::array<bool, 4>& flags)
    {
        std::shared_ptr<IManagedWidget> widget = CreateClientWidget(type, sessionID);
        if (!widget)
        {
            klhelper::Log(
                klhelper::LogFormat(L"CWidgetManagerStandIn: no widget of type %1% could be "
                                    L"made for session %2%") %
                    type % sessionID,
                klhelper::LogLevelWarning);
            return nullptr;
        }
        widget->SetCreationFlags(flags);
        return widget;
    }

    // The live widgets of a type, in the order they were added.
    std::vector<std::shared_ptr<IManagedWidget>> GetWidgetsOfType(int type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widgets.erase(std::remove_if(m_widgets.begin(), m_widgets.end(),
                                       [](const std::weak_ptr<IManagedWidget>& each)
                                       { return each.expired(); }),
                        m_widgets.end());
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (const auto& each : m_widgets)
        {
            if (auto widget = each.lock(); widget && widget->GetWidgetType() == type)
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }

    // The first live widget of the type that belongs to the session.
    std::shared_ptr<IManagedWidget> GetWidget(int type, std::uint32_t sessionID)
    {
        for (auto& widget : GetWidgetsOfType(type))
        {
            if (widget->GetWidgetSessionID() == sessionID)
            {
                return std::move(widget);
            }
        }
        return nullptr;
    }
    // The widget framework installs how client widgets are made, and of
    // which types (empty: of every type).
    void SetClientWidgetCreator(ClientWidgetCreator creator, std::set<int> types = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_creator = std::move(creator);
        m_creatorTypes = m_creator ? std::move(types) : std::set<int>();
    }
    ClientWidgetCreator GetClientWidgetCreator() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_creator;
    }
    std::set<int> GetClientWidgetTypes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_creatorTypes;
    }
    // Whether client widgets can be made at all: false until the widget
    // framework installed its creator, so that the elements that open them
    // show why they cannot (MissingWidgetReason).
    bool CanCreateClientWidgets() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<bool>(m_creator);
    }
    // Whether a client widget of the type can be made.
    bool CanCreateClientWidget(int type) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_creator && (m_creatorTypes.empty() || m_creatorTypes.count(type) != 0);
    }
    // Creates and keeps a client widget; empty without a creator or when
    // the creator makes none.
    std::shared_ptr<IManagedWidget> CreateClientWidget(int type, std::uint32_t sessionID)
    {
        ClientWidgetCreator creator;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            creator = m_creator;
        }
        std::shared_ptr<IManagedWidget> widget = creator ? creator(type, sessionID) : nullptr;
        if (widget)
        {
            AddWidget(widget);
        }
        return widget;
    }
    // Detaches the session from every widget of every type.
    void RemoveSessionFromWidgets(std::uint32_t sessionID)
    {
        for (const auto& widget : GetAllWidgets())
        {
            widget->RemoveSession(sessionID);
        }
    }
    void NotifyWidgetViewsOfType(int type, int value)
    {
        for (const auto& widget : GetWidgetsOfType(type))
        {
            widget->NotifyView(value);
        }
    }
    // The live widgets that serve the session.
    std::vector<std::shared_ptr<IManagedWidget>> GetWidgetsOfSession(std::uint32_t sessionID)
    {
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (auto& widget : GetAllWidgets())
        {
            if (widget->HasKLSessionID(sessionID))
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }
    void NotifySessionChanged(std::uint32_t sessionID)
    {
        for (const auto& widget : GetAllWidgets())
        {
            widget->SessionChanged(sessionID);
        }
    }

    // The widget framework installs how widgets inside control panels are
    // made (on the main thread, the caller waiting for it).
    void SetPanelWidgetCreator(PanelWidgetCreator creator)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_panelCreator = std::move(creator);
    }
    PanelWidgetCreator GetPanelWidgetCreator() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_panelCreator;
    }
    // The session's widget of the type inside the panel: the one it has,
    // else a new one made with the options. Empty, with a warning, when no
    // widget of the type can be made.
    std::shared_ptr<IManagedWidget> CreateWidget(
        int type, const std::shared_ptr<IControl>& control,
        const std::shared_ptr<klshared::CServerClientBase>& session, std::uint32_t sessionID,
        const WidgetOptions& options)
    {
        if (auto existing = GetWidget(type, sessionID))
        {
            return existing;
        }
        PanelWidgetCreator creator;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            creator = m_panelCreator;
        }
        PanelWidgetRequest request;
        request.type = type;
        request.control = control;
        request.session = session;
        request.sessionID = sessionID;
        request.options = options;
        std::shared_ptr<IManagedWidget> widget = creator ? creator(request) : nullptr;
        if (!widget)
        {
            klhelper::Log(
                klhelper::LogFormat(L"CWidgetManagerStandIn: no widget of type %1% could be "
                                    L"made in the panel of session %2%") %
                    type % sessionID,
                klhelper::LogLevelWarning);
            return nullptr;
        }
        widget->SetCreationOptions(request.options);
        AddWidget(widget);
        return widget;
    }
    // Places the widget (24: beside the session's others, in front).
    void ShowWidget(const std::shared_ptr<IManagedWidget>& widget, int flags)
    {
        if (widget)
        {
            widget->SetPlacement(flags);
            widget->BringViewForward();
        }
    }
    // The first live widget of the type, of any session.
    std::shared_ptr<IManagedWidget> GetFirstWidget(int type)
    {
        auto widgets = GetWidgetsOfType(type);
        return widgets.empty() ? nullptr : std::move(widgets.front());
    }
    void AttachWidgetToControl(const std::shared_ptr<IManagedWidget>& widget,
                               const std::shared_ptr<IControl>& control, bool expanded,
                               std::uint32_t session, std::uint32_t previous)
    {
        if (widget)
        {
            widget->AttachToControl(control, expanded, session, previous);
        }
    }
    // Detaches the session from the widgets of one type (kAllWidgets: every
    // type).
    void RemoveSessionFromWidgets(int type, std::uint32_t sessionID)
    {
        for (const auto& widget : GetAllWidgets())
        {
            if (type == kAllWidgets || widget->GetWidgetType() == type)
            {
                widget->RemoveSession(sessionID);
            }
        }
    }

private:
    std::vector<std::shared_ptr<IManagedWidget>> GetAllWidgets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<IManagedWidget>> found;
        for (const auto& each : m_widgets)
        {
            if (auto widget = each.lock())
            {
                found.push_back(std::move(widget));
            }
        }
        return found;
    }

    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<IManagedWidget>> m_widgets;
    ClientWidgetCreator m_creator;
    std::set<int> m_creatorTypes;
    PanelWidgetCreator m_panelCreator;
};

}  // namespace klgui
