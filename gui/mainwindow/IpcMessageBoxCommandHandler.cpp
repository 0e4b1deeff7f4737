#include "gui/mainwindow/IpcMessageBoxCommandHandler.h"

#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow/CMessageLayer.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "ipc/InterProcessBase.h"
#include "ipc/IpcLinkMessages.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using BoxRequestPtr = std::shared_ptr<const BCommand>;
using WeakEndpoint = std::weak_ptr<klinterprocessbase::InterProcessBase>;
namespace boxfields = klhelper::ipccontrol::messagebox;
namespace servermessage = klhelper::ipccontrol::servermessage;

constexpr std::uint8_t kShowBox = klinterprocessbase::Control_MessageBox;
constexpr std::uint8_t kBoxAnswer = boxfields::kAnswerType;
constexpr std::uint8_t kConsumed9 = 9;
constexpr std::uint8_t kServerMessage = servermessage::kType;
constexpr std::uint8_t kServerMessageAnswer = servermessage::kAnswerType;
constexpr std::uint8_t kConsumed69 = 69;
constexpr std::uint8_t kSessionManagerConsumed20 = 20;
constexpr int kBoxClassControl = 1;
constexpr int kBoxClassSessionManager = 2;
// The action reported when the layer has no message to show.
constexpr std::uint32_t kDefaultServerMessageAction = 1;

std::wstring RequestText(const BCommand& command, std::uint8_t number)
{
    return command.GetParamString(number).second;
}

bool RequestHasUInt(const BCommand& command, std::uint8_t number)
{
    return command.GetParamUInt(number).first != 0;
}

int RequestInt(const BCommand& command, std::uint8_t number)
{
    return static_cast<int>(command.GetParamUInt(number).second);
}

// The translation of the string ID in `idNumber` when there is one, else
// the text of `textNumber`; empty when neither is present.
std::wstring RequestTextOrTranslation(const BCommand& command, std::uint8_t idNumber,
                                      std::uint8_t textNumber)
{
    const std::wstring stringId = RequestText(command, idNumber);
    return stringId.empty() ? RequestText(command, textNumber)
                            : TranslateStringID(stringId.c_str());
}

// The box's answer to the request's answer mask, when the request carried its
// command ID and named a mask. Every close answers, -1 included, so that a
// requester waiting for the box is always released.
void AnswerBox(const WeakEndpoint& weakEndpoint, const BoxRequestPtr& request,
               klshared::IMessageBox::MessageBoxButton button)
{
    const std::uint32_t mask = request->GetParamUInt(boxfields::kAnswerMask).second;
    if (!RequestHasUInt(*request, BCommand::kParamCommandId) || mask == 0)
    {
        return;
    }
    const auto endpoint = weakEndpoint.lock();
    if (!endpoint)
    {
        klhelper::Log(L"IpcMessageBoxCommandHandler: no IPC link, the box's answer is lost",
                      klhelper::LogLevelWarning);
        return;
    }
    BCommand answer(kBoxAnswer, kBoxClassControl, request);
    answer.AddParamUInt(boxfields::kAnswerButton, static_cast<std::uint32_t>(button));
    answer.AddParamUInt(boxfields::kAnswerBoxId, request->GetParamUInt(boxfields::kBoxId).second);
    endpoint->SendCommand(answer, mask);
}

void AnswerServerMessage(const WeakEndpoint& weakEndpoint,
                         const std::weak_ptr<klshared::CKLMessageBoxHandler>& weakOwner,
                         const BoxRequestPtr& request, std::uint32_t action, bool flag)
{
    if (const auto owner = weakOwner.lock())
    {
        owner->PruneClosedBoxes();
    }
    const auto endpoint = weakEndpoint.lock();
    if (!endpoint)
    {
        klhelper::Log(
            L"IpcMessageBoxCommandHandler: no IPC link, the server message's answer "
            L"is lost",
            klhelper::LogLevelWarning);
        return;
    }
    BCommand answer(kServerMessageAnswer, kBoxClassControl, request);
    answer.AddParamUInt(servermessage::kAction, action);
    const std::uint8_t flagByte = flag ? 1 : 0;
    answer.AddParam(servermessage::kFlag, &flagByte, 1);
    endpoint->SendCommand(answer,
                          request->GetParamUInt(klinterprocessbase::ParamSenderType).second);
}

void ApplyButtons(CMessageBoxImpl& box, const BCommand& request)
{
    for (std::uint8_t index = 0; index < boxfields::kButtonCount; ++index)
    {
        const std::uint8_t textNumber =
            static_cast<std::uint8_t>(boxfields::kFirstButtonText + index);
        const std::uint8_t idNumber = static_cast<std::uint8_t>(boxfields::kFirstButtonId + index);
        std::wstring text = RequestText(request, textNumber);
        if (text.empty())
        {
            const std::wstring stringId = RequestText(request, idNumber);
            if (!stringId.empty())
            {
                text = TranslateStringID(stringId.c_str());
            }
            else if (index == 0)
            {
                text = TranslateStringID(L"IDS_OK");
            }
            else
            {
                continue;
            }
        }
        box.SetButton(index, text, nullptr);
    }
}

void ApplyOptions(CMessageBoxImpl& box, const BCommand& request)
{
    const std::uint32_t seconds = request.GetParamUInt(boxfields::kCountdown).second;
    if (seconds != 0)
    {
        box.SetTimer(static_cast<int>(seconds), RequestInt(request, boxfields::kCountdownButton));
    }
    if (RequestHasUInt(request, boxfields::kFocusButton))
    {
        box.SetFocusButton(RequestInt(request, boxfields::kFocusButton));
    }
    if (RequestHasUInt(request, boxfields::kExtraValue))
    {
        box.SetExtraValue(RequestInt(request, boxfields::kExtraValue));
    }
    if (RequestHasUInt(request, boxfields::kIcon))
    {
        box.SetIcon(RequestInt(request, boxfields::kIcon));
    }
    if (RequestHasUInt(request, boxfields::kAccountId))
    {
        box.SetAccountID(RequestInt(request, boxfields::kAccountId));
    }
    const auto imageAddress = request.GetParam(boxfields::kImageAddress);
    if (!imageAddress.Empty())
    {
        box.SetImageURL(
            std::string(reinterpret_cast<const char*>(imageAddress.Data()), imageAddress.Length()));
    }
    const std::wstring suppressionKey = RequestText(request, boxfields::kSuppressionKey);
    if (!suppressionKey.empty())
    {
        box.SetSuppressionKey(suppressionKey);
    }
    const std::wstring suppressionTitle = RequestText(request, boxfields::kSuppressionTitle);
    if (!suppressionTitle.empty())
    {
        box.SetSuppressionButton(suppressionTitle,
                                 request.GetParamBool(boxfields::kSuppressionChecked).second);
    }
    const auto blockRemoteInput = request.GetParamBool(boxfields::kBlockRemoteInput);
    if (blockRemoteInput.first != 0)
    {
        box.SetBlockRemoteInput(blockRemoteInput.second);
    }
}

}  // namespace

std::shared_ptr<IpcMessageBoxCommandHandler> IpcMessageBoxCommandHandler::Create(
    std::weak_ptr<klshared::CKLMessageBoxHandler> owner,
    const std::shared_ptr<klinterprocessbase::InterProcessBase>& endpoint)
{
    auto handler = std::make_shared<IpcMessageBoxCommandHandler>(std::move(owner), endpoint);
    RegisterForCommands(handler, endpoint);
    return handler;
}

IpcMessageBoxCommandHandler::IpcMessageBoxCommandHandler(
    std::weak_ptr<klshared::CKLMessageBoxHandler> owner,
    std::weak_ptr<klinterprocessbase::InterProcessBase> endpoint)
    : m_owner(std::move(owner)), m_endpoint(std::move(endpoint))
{
}

void IpcMessageBoxCommandHandler::GetCommands(klinterprocessbase::CommandMap& commands)
{
    commands[kBoxClassControl][klinterprocessbase::PriorityDefault] = {kShowBox, kConsumed9,
                                                                       kServerMessage, kConsumed69};
    commands[kBoxClassSessionManager][klinterprocessbase::PriorityDefault] = {
        kSessionManagerConsumed20};
}

bool IpcMessageBoxCommandHandler::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const int commandClass = klinterprocessbase::GetCommandClass(*command);
    const std::uint8_t type = command->GetCommandType();
    if (commandClass == kBoxClassControl)
    {
        switch (type)
        {
            case kShowBox:
                ShowOrCloseBox(command);
                return true;
            case kServerMessage:
                ShowServerMessage(command);
                return true;
            case kConsumed9:
            case kConsumed69:
                return true;
            default:
                return false;
        }
    }
    return commandClass == kBoxClassSessionManager && type == kSessionManagerConsumed20;
}

void IpcMessageBoxCommandHandler::ShowOrCloseBox(const BoxRequestPtr& request)
{
    const std::uint32_t serverMessageID = request->GetParamUInt(boxfields::kServerMessageId).second;
    if (serverMessageID >= kFirstServerMessageID && serverMessageID <= kLastServerMessageID)
    {
        const auto result =
            CMessageLayer::ShowMessageFromID(static_cast<int>(serverMessageID), {}, nullptr);
        if (!CMessageLayer::IsShowableType(&result))
        {
            return;
        }
    }
    const auto owner = m_owner.lock();
    if (request->GetParamBool(boxfields::kClose).second)
    {
        // Without the handler no box is registered, so none can be closed.
        if (owner)
        {
            owner->CloseMessageBox(klshared::IMessageBox::CategoryShownByOtherProcess,
                                   RequestInt(*request, boxfields::kBoxId));
        }
        return;
    }

    const std::shared_ptr<CMessageBoxImpl> box = BuildBox(*request);
    const WeakEndpoint endpoint = m_endpoint;
    if (request->GetParamBool(boxfields::kModal).second)
    {
        // The posted modal run keeps the box alive until it has answered.
        box->ShowModalAsync([endpoint, request](klshared::IMessageBox::MessageBoxButton button,
                                                bool) { AnswerBox(endpoint, request, button); });
    }
    else
    {
        // The callback keeps the box alive while it is shown, also when no
        // handler registers it; running the callback releases it.
        std::shared_ptr<CMessageBoxImpl> keep = box;
        box->ShowWithCallback(
            [endpoint, request, keep](klshared::IMessageBox::MessageBoxButton button, bool)
            { AnswerBox(endpoint, request, button); });
    }
    if (owner)
    {
        owner->AddMessageBox(box);
    }
}

std::shared_ptr<CMessageBoxImpl> IpcMessageBoxCommandHandler::BuildBox(const BCommand& request)
{
    auto box = std::make_shared<CMessageBoxImpl>();
    box->SetCategory(klshared::IMessageBox::CategoryShownByOtherProcess);
    box->SetID(RequestInt(request, boxfields::kBoxId));
    box->SetTitle(RequestTextOrTranslation(request, boxfields::kTitleId, boxfields::kTitle));
    box->SetMessage(RequestTextOrTranslation(request, boxfields::kMessageId, boxfields::kMessage));
    const auto replacements = request.GetParamVectorOfString(boxfields::kReplacements).second;
    if (!replacements.empty())
    {
        box->SetReplacements(replacements);
    }
    ApplyButtons(*box, request);
    ApplyOptions(*box, request);
    return box;
}

void IpcMessageBoxCommandHandler::ShowServerMessage(const BoxRequestPtr& request)
{
    const auto messageID =
        static_cast<int>(request->GetParamUInt(servermessage::kMessageId).second);
    const WeakEndpoint endpoint = m_endpoint;
    const std::weak_ptr<klshared::CKLMessageBoxHandler> owner = m_owner;
    const auto result = CMessageLayer::ShowMessageFromID(
        messageID, {},
        [endpoint, owner, request](std::uint32_t action, bool flag)
        { AnswerServerMessage(endpoint, owner, request, action, flag); });
    if (CMessageLayer::IsShowableType(&result))
    {
        AnswerServerMessage(endpoint, owner, request, kDefaultServerMessageAction, false);
    }
}

}  // namespace klgui
