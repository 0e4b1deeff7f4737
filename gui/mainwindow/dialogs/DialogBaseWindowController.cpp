#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"

#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

int DialogBaseWindowController::RunModal()
{
    klplatform::MainLoop* loop = MessageBoxEnvironment::Get().loop;
    const auto keepAlive = shared_from_this();
    m_modalCode.reset();
    m_modalRunning = true;
    ShowWindow();
    if (!loop || !loop->RunUntil([this] { return m_modalCode.has_value(); }))
    {
        klhelper::Log(L"DialogBaseWindowController: the modal run ended without an answer",
                      klhelper::LogLevelWarning);
        m_modalRunning = false;
        Close();
        return m_modalCode.value_or(kCodeCancel);
    }
    return *m_modalCode;
}

void DialogBaseWindowController::BeginSheet(std::int64_t parentWindow,
                                            std::function<void(int)> didEnd)
{
    m_sheetDidEnd = didEnd ? std::move(didEnd) : [](int) {};
    GetWindow()->SetSheetParent(parentWindow);
    ShowWindow();
}

void DialogBaseWindowController::CloseDialog(int code)
{
    if (m_modalRunning)
    {
        m_modalRunning = false;
        m_modalCode = code;
        // The window closes after the modal run has returned.
        PostToMainThread(
            [self = std::static_pointer_cast<DialogBaseWindowController>(shared_from_this())]
            {
                if (!self->m_modalRunning)
                {
                    self->Close();
                }
            });
        return;
    }
    if (m_sheetDidEnd)
    {
        const auto didEnd = std::move(m_sheetDidEnd);
        m_sheetDidEnd = nullptr;
        const auto keepAlive = shared_from_this();
        didEnd(code);
        GetWindow()->SetSheetParent(0);
        Close();
        return;
    }
    Close();
}

}  // namespace klgui
