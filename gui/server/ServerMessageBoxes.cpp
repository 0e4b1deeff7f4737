/*
 * Makes message boxes through a replaceable factory and falls back to CMessageBoxImpl. The factory
 * is copied under the mutex and called after its release, so it may call either function here
 * without deadlock.
 */
#include "gui/server/ServerMessageBoxes.h"

#include <mutex>
#include <utility>

#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace
{

std::mutex g_boxFactoryMutex;
ServerMessageBoxFactory g_boxFactory;

}  // namespace

std::shared_ptr<klshared::IMessageBox> CreateServerMessageBox()
{
    ServerMessageBoxFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_boxFactoryMutex);
        factory = g_boxFactory;
    }
    if (factory)
    {
        return factory();
    }
    return std::make_shared<CMessageBoxImpl>();
}

void SetServerMessageBoxFactory(ServerMessageBoxFactory factory)
{
    std::lock_guard<std::mutex> lock(g_boxFactoryMutex);
    g_boxFactory = std::move(factory);
}

}  // namespace klgui
