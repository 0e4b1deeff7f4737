#include "gui/mainwindow/MainWindowControllerBase.h"

#include "core/logging/Logging.h"
#include "platform/application/WindowPrinter.h"

namespace klgui
{

void MainWindowControllerBase::ShowWindow()
{
    m_visible = true;
    m_miniaturized = false;
    klhelper::Log(L"MainWindowControllerBase::ShowWindow()", klhelper::LogLevelInfo);
    klplatform::PrintWindowState(m_title, {});
}

void MainWindowControllerBase::Deminiaturize()
{
    m_miniaturized = false;
    ShowWindow();
}

}  // namespace klgui
