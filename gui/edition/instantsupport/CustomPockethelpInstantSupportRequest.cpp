#include "gui/edition/instantsupport/CustomPockethelpInstantSupportRequest.h"

#include <string>
#include <utility>

#include "core/master/InstantSupportData.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"
#include "gui/edition/instantsupport/RequestInstantSupportSessionLogic.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

std::shared_ptr<CustomPockethelpInstantSupportRequest>
CustomPockethelpInstantSupportRequest::Create()
{
    return std::shared_ptr<CustomPockethelpInstantSupportRequest>(
        new CustomPockethelpInstantSupportRequest());
}

CustomPockethelpInstantSupportRequest::~CustomPockethelpInstantSupportRequest()
{
    // The logic ends when no pending answer holds it any more.
    m_logic.reset();
}

void CustomPockethelpInstantSupportRequest::RequestInstantSupportSessionRequestFinished(
    Callback callback)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_callback = std::move(callback);
    }
    const auto defaults = KLUserDefaults::GetKLUserDefaults();
    const std::wstring groupName =
        defaults->StringForKey(L"CM_PartnerGroupName").value_or(std::wstring());
    const auto lastSession =
        static_cast<std::int32_t>(defaults->IntegerForKey(L"CPH_LastInstantSupportSessionId"));
    const std::weak_ptr<CustomPockethelpInstantSupportRequest> weakSelf = weak_from_this();
    m_logic = std::make_shared<klgui::RequestInstantSupportSessionLogic>(
        groupName, lastSession,
        [weakSelf](const klhelper::SupportSessionIdentifier& identifier,
                   const klhelper::InstantSupportData& data)
        {
            if (const auto self = weakSelf.lock())
            {
                self->ExecuteCallback(identifier.GetNumber(), data);
            }
        });
    m_logic->Step0_QueryGroupInfo();
}

void CustomPockethelpInstantSupportRequest::ExecuteCallback(
    std::int32_t sessionNumber, const klhelper::InstantSupportData& data)
{
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        callback = std::move(m_callback);
        m_callback = nullptr;
    }
    if (callback)
    {
        InstantSupportInformation information;
        information.SetInstantSupportData(data);
        callback(sessionNumber, information);
    }
}
