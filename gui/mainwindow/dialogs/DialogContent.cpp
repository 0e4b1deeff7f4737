#include "gui/mainwindow/dialogs/DialogContent.h"

#include <algorithm>

#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

std::shared_ptr<klplatform::StackView> AddDialogStack(klplatform::HeadlessWindow& window,
                                                      double spacing, double margin)
{
    const auto content = window.GetContentView();
    const klplatform::WindowFrame size = content->GetFrame();
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, spacing);
    stack->SetFrame({margin, margin, std::max(0.0, size.width - 2 * margin),
                     std::max(0.0, size.height - 2 * margin)});
    stack->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    content->AddSubview(stack);
    return stack;
}

}  // namespace klgui
