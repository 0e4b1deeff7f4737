#pragma once

#include <memory>

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klguibackend
{
namespace Account
{
class IAccount;
}
}  // namespace klguibackend

namespace klgui
{

// Installs what the server message layer reaches above the shell: the
// interface's message boxes, registered with `boxes` (no box is made while
// it is gone), the contact-list send path, the in-app message handler and
// the account's login state. The start-up calls it before
// CMessageLayer::Init.
void InstallMessageLayerNeighbours(std::weak_ptr<klshared::CKLMessageBoxHandler> boxes,
                                   std::weak_ptr<klguibackend::Account::IAccount> account);

}  // namespace klgui
