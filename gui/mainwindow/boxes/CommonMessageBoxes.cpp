/*
 * Builds the interface's common boxes from CMessageBoxImpl. The two notices share ShowNotice,
 * which shows them without waiting for an answer and registers them with the handler; the question
 * runs modally and needs no handler.
 */
#include "gui/mainwindow/boxes/CommonMessageBoxes.h"

#include <memory>

#include "app/text/TranslateStringID.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

void ShowNotice(klshared::CKLMessageBoxHandler& handler,
                const std::shared_ptr<CMessageBoxImpl>& box)
{
    // Destroying a CMessageBoxImpl closes its window, so the notice stays up only while something
    // other than the caller's local pointer owns the box. If Show throws, the box is not
    // registered.
    box->SetButton1(TranslateStringID(L"IDS_OK"), nullptr);
    box->Show();
    handler.AddMessageBox(box);
}

}  // namespace

void ShowOkMessageBox(klshared::CKLMessageBoxHandler& handler, const std::wstring& message,
                      const std::wstring& title, int soundType, int iconKind)
{
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetMessage(message);
    box->SetTitle(title);
    box->SetSound(soundType);
    box->SetIcon(iconKind);
    ShowNotice(handler, box);
}

bool ShowQuestionMessageBox(const std::wstring& message, const std::wstring& title, int buttonType1,
                            int buttonType2)
{
    // The 0 seconds mean no count-down, so the final 1, the timer button, has no effect.
    const auto box =
        std::make_shared<CMessageBoxImpl>(title, message, buttonType1, buttonType2, 0, 0, 0, 1);
    // The first button has index 0. The second gives 1 and a box that was not answered gives -1,
    // and both count as no.
    return box->ShowModal() == 0;
}

void ShowFeatureNotSupportedMessageBox(klshared::CKLMessageBoxHandler& handler,
                                       const klhelper::BCommand& command)
{
    // Any kind other than kStandardText shows the text that came with the command.
    const std::wstring message =
        command.GetParamUInt(klhelper::featurenotsupported::kParamTextKind).second ==
                klhelper::featurenotsupported::kStandardText
            ? TranslateStringID(L"IDS_FEATURE_NOT_SUPPORTED_BY_PARTNER")
            : command.GetParamString(klhelper::featurenotsupported::kParamText).second;
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(TranslateStringID(L"IDS_FEATURE_NOT_SUPPORTED_CAPTION"));
    box->SetMessage(message);
    ShowNotice(handler, box);
}

}  // namespace klgui
