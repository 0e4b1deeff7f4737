#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"

// The widget manager's registry of widgets and its creation marks, which
// CWidgetManager.cpp keeps behind its pimpl.
namespace klgui
{

struct CWidgetManager::Impl
{
    // Readers share it; RemoveSessionFromWidgets unlinks sessions beside
    // readers (one remover at a time, under removeLock) and takes it alone
    // only to erase the widgets left empty.
    std::shared_mutex widgetsLock;
    std::mutex removeLock;
    std::vector<std::shared_ptr<IKLWidget>> widgets;

    std::mutex pendingLock;
    std::vector<WidgetType> pendingTypes;
    // The thread that holds a type's creation mutex: a nested request of
    // that type on the same thread would wait for itself.
    std::map<WidgetType, std::thread::id> creatingThreads;

    std::mutex typeLocksLock;
    std::map<WidgetType, std::shared_ptr<std::mutex>> typeLocks;

    std::vector<std::shared_ptr<IKLWidget>> CopyWidgets()
    {
        std::shared_lock<std::shared_mutex> lock(widgetsLock);
        return widgets;
    }

    void Append(const std::shared_ptr<IKLWidget>& widget)
    {
        std::unique_lock<std::shared_mutex> lock(widgetsLock);
        widgets.push_back(widget);
    }

    std::shared_ptr<std::mutex> TypeLock(WidgetType type)
    {
        std::lock_guard<std::mutex> lock(typeLocksLock);
        auto& typeLock = typeLocks[type];
        if (!typeLock)
        {
            typeLock = std::make_shared<std::mutex>();
        }
        return typeLock;
    }

    // An incoming widget of the type that serves every session or already
    // this one.
    std::shared_ptr<IKLWidget> FindIncomingWidget(
        WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session)
    {
        std::shared_lock<std::shared_mutex> lock(widgetsLock);
        for (const auto& each : widgets)
        {
            if (each->GetSessionKind() == kSessionKindIncoming && each->GetType() == type &&
                (!each->IsSessionBound() || (session && each->IsSessionAttached(session))))
            {
                return each;
            }
        }
        return nullptr;
    }

    std::shared_ptr<IKLWidget> FindVideoWidgetOf(
        const std::shared_ptr<CServerClientBaseGUI>& session)
    {
        std::shared_lock<std::shared_mutex> lock(widgetsLock);
        for (const auto& widget : widgets)
        {
            if (widget->GetType() == kWidgetTypeVideo && widget->HasSessions() &&
                widget->GetSession() == session)
            {
                return widget;
            }
        }
        return nullptr;
    }
};

}  // namespace klgui
