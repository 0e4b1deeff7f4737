#pragma once

#include <memory>

#include <boost/signals2/signal.hpp>

#include "core/threads/FirstTrueCombiner.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

class ICommandSender;

// The session's sender of meeting-authentication commands: each command
// passes the pre-signal, is offered to the filter signal (a slot returning
// true takes it over), else serialised into CCommand 59 and sent with
// priority 1, and then passes the post-signal.
class MeetingAuthenticationSender
{
public:
    using Filter = boost::signals2::signal<bool(klhelper::BCommand&), klhelper::FirstTrueCombiner>;
    using Signal = boost::signals2::signal<void(klhelper::BCommand&)>;

    explicit MeetingAuthenticationSender(std::shared_ptr<ICommandSender> sender);
    void Send(const klhelper::BCommand& command);

    Signal& GetPreSignal() { return m_pre; }
    Filter& GetFilterSignal() { return m_filter; }
    Signal& GetPostSignal() { return m_post; }

private:
    std::shared_ptr<ICommandSender> m_sender;
    Signal m_pre;
    Filter m_filter;
    Signal m_post;
};

}  // namespace klnetwork
