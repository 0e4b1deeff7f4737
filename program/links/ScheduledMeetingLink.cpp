#include "program/links/ScheduledMeetingLink.h"

#include <memory>
#include <mutex>

#include "gui/client/controller/ConfCallDataHelper.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/meetings/ScheduledMeetingServices.h"

namespace klgui
{

namespace
{

// The process's conference-call data helper, made on first use.
class ConferenceCallData
{
public:
    void Prepare()
    {
        std::shared_ptr<ConfCallDataHelper> helper;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_helper)
            {
                m_helper = ConfCallDataHelper::Create();
            }
            helper = m_helper;
        }
        // Asks only while signed in and before the data came.
        helper->StartRequests();
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<ConfCallDataHelper> m_helper;
};

}  // namespace

void InstallScheduledMeetingLink()
{
    ScheduledMeetingServices services;
    services.account = []
    {
        const auto root = CBListRoot::GetInstance();
        return root ? root->GetScheduledMeetingAccount() : ScheduledMeetingAccount();
    };
    const auto data = std::make_shared<ConferenceCallData>();
    services.prepareConferenceCallData = [data] { data->Prepare(); };
    SetScheduledMeetingServices(std::move(services));
}

void ReleaseScheduledMeetingLink()
{
    SetScheduledMeetingServices({});
}

}  // namespace klgui
