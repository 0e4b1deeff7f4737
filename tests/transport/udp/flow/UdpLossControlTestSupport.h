/*
 * Stores what the controls under test hand to a connection or a flow control, and lets a test ask
 * for it afterwards. The connection double appends commands and buffers under a mutex and answers
 * with copies, so a test thread can query it while a strand is still sending. Its typed queries
 * filter the stored commands by type and parse the matches, keeping the order of sending. The flow
 * control double takes no lock: its public members are both inputs and results, so a test has to
 * keep its own access apart in time from the code under test.
 */
#pragma once

// Fakes for the loss and flow controls: a connection that records the
// control commands sent, a flow control that records acknowledgements, and
// running work on a strand and waiting for it.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/udp/flow/IFlowControlAccess.h"
#include "transport/udp/flow/IUdpConnectionLink.h"
#include "transport/udp/flow/UdpControlCommands.h"

namespace kltest
{

class RecordingConnectionLink : public klasiolib::IUdpConnectionLink
{
public:
    void SendControlCommand(const klhelper::CCommand& cmd) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.push_back(cmd);
    }
    void SendPriorityBuffer(const klasiolib::UdpCmdBufferPtr& buffer) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_priority.push_back(buffer);
    }
    bool IsStopped() const override { return false; }
    std::uint64_t GetConnectionID() const override { return 17; }

    std::vector<klhelper::CCommand> Commands(std::uint16_t type) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<klhelper::CCommand> out;
        for (const auto& cmd : m_commands)
        {
            if (cmd.GetCommandType() == type)
            {
                out.push_back(cmd);
            }
        }
        return out;
    }
    std::vector<klasiolib::UdpResendPackets> ResendRequests() const
    {
        std::vector<klasiolib::UdpResendPackets> out;
        // Commands takes m_mutex itself and returns a copy, so this function must not hold the
        // lock when calling it: std::mutex cannot be locked twice by one thread.
        for (const auto& cmd : Commands(klhelper::CMD_UDP_RESENDPACKETS))
        {
            out.push_back(*klasiolib::ParseUdpResendPackets(cmd));
        }
        return out;
    }
    std::vector<klasiolib::UdpAckPackets> Acks() const
    {
        std::vector<klasiolib::UdpAckPackets> out;
        for (const auto& cmd : Commands(klhelper::CMD_UDP_ACKPACKETS))
        {
            out.push_back(*klasiolib::ParseUdpAckPackets(cmd));
        }
        return out;
    }
    std::vector<klasiolib::UdpCmdBufferPtr> PriorityBuffers() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_priority;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.clear();
        m_priority.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<klhelper::CCommand> m_commands;
    std::vector<klasiolib::UdpCmdBufferPtr> m_priority;
};

class RecordingFlowControl : public klasiolib::IFlowControlAccess
{
public:
    klasiolib::UdpPacketNumber GetLastPacketNumberSent() const override { return lastSent; }
    void Acknowledge(const klasiolib::UdpPacketNumber& number) override
    {
        acknowledged.push_back(number);
    }
    bool HasUnacknowledged() const override { return unacknowledged; }
    void AcknowledgementReceived(const klasiolib::UdpPacketNumber& number) override
    {
        // Lands in the same list as Acknowledge, so a test sees the order of both kinds of call
        // but not which of them recorded a number.
        acknowledged.push_back(number);
    }

    klasiolib::UdpPacketNumber lastSent;
    bool unacknowledged = false;
    std::vector<klasiolib::UdpPacketNumber> acknowledged;
};

}  // namespace kltest
