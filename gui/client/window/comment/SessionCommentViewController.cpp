#include "gui/client/window/comment/SessionCommentViewController.h"

#include <utility>

#include "core/text/TextConversion.h"
#include "gui/client/window/comment/ConsoleUrl.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

SessionCommentViewController::SessionCommentViewController(const std::wstring& clientGUID)
    : KLWindowController(kWindowTitle), m_targetURL(ConsoleUrlWithClientGUID(clientGUID))
{
    const auto& window = GetWindow();
    window->SetTransient(true);
    auto frame = window->GetFrame();
    frame.width = kWidth;
    frame.height = kHeight;
    window->SetFrame(frame);

    // The hooks belong to the controller and run only through it.
    willLoadCallback = [this](const std::wstring& address)
    {
        if (address == kCloseAddress)
        {
            Close();
            return false;
        }
        return true;
    };
    didLoadCallback = [this] { m_selectedTab = kBrowserTab; };
    windowDidCloseCallback = [this] { Close(); };
    // The page's address above the page; typing into it loads another page.
    const auto stack = AddDialogStack(*window, 6, 8);
    m_addressField = std::make_shared<klplatform::EditableFieldView>(kAddressField);
    m_addressField->SetPlaceholder("Address");
    stack->AddArranged(m_addressField, klplatform::ViewAlignment::Fill);
}

void SessionCommentViewController::ShowPopover()
{
    // The window may outlive the controller: its field holds it weakly.
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    m_addressField->SetEditHandler(
        [weak](const std::string& address)
        {
            if (const auto self = weak.lock())
            {
                static_cast<SessionCommentViewController&>(*self).LoadAddress(
                    klhelper::Utf8ToWString(address));
            }
        });
    ShowWindow();
    if (m_targetURL)
    {
        LoadAddress(*m_targetURL);
    }
}

void SessionCommentViewController::LoadAddress(const std::wstring& address)
{
    if (willLoadCallback && !willLoadCallback(address))
    {
        // Not loaded: the field shows the page that is still there.
        m_addressField->SetText(klhelper::WStringToUtf8(m_loadedAddress));
        return;
    }
    m_loadedAddress = address;
    m_addressField->SetText(klhelper::WStringToUtf8(address));
    if (didLoadCallback)
    {
        didLoadCallback();
    }
}

void SessionCommentViewController::HostingWindowDidClose()
{
    if (windowDidCloseCallback)
    {
        windowDidCloseCallback();
    }
}

std::shared_ptr<SessionCommentViewController> ShowSessionComment(const std::wstring& clientGUID)
{
    auto controller = std::make_shared<SessionCommentViewController>(clientGUID);
    controller->ShowPopover();
    return controller;
}

}  // namespace klgui
