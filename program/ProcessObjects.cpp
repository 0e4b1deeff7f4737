#include "program/ProcessObjects.h"

#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<CKLMessageBoxHandlerGUI> g_messageBoxHandler;

}  // namespace

std::shared_ptr<CBListRoot> GetContactListRoot()
{
    // The root's own slot, which the contact-list code below the launch reads.
    return CBListRoot::GetInstance();
}

void SetContactListRoot(std::shared_ptr<CBListRoot> root)
{
    CBListRoot::SetInstance(std::move(root));
}

std::shared_ptr<CKLMessageBoxHandlerGUI> GetMessageBoxHandler()
{
    return g_messageBoxHandler.Get();
}

void SetMessageBoxHandler(std::shared_ptr<CKLMessageBoxHandlerGUI> handler)
{
    g_messageBoxHandler.Set(std::move(handler));
}

}  // namespace klgui
