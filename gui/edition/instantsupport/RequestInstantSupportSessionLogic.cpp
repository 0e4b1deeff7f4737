#include "gui/edition/instantsupport/RequestInstantSupportSessionLogic.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <utility>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace klgui
{

namespace
{

constexpr std::uint8_t kAddGroupRequest = 10;
// The kind value of the group the logic creates.
constexpr std::uint32_t kNewGroupKind = 1;

void LogProgress(const klhelper::LogFormat& text)
{
    klhelper::Log(text, klhelper::LogLevelInfo);
}

}  // namespace

RequestInstantSupportSessionLogic::RequestInstantSupportSessionLogic(std::wstring groupName,
                                                                     std::int32_t lastSessionNumber,
                                                                     ResultCallback callback)
    : m_groupName(std::move(groupName)),
      m_lastSessionNumber(lastSessionNumber),
      m_resultCallback(std::move(callback))
{
}

RequestInstantSupportSessionLogic::~RequestInstantSupportSessionLogic()
{
    m_addGroupConnection.disconnect();
}

void RequestInstantSupportSessionLogic::Step0_QueryGroupInfo()
{
    LogProgress(klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::Step0_"
                                    L"QueryGroupInfo: Requesting group info for group '%1%'") %
                m_groupName);
    const auto self = shared_from_this();
    const auto sent = CBuddyClientSend::RequestGroupInfoForGroupName(
        m_groupName,
        [self](const klbuddytypes::BuddyResponse& response,
               const klbuddytypes::GroupInfoForGroupName& info, bool keyAvailable)
        { self->Step1_ReceivedGroupInfoForGroupName(response, info, keyAvailable); },
        DroppedAnswer(L"Step0_QueryGroupInfo"));
    if (sent == 0)
    {
        FinishFailure(
            L"RequestInstantSupportSessionForCPHLogic::Step0_QueryGroupInfo: "
            L"CBuddyClientSend::RequestGroupInfoForGroupName failed");
    }
}

void RequestInstantSupportSessionLogic::Step1_ReceivedGroupInfoForGroupName(
    const klbuddytypes::BuddyResponse& response, const klbuddytypes::GroupInfoForGroupName& info,
    bool keyAvailable)
{
    if (response.Succeeded())
    {
        m_groupId = info.groupId;
        LogProgress(klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::Step1_"
                                        L"ReceivedGroupInfoForGroupName: Successfully received "
                                        L"group info, group '%1%' has id %2%") %
                    m_groupName % m_groupId);
    }
    else
    {
        klhelper::Log(
            L"RequestInstantSupportSessionForCPHLogic::Step1_"
            L"ReceivedGroupInfoForGroupName: No group info received, group must be "
            L"created",
            klhelper::LogLevelInfo);
    }
    if (m_groupId != 0)
    {
        if (keyAvailable)
        {
            Step3_QueryOrCreateInstantSupport();
        }
        else
        {
            FinishFailure(
                L"RequestInstantSupportSessionForCPHLogic::Step1_"
                L"ReceivedGroupInfoForGroupName: no Groupkey and could not Set "
                L"Groupkey");
        }
        return;
    }
    // A session of another group cannot be reused.
    m_lastSessionNumber = 0;
    const std::weak_ptr<RequestInstantSupportSessionLogic> weakSelf = weak_from_this();
    m_addGroupConnection = CBuddyClientReceive::ConnectBuddyCommandReceived(
        [weakSelf](CBuddyClientReceive::eCmd event, const BuddyEventPayload& payload)
        {
            if (const auto self = weakSelf.lock())
            {
                self->Step2_AddGroupReceived(event, payload);
            }
        });
    klbuddytypes::GroupRecord group;
    group.name = m_groupName;
    group.expandState = kNewGroupKind;
    if (CBuddyClientSend::RequestAddGroup(group, DroppedAnswer(L"Step1_"
                                                               L"ReceivedGroupInfoForGroupName")) ==
        0)
    {
        m_addGroupConnection.disconnect();
        FinishFailure(
            L"RequestInstantSupportSessionForCPHLogic::Step1_"
            L"ReceivedGroupInfoForGroupName: CBuddyClientSend::RequestAddGroup failed");
    }
}

void RequestInstantSupportSessionLogic::Step2_AddGroupReceived(CBuddyClientReceive::eCmd event,
                                                               const BuddyEventPayload& payload)
{
    if (event != CBuddyClientReceive::BC_ACCOUNT_RESPONSE || payload.Empty())
    {
        return;
    }
    const auto& response = payload.As<klbuddytypes::BuddyResponse>();
    if (response.requestType != kAddGroupRequest)
    {
        return;
    }
    m_addGroupConnection.disconnect();
    if (!response.Succeeded())
    {
        FinishFailure(
            L"RequestInstantSupportSessionForCPHLogic::Step2_AddGroupReceived: failed "
            L"to create group");
        return;
    }
    const auto root = CBListRoot::GetInstance();
    const auto group = root ? root->GetGroupByName(m_groupName) : nullptr;
    if (!group)
    {
        FinishFailure(
            L"RequestInstantSupportSessionForCPHLogic::Step2_AddGroupReceived: "
            L"g_BuddyList->GetGroupByName return NULL, no group was created");
        return;
    }
    m_groupId = group->GetID();
    LogProgress(klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::Step2_"
                                    L"AddGroupReceived: Group added with id %1%, now create "
                                    L"session") %
                m_groupId);
    Step3_QueryOrCreateInstantSupport();
}

void RequestInstantSupportSessionLogic::Step3_QueryOrCreateInstantSupport()
{
    if (m_lastSessionNumber != 0)
    {
        LogProgress(klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::Step3_"
                                        L"QueryOrCreateInstantSupport: last session was '%1%', "
                                        L"check if we can reuse it") %
                    m_lastSessionNumber);
        const auto self = shared_from_this();
        const auto sent = CBuddyClientSend::QueryInstantSupport(
            static_cast<std::uint32_t>(m_lastSessionNumber),
            [self](const klbuddytypes::BuddyResponse& response,
                   const klhelper::InstantSupportData& data)
            { self->Step4_QueryInstantSupportReceived(response, data); },
            DroppedAnswer(L"Step3_QueryOrCreateInstantSupport"));
        if (sent == 0)
        {
            FinishFailure(
                L"RequestInstantSupportSessionForCPHLogic::Step3_"
                L"QueryOrCreateInstantSupport: CBuddyClientSend::QueryInstantSupport "
                L"failed");
        }
        return;
    }
    klhelper::Log(
        L"RequestInstantSupportSessionForCPHLogic::Step3_QueryOrCreateInstantSupport: "
        L"no last session provided (or reset during the process), creating new session",
        klhelper::LogLevelInfo);
    if (!CreateSession())
    {
        FinishFailure(
            L"RequestInstantSupportSessionForCPHLogic::Step3_"
            L"QueryOrCreateInstantSupport: CBuddyClientSend::RequestCreateInstantSupport "
            L"failed");
    }
}

void RequestInstantSupportSessionLogic::Step4_QueryInstantSupportReceived(
    const klbuddytypes::BuddyResponse& response, const klhelper::InstantSupportData& data)
{
    const std::wstring prefix =
        L"RequestInstantSupportSessionForCPHLogic::Step4_QueryInstantSupportReceived: ";
    if (!response.Succeeded())
    {
        klhelper::Log(prefix + L"existing session not found", klhelper::LogLevelInfo);
    }
    else if (data.IsExpired())
    {
        klhelper::Log(klhelper::LogFormat(prefix + L"Session %1% is already expired") %
                          data.identifier.ToString(),
                      klhelper::LogLevelInfo);
    }
    else if (data.state == kStateOpen)
    {
        FinishSuccess(data.identifier, data);
        return;
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(prefix + L"Session %1% is already closed") %
                          data.identifier.ToString(),
                      klhelper::LogLevelInfo);
    }
    if (!CreateSession())
    {
        FinishFailure(prefix + L"CBuddyClientSend::RequestCreateInstantSupport failed");
    }
}

void RequestInstantSupportSessionLogic::Step5_CreatedInstantSupportSessionReceived(
    const klbuddytypes::BuddyResponse& response, std::uint32_t number)
{
    if (!response.Succeeded() || number == 0)
    {
        FinishFailure(
            (klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::Step5_"
                                 L"CreatedInstantSupportSessionReceived: Failed to create "
                                 L"InstantSupport-Session, error %1% ('%2%')") %
             response.errorCode % response.text)
                .Str());
        return;
    }
    FinishSuccess(klhelper::SupportSessionIdentifier(static_cast<std::int32_t>(number)),
                  klhelper::InstantSupportData());
}

bool RequestInstantSupportSessionLogic::CreateSession()
{
    const auto self = shared_from_this();
    return CBuddyClientSend::RequestCreateInstantSupport(
               m_groupId, false,
               [self](const klbuddytypes::BuddyResponse& response, std::uint32_t number)
               { self->Step5_CreatedInstantSupportSessionReceived(response, number); },
               DroppedAnswer(L"CreateInstantSupport")) != 0;
}

std::function<void()> RequestInstantSupportSessionLogic::DroppedAnswer(const wchar_t* step)
{
    const auto self = shared_from_this();
    const std::wstring text = std::wstring(L"RequestInstantSupportSessionForCPHLogic::") + step +
                              L": no answer within the contact list's response time-out";
    return [self, text]
    {
        self->m_addGroupConnection.disconnect();
        self->FinishFailure(text);
    };
}

void RequestInstantSupportSessionLogic::FinishSuccess(
    const klhelper::SupportSessionIdentifier& identifier, const klhelper::InstantSupportData& data)
{
    LogProgress(klhelper::LogFormat(L"RequestInstantSupportSessionForCPHLogic::FinishSuccess: "
                                    L"InstantSupport-Session %1% successfully requested") %
                identifier.GetNumber());
    Finish(identifier, data);
}

void RequestInstantSupportSessionLogic::FinishFailure(const std::wstring& text)
{
    klhelper::Log(text, klhelper::LogLevelError);
    Finish(klhelper::SupportSessionIdentifier(), klhelper::InstantSupportData());
}

void RequestInstantSupportSessionLogic::Finish(const klhelper::SupportSessionIdentifier& identifier,
                                               const klhelper::InstantSupportData& data)
{
    ResultCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_finishMutex);
        callback = std::move(m_resultCallback);
        m_resultCallback = nullptr;
    }
    if (callback)
    {
        callback(identifier, data);
    }
}

}  // namespace klgui
