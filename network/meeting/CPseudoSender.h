#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transport/sessions/IRemoteSender.h"

namespace klnetwork
{

// One of the two sessions of a meeting that this machine routes itself: the
// loopback sender hands what the meeting control sends to this side's own
// client, the relay sender to the network (the partner). Each packet goes
// out in the order it was given; the handlers complete through the I/O
// service once the packet was handed on (the loopback) or as the network's
// sender completes them (the relay).
//
// Threads: any.
class CPseudoSender : public klasiolib::IRemoteSender
{
public:
    using Deliver = std::function<void(const klhelper::CCommand&, Handler, Handler)>;
    using Ender = std::function<void(std::uint32_t reason)>;
    using Describer = std::function<std::wstring()>;

    // `deliver` takes one packet with its two handlers and completes them.
    CPseudoSender(std::uint64_t number, std::wstring name, Deliver deliver, Ender ender,
                  Describer describer);

    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType) override;
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler handler,
                        Handler ackHandler, std::uint32_t carrierType) override;
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrierType) override;
    // Ends the session it stands for; logged when there is none to end.
    void EndSession(std::uint32_t reason) override;
    std::uint64_t GetObjectNumber() const override { return m_number; }
    std::wstring Describe() const;

private:
    const std::uint64_t m_number;
    const std::wstring m_name;
    const Deliver m_deliver;
    const Ender m_ender;
    const Describer m_describer;
};

}  // namespace klnetwork
