#pragma once

#include <cstdint>
#include <memory>

#include "bench/CompletionCounter.h"
#include "core/wire/CCommand.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionFactories.h"

namespace klbench
{

// What the carrier benchmarks send: 32 KiB commands (the payload limit) of
// a routed data type.
constexpr std::uint32_t kCarrierPayloadSize = 32768;
constexpr std::uint16_t kCarrierDataType = 120;

// Counts the data commands its session receives.
class CountingHandler : public klasiolib::IProcessCommandHandler
{
public:
    CountingHandler(klasiolib::RemoteSession& session, CompletionCounter& counter)
        : IProcessCommandHandler(session), m_counter(counter)
    {
        session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
    }
    void ProcessRoutedData(klhelper::CCommand&, klasiolib::CarrierType) override
    {
        m_counter.Add();
    }
    // The sender's notices of its backlog, which a session of the program
    // hands to its streams: taken here without the critical log line of a
    // command nobody handles.
    void CmdCongestionControl(klhelper::CCommand&, klasiolib::CarrierType, const AckPtr&) override
    {
    }

private:
    CompletionCounter& m_counter;
};

// Session factories whose every session counts into `counter`.
inline klasiolib::RemoteSessionFactories CountingFactories(CompletionCounter& counter)
{
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [&counter](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CountingHandler(session, counter));
    };
    return factories;
}

}  // namespace klbench
