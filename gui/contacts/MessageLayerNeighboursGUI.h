#pragma once

#include <memory>

namespace klshared
{
class CKLMessageBoxHandler;
}

namespace klgui
{

// Installs what the server message layer reaches above the shell: the
// interface's message boxes, registered with `boxes` (no box is made while
// it is gone), the contact-list send path and the in-app message handler.
// The start-up calls it before CMessageLayer::Init.
void InstallMessageLayerNeighbours(std::weak_ptr<klshared::CKLMessageBoxHandler> boxes);

}  // namespace klgui
