#include "app/launch/ProcessObjects.h"

#include <mutex>

#include "app/mainwindow/CMessageLayer.h"
#include "gui/contacts/CBListRoot.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/server/CServerGUI.h"

namespace klgui
{
namespace
{

// One slot of a process-wide object.
template <typename T>
class Slot
{
public:
    std::shared_ptr<T> Get()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_object;
    }
    void Set(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_object.swap(object);
        // The previous object is released after the lock, by `object`.
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<T> m_object;
};

Slot<CBListRoot> g_contactListRoot;
Slot<CKLMessageBoxHandlerGUI> g_messageBoxHandler;
Slot<CServerGUI> g_serverGUI;
Slot<CMessageLayer> g_messageLayer;

}  // namespace

std::shared_ptr<CBListRoot> GetContactListRoot()
{
    return g_contactListRoot.Get();
}

void SetContactListRoot(std::shared_ptr<CBListRoot> root)
{
    g_contactListRoot.Set(std::move(root));
}

std::shared_ptr<CKLMessageBoxHandlerGUI> GetMessageBoxHandler()
{
    return g_messageBoxHandler.Get();
}

void SetMessageBoxHandler(std::shared_ptr<CKLMessageBoxHandlerGUI> handler)
{
    g_messageBoxHandler.Set(std::move(handler));
}

std::shared_ptr<CServerGUI> GetServerGUI()
{
    return g_serverGUI.Get();
}

void SetServerGUI(std::shared_ptr<CServerGUI> server)
{
    g_serverGUI.Set(std::move(server));
}

std::shared_ptr<CMessageLayer> GetMessageLayer()
{
    return g_messageLayer.Get();
}

void SetMessageLayer(std::shared_ptr<CMessageLayer> layer)
{
    g_messageLayer.Set(std::move(layer));
}

}  // namespace klgui
