#include "gui/mainwindow/AboutController.h"

#include "app/environment/AboutInformation.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

constexpr klplatform::WindowFrame kAboutFrame = {0, 0, 340, 300};
constexpr double kIconSize = 64;

std::shared_ptr<klplatform::TextView> AddCentredText(klplatform::StackView& stack, std::string name,
                                                     std::string text, klplatform::TextStyle style)
{
    auto view = std::make_shared<klplatform::TextView>(std::move(name), std::move(text), style);
    view->SetAlignment(klplatform::ViewAlignment::Centre);
    view->SetSelectable(true);
    stack.AddArranged(view, klplatform::ViewAlignment::Fill);
    return view;
}

}  // namespace

AboutController::AboutController() : KLWindowController("About Kolmarinth")
{
    // The icon, the name and the copyright are decoration and print
    // nothing; the version, date and IDs print as the window's values.
    const auto& window = GetWindow();
    window->SetFrame(kAboutFrame);
    const auto stack = AddDialogStack(*window, 6);
    stack->AddArranged(
        std::make_shared<klplatform::ImageView>("", kApplicationIcon, kIconSize, kIconSize),
        klplatform::ViewAlignment::Centre);
    AddCentredText(*stack, "", "Kolmarinth", klplatform::TextStyle::Title);
    m_versionView = AddCentredText(*stack, "Version", "", klplatform::TextStyle::Body);
    m_dateView = AddCentredText(*stack, "Date", "", klplatform::TextStyle::Caption);
    m_idView = AddCentredText(*stack, "ID", "", klplatform::TextStyle::Body);
    m_serverIDView = AddCentredText(*stack, "Server ID", "", klplatform::TextStyle::Body);
    AddCentredText(*stack, "", kCopyright, klplatform::TextStyle::Caption);
}

void AboutController::AwakeFromNib()
{
    const AboutInformation information = GetAboutInformation();
    m_version = information.versionText;
    m_date = information.dateText;
    m_serverID = information.serverIdText;
    const bool terminalServer = klhelper::IsTerminalServerMode();
    m_hideUserID = !terminalServer;
    m_hideServerID = !terminalServer;
    m_kolmarinthID = information.ownIdText;
    m_hideUserID = terminalServer && information.allowUserIdInTerminalServerMode;

    m_versionView->SetText(klhelper::WStringToUtf8(m_version));
    m_dateView->SetText(klhelper::WStringToUtf8(m_date));
    m_idView->SetText(klhelper::WStringToUtf8(m_kolmarinthID));
    m_idView->SetHidden(m_hideUserID);
    m_serverIDView->SetText(klhelper::WStringToUtf8(m_serverID));
    m_serverIDView->SetHidden(m_hideServerID);
}

void AboutController::ShowAboutWindow()
{
    AwakeFromNib();
    ShowWindow();
}

void AboutController::WindowWillClose()
{
    SetInstance(nullptr);
}

}  // namespace klgui
