#pragma once

#include <cstdint>
#include <memory>

#include "network/sessions/members/MemberCommandSignalDeclarations.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// The base of a session's senders and receivers of one BCommand class. Every
// command passes three signals around the class's own handling: the
// pre-signal always, then the filter signal, whose first slot answering true
// takes the command over (neither the handling nor the post-signal runs), and
// the post-signal after the handling. Other members connect to them tracked
// by the session record's weak pointer, so that their slots end with the
// session.
//
// Threads: the I/O worker; slots run in the caller's thread and may not
// destroy the session record.
class BCommandClassHandler : public KLSessionInformationMember
{
public:
    using CommandSignal = BCommandSignal;
    using FilterSignal = BCommandFilterSignal;

    explicit BCommandClassHandler(KLSessionInformation& session);
    ~BCommandClassHandler() override;

    void ReceivedCommand(klhelper::BCommand& command);

    CommandSignal& GetPreSignal() { return *m_pre; }
    FilterSignal& GetFilterSignal() { return *m_filter; }
    CommandSignal& GetPostSignal() { return *m_post; }

protected:
    virtual void DefaultHandler(klhelper::BCommand& command) = 0;

    // Hands a partner's command to the local processes of the mask (0 sends
    // it nowhere) through the session's IPC handler.
    void SendToLocalProcesses(klhelper::BCommand& command, std::uint32_t mask);

private:
    const std::unique_ptr<CommandSignal> m_pre;
    const std::unique_ptr<FilterSignal> m_filter;
    const std::unique_ptr<CommandSignal> m_post;
};

// The session-command sender (class 4): type 53 hands its parameter 1, the
// session's stream header, to the legacy data sender as raw bytes; every
// other command goes to the data sender in use.
class KLCommandSender : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

protected:
    void DefaultHandler(klhelper::BCommand& command) override;
};

// The remote-support command sender (class 12): to the current data sender.
class RSCommandSender : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

protected:
    void DefaultHandler(klhelper::BCommand& command) override;
};

}  // namespace klnetwork
