#pragma once

#include <functional>
#include <memory>

namespace klshared
{
class IMessageBox;
}

namespace klgui
{

// The message boxes the incoming sessions show themselves: the
// interface's boxes, unless a factory was installed (tests install boxes
// that note what they are told). Any thread.
using ServerMessageBoxFactory = std::function<std::shared_ptr<klshared::IMessageBox>()>;
std::shared_ptr<klshared::IMessageBox> CreateServerMessageBox();
// Empty restores the interface's boxes.
void SetServerMessageBoxFactory(ServerMessageBoxFactory factory);

}  // namespace klgui
