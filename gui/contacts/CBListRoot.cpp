#include "gui/contacts/CBListRoot.h"

namespace klgui
{

std::shared_ptr<CBListRoot> CBListRoot::Create()
{
    auto root = std::make_shared<CBListRoot>();
    root->m_commandHandler = std::make_shared<IpcBuddyCommandHandler>();
    return root;
}

}  // namespace klgui
