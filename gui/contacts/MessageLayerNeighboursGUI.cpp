#include "gui/contacts/MessageLayerNeighboursGUI.h"

#include <memory>
#include <utility>

#include "app/mainwindow/MessageLayerNeighbours.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "ipc/InterProcessBase.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

class MessageLayerNeighboursGUI : public IMessageLayerNeighbours
{
public:
    MessageLayerNeighboursGUI(std::weak_ptr<klshared::CKLMessageBoxHandler> boxes,
                              std::weak_ptr<klguibackend::Account::IAccount> account)
        : m_boxes(std::move(boxes)), m_account(std::move(account))
    {
    }

    std::shared_ptr<klshared::IMessageBox> CreateMessageBox(
        const std::wstring& title, const std::wstring& text,
        const std::wstring& suppressionKey) override
    {
        if (m_boxes.expired())
        {
            return nullptr;
        }
        return std::make_shared<CMessageBoxImpl>(title, text, suppressionKey, 0, 0);
    }

    void AddMessageBox(const std::shared_ptr<klshared::IMessageBox>& box) override
    {
        if (const auto handler = m_boxes.lock())
        {
            handler->AddMessageBox(box);
        }
    }

    bool SendRequest(const klhelper::BCommand& command, ResponseFunction response,
                     std::uint32_t timeoutSeconds) override
    {
        return CBuddyClientSend::SendWithCallback(command, std::move(response), timeoutSeconds) !=
               0;
    }

    bool IsServiceRunning() override { return klinterprocessbase::IsServiceRunning(); }

    void OnTrigger(int place, int value) override
    {
        CAdHandler::GetInstance()->OnTrigger(place, value);
    }
    int GetMessageForPlace(int place, bool readyOnly) override
    {
        return CAdHandler::GetInstance()->GetMessageForPlace(place, readyOnly);
    }
    void SetMessageAction(int messageID, int action, std::function<void()> callback) override
    {
        CAdHandler::GetInstance()->SetMessageAction(messageID, action, std::move(callback));
    }
    bool ShowMessage(int messageID, std::function<void()> fallback) override
    {
        return CAdHandler::GetInstance()->ShowMessage(messageID, std::move(fallback));
    }

    boost::signals2::connection ConnectAccountLoginState(std::function<void(int)> slot) override
    {
        const auto account = m_account.lock();
        if (!account)
        {
            return {};
        }
        return account->ConnectLoginStateChanged(std::move(slot));
    }

private:
    const std::weak_ptr<klshared::CKLMessageBoxHandler> m_boxes;
    const std::weak_ptr<klguibackend::Account::IAccount> m_account;
};

}  // namespace

void InstallMessageLayerNeighbours(std::weak_ptr<klshared::CKLMessageBoxHandler> boxes,
                                   std::weak_ptr<klguibackend::Account::IAccount> account)
{
    SetMessageLayerNeighbours(
        std::make_shared<MessageLayerNeighboursGUI>(std::move(boxes), std::move(account)));
}

}  // namespace klgui
