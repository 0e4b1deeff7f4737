#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/wire/CCommand.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"

namespace klbench
{

// The command handler of the carrier benchmarks' sessions: it speaks long
// headers and calls its function for every routed data command (on the
// session's strand).
class CountingHandler : public klasiolib::IProcessCommandHandler
{
public:
    CountingHandler(klasiolib::RemoteSession& session, std::function<void()> onData)
        : IProcessCommandHandler(session), m_onData(std::move(onData))
    {
        session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
    }
    void ProcessRoutedData(klhelper::CCommand&, klasiolib::CarrierType) override { m_onData(); }

private:
    std::function<void()> m_onData;
};

inline klasiolib::RemoteSessionFactories CountingFactories(std::function<void()> onData)
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [onData](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CountingHandler(session, onData));
    };
    return factories;
}

}  // namespace klbench
