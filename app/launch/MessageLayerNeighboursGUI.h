#pragma once

namespace klgui
{

// Installs what the server message layer reaches above the shell: the
// interface's message boxes and their handler, the contact-list send path,
// the in-app message handler; the start-up calls it before
// CMessageLayer::Init.
void InstallMessageLayerNeighbours();

}  // namespace klgui
