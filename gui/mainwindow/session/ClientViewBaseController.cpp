#include "gui/mainwindow/session/ClientViewBaseController.h"

#include <utility>

namespace klgui
{

ClientViewBaseController::ClientViewBaseController(std::weak_ptr<ClientViewSource> mediator,
                                                   std::string nibName)
    : m_mediator(std::move(mediator)), m_nibName(std::move(nibName))
{
}

void ClientViewBaseController::AwakeFromNib()
{
    const auto mediator = m_mediator.lock();
    const auto clientView = mediator ? mediator->GetClientView() : nullptr;
    if (!clientView || !m_scrollView)
    {
        return;
    }
    clientView->SetFrame(m_scrollView->GetFrame());
    m_scrollView->SetDocumentView(clientView);
    m_scrollView->SetAutohidesScrollers(true);
    m_scrollView->SetHasHorizontalScroller(true);
    m_scrollView->SetHasVerticalScroller(true);
    m_scrollView->SetUsesLegacyScrollers(true);
}

}  // namespace klgui
