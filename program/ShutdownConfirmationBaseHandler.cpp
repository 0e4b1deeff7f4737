#include "program/ShutdownConfirmationBaseHandler.h"

#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

bool ShutdownConfirmationBaseHandler::ShowConfirmationMessageBox(const std::wstring& titleId,
                                                                 const std::wstring& messageId,
                                                                 int defaultButtonTitleType,
                                                                 int alternateButtonTitleType)
{
    const auto box = klgui::CMessageBoxImpl::FromIds(
        titleId, messageId, defaultButtonTitleType, alternateButtonTitleType,
        klshared::IMessageBox::MBBtnCancel, klshared::IMessageBox::MBBtnNone, 0, 0);
    return box->ShowModal() == 0;
}
