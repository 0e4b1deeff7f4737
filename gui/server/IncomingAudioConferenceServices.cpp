/*
 * Fills a struct of callbacks through which the audio conference widget reaches the incoming
 * sessions, the media context and the telephone list. The first three callbacks look up their
 * manager or server object at each call and hold nothing themselves. The telephone list goes
 * through one shared TelephoneListFetch: Request stores the answer, makes the helper on first use
 * and starts the fetch, and Deliver passes the result to the stored answer. Copies of that
 * callback share the fetch and so its one answer slot.
 */
#include "gui/server/IncomingAudioConferenceServices.h"

#include <memory>
#include <mutex>
#include <utility>

#include "gui/client/controller/ConfCallDataHelper.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"

namespace klgui
{

namespace
{

using TelephoneList = AudioConferenceServices::TelephoneList;
using ListAnswer = std::function<void(const TelephoneList&)>;

// The helper keeps one list callback and reports a failed fetch apart:
// the widget's one waiting answer hears either, once.
class TelephoneListFetch : public std::enable_shared_from_this<TelephoneListFetch>
{
public:
    // A request made before the previous one was answered replaces the stored answer, so the next
    // result goes to the newer caller.
    void Request(ListAnswer answer)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_answer = std::move(answer);
            if (!m_helper)
            {
                ConfCallDataHelper::Services services;
                services.incomingSessions = [](std::uint8_t key, std::uint32_t value)
                { SessionManagerServer::GetInstance()->SetSocketParameterForAll(key, value); };
                m_helper = ConfCallDataHelper::Create(std::move(services));
                // Weak, because the fetch owns the helper and the helper keeps this callback: a
                // strong pointer would form a cycle that frees neither.
                const std::weak_ptr<TelephoneListFetch> weak = shared_from_this();
                m_helper->SetDataMissingCallback(
                    [weak]
                    {
                        if (const auto self = weak.lock())
                        {
                            self->Deliver({});
                        }
                    });
            }
        }
        const std::weak_ptr<TelephoneListFetch> weak = shared_from_this();
        // Called after the lock is released: a list that arrives during this call enters Deliver,
        // which takes the same non-recursive mutex.
        Helper()->RequestPhoneList(
            [weak](const TelephoneList& list)
            {
                if (const auto self = weak.lock())
                {
                    self->Deliver(list);
                }
            });
    }

private:
    std::shared_ptr<ConfCallDataHelper> Helper()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_helper;
    }
    void Deliver(const TelephoneList& list)
    {
        ListAnswer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = std::move(m_answer);
            // A moved-from std::function has no specified content, so it is emptied explicitly; a
            // second delivery then finds nothing to call.
            m_answer = nullptr;
        }
        if (answer)
        {
            // Called outside the lock, so the answer may itself start a new Request.
            answer(list);
        }
    }

    std::mutex m_mutex;
    std::shared_ptr<ConfCallDataHelper> m_helper;
    ListAnswer m_answer;
};

}  // namespace

void FillAudioConferenceServices(AudioConferenceServices& services)
{
    services.sendCommandToAllIncoming = [](const klhelper::BCommand& command)
    { return SessionManagerServer::GetInstance()->SendCommandToAll(command); };
    services.setSocketParameterForAll = [](std::uint32_t key, std::int64_t value)
    { SessionManagerServer::GetInstance()->SetSocketParameterForAll(key, value); };
    services.voipManager = []() -> std::shared_ptr<klmultimedia::VoIPManager>
    {
        const auto server = GetServerGUI();
        return server ? server->GetMediaContext() : nullptr;
    };
    const auto fetch = std::make_shared<TelephoneListFetch>();
    services.requestTelephoneList = [fetch](ListAnswer answer)
    { fetch->Request(std::move(answer)); };
}

}  // namespace klgui
