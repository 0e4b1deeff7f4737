#include "platform/application/windows/ReleaseOutsidePrinting.h"

#include "platform/application/loop/MainLoop.h"

namespace klplatform
{

void ReleaseOutsidePrinting(std::shared_ptr<const void> reference)
{
    if (!reference || !HeadlessWindow::IsPrintingOnThisThread())
    {
        return;
    }
    MainLoop::Instance().Post([reference = std::move(reference)] {});
}

}  // namespace klplatform
