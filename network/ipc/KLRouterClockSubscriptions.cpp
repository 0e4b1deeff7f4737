#include "network/ipc/KLRouterClockSubscriptions.h"

#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductVersion.h"
#include "core/io/CProcessConnector.h"
#include "core/text/dates/DateTime.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/routerclock/IKLClock.h"

namespace klnetwork
{

struct KLRouterClockSubscriptions::Implementation
    : std::enable_shared_from_this<KLRouterClockSubscriptions::Implementation>
{
    mutable std::mutex mutex;
    std::weak_ptr<IKLClock> clock;
    std::map<std::uint32_t, std::weak_ptr<klhelper::CProcessConnector>> subscribers;
    boost::signals2::scoped_connection clockConnection;

    static void SendTime(klhelper::CProcessConnector& connector, const std::wstring& time)
    {
        klhelper::BCommand command(klhelper::ipclink::Control_RouterTime,
                                   klhelper::ipclink::ClassControl, nullptr);
        command.AddParam(klhelper::ipccontrol::routertime::kTime, time);
        connector.SendBCommand(command);
    }

    void Publish(const std::wstring& time)
    {
        std::vector<std::shared_ptr<klhelper::CProcessConnector>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto entry = subscribers.begin(); entry != subscribers.end();)
            {
                if (auto connector = entry->second.lock())
                {
                    targets.push_back(std::move(connector));
                    ++entry;
                }
                else
                {
                    entry = subscribers.erase(entry);
                }
            }
        }
        for (const auto& connector : targets)
        {
            SendTime(*connector, time);
        }
    }
};

KLRouterClockSubscriptions::KLRouterClockSubscriptions()
    : m_implementation(std::make_shared<Implementation>())
{
}

KLRouterClockSubscriptions::~KLRouterClockSubscriptions() = default;

void KLRouterClockSubscriptions::Subscribe(
    const std::shared_ptr<klhelper::CProcessConnector>& connector)
{
    if (!connector)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_implementation->mutex);
        m_implementation->subscribers[static_cast<std::uint32_t>(connector->GetProcessID())] =
            connector;
    }
    SendRouterTime(connector);
}

void KLRouterClockSubscriptions::Unsubscribe(
    const std::shared_ptr<klhelper::CProcessConnector>& connector)
{
    if (!connector)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_implementation->mutex);
    m_implementation->subscribers.erase(static_cast<std::uint32_t>(connector->GetProcessID()));
}

void KLRouterClockSubscriptions::SendRouterTime(
    const std::shared_ptr<klhelper::CProcessConnector>& connector)
{
    std::shared_ptr<IKLClock> clock;
    {
        std::lock_guard<std::mutex> lock(m_implementation->mutex);
        clock = m_implementation->clock.lock();
    }
    if (!clock || !connector)
    {
        return;
    }
    const boost::posix_time::ptime time = clock->GetTime();
    if (time.is_special())
    {
        return;
    }
    Implementation::SendTime(*connector, klhelper::FormatIsoBasicTime(time));
}

void KLRouterClockSubscriptions::SetRouterClock(const std::shared_ptr<IKLClock>& clock)
{
    std::lock_guard<std::mutex> lock(m_implementation->mutex);
    if (m_implementation->clock.lock() == clock)
    {
        return;
    }
    m_implementation->clockConnection.disconnect();
    if (clock)
    {
        const std::weak_ptr<Implementation> weak = m_implementation;
        m_implementation->clockConnection = clock->ConnectTimeReceived(
            [weak](const std::wstring& time)
            {
                if (const auto implementation = weak.lock())
                {
                    implementation->Publish(time);
                }
            });
    }
    m_implementation->clock = clock;
}

std::size_t KLRouterClockSubscriptions::GetSubscriberCount() const
{
    std::lock_guard<std::mutex> lock(m_implementation->mutex);
    return m_implementation->subscribers.size();
}

}  // namespace klnetwork
