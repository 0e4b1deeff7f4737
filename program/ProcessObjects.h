#pragma once

#include <memory>

namespace klgui
{

class CBListRoot;
class CKLMessageBoxHandlerGUI;

// The process-wide objects that the application object creates during the
// start-up and releases during the shutdown. Readers get counted copies, so an
// object taken out of its slot stays alive until the last holder lets go.
// Any thread.
std::shared_ptr<CBListRoot> GetContactListRoot();
void SetContactListRoot(std::shared_ptr<CBListRoot> root);

std::shared_ptr<CKLMessageBoxHandlerGUI> GetMessageBoxHandler();
void SetMessageBoxHandler(std::shared_ptr<CKLMessageBoxHandlerGUI> handler);

}  // namespace klgui
