#pragma once

// The send, receive and status regions that both UDP set-up machines put
// first into their transition tables: templates over the including machine.
// Only a machine's own source file includes it (after UdpMachineEngine.h).

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/mpl/vector.hpp>
#include <boost/msm/front/functor_row.hpp>
#include <boost/msm/front/state_machine_def.hpp>

#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "transport/base/TransportTimer.h"
#include "transport/connections/CCommandStreamParser.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/buffers/PeekStreamBuf.h"
#include "transport/udp/connection/EmergingUdpConnection.h"
#include "transport/udp/connection/IUdpSocket.h"
#include "transport/udp/connection/UdpConnectionCreatorBackend.h"

namespace klasiolib
{
namespace kludpsm
{

using EndpointPtr = std::shared_ptr<IUdpSocket::Endpoint>;

constexpr std::chrono::seconds kEstablishmentTimeout{30};

// Events.
struct NextPacket
{
    // One datagram: the framed command, where it goes, and the socket
    // option kind (1 holds the option guard for the send).
    struct SendTask
    {
        UdpCmdBufferPtr buffer;
        IUdpSocket::Endpoint destination;
        std::int32_t socketOption = 0;
    };
    using Queue = std::deque<SendTask>;

    std::shared_ptr<Queue> queue;
};
using SendQueue = std::shared_ptr<NextPacket::Queue>;

struct SendingStarted
{
    SendQueue queue;
};
struct AllPacketsSent
{
};
struct StartReceiving
{
};
struct StopReceiving
{
};
struct ReceivedDatagram
{
    std::size_t count = 0;
    UdpCmdBufferPtr buffer;
    EndpointPtr sender;
};
struct Succeeded
{
};
struct FatalError
{
    boost::system::error_code error{0, boost::system::system_category()};
};

// A state's timer on the connection's strand: when it expires (not when
// cancelled) it logs the text and raises the event. The wait holds the
// machine.
template <class Fsm, class Event>
void StartStateTimer(std::shared_ptr<TransportTimer>& timer, Fsm& fsm,
                     std::chrono::microseconds after, const wchar_t* text, const Event& event)
{
    if (!timer)
    {
        timer = std::make_shared<TransportTimer>(fsm.Emerging().GetStrand());
    }
    auto machine = fsm.SharedMachine();
    timer->Start(after,
                 [machine, text, event](const boost::system::error_code& error)
                 {
                     if (error)
                     {
                         return;
                     }
                     machine->Log(text, klhelper::LogLevelInfo);
                     machine->ProcessEvent(event);
                 });
}

// States of the status region.
struct AllOk : boost::msm::front::state<>
{
    // The establishment timer: every attempt ends within 30 seconds.
    template <class Event, class Fsm>
    void on_entry(const Event&, Fsm& fsm)
    {
        StartStateTimer(timer, fsm, kEstablishmentTimeout, L"establish udp connection: timeout",
                        FatalError{});
    }
    // The leaving event once more: queued behind a transition and dropped
    // once the region is terminal; during a stop (machine idle) it runs at
    // once and takes AllOk to ErrorState.
    template <class Event, class Fsm>
    void on_exit(const Event& event, Fsm& fsm)
    {
        if (timer)
        {
            timer->Cancel();
        }
        fsm.ProcessEvent(event);
    }

    std::shared_ptr<TransportTimer> timer;
};

struct ErrorState : boost::msm::front::state<>
{
    typedef boost::mpl::vector1<boost::msm::TerminateFlag> flag_list;

    template <class Event, class Fsm>
    void on_entry(const Event&, Fsm& fsm)
    {
        fsm.Log(L"create udp connection was not successful", klhelper::LogLevelInfo);
        fsm.Fail();
    }
};

struct FinishedState : boost::msm::front::state<>
{
    typedef boost::mpl::vector1<boost::msm::TerminateFlag> flag_list;

    // A peer that is not IPv4 cannot carry the connection: one failure
    // report instead of a success the carrier could not use.
    template <class Event, class Fsm>
    void on_entry(const Event&, Fsm& fsm)
    {
        fsm.Log(L"create udp connection was successful", klhelper::LogLevelInfo);
        if (!fsm.GetConnection())
        {
            fsm.Fail();
            return;
        }
        fsm.StopRunning();
        fsm.ReportResult(UdpConnectionCreatorBackend::ResultSuccess, fsm.IsSwitchPrepared());
    }
};

// States of the receive and send regions.
struct NotReceiving : boost::msm::front::state<>
{
};
struct Receiving : boost::msm::front::state<>
{
};
struct ReadyToSend : boost::msm::front::state<>
{
};
struct SendInProgress : boost::msm::front::state<>
{
};

// The socket completions hold the machine only weakly and run on the
// connection's strand.
template <class Fsm>
void PacketSent(const std::weak_ptr<UdpConnectionCreatorBackend>& weak,
                const boost::system::error_code& error, const SendQueue& queue)
{
    const auto backend = weak.lock();
    if (!backend)
    {
        return;
    }
    Fsm& fsm = static_cast<Fsm&>(*backend);
    if (error)
    {
        fsm.Log(klhelper::LogFormat(L"UHP.PacketSentFunctor error=%1%") % error.value(),
                klhelper::LogLevelError);
    }
    fsm.ProcessEvent(NextPacket{queue});
}

template <class Fsm>
void SendNext(Fsm& fsm, const SendQueue& queue)
{
    if (queue->empty())
    {
        fsm.ProcessEvent(AllPacketsSent{});
        return;
    }
    const NextPacket::SendTask task = queue->front();
    queue->pop_front();
    EmergingUdpConnection& emerging = fsm.Emerging();
    std::shared_ptr<SocketOption> guard =
        CreateSocketOption(emerging.GetSocket(), task.socketOption);
    const std::weak_ptr<UdpConnectionCreatorBackend> weak = fsm.SharedMachine();
    const UdpCmdBufferPtr buffer = task.buffer;
    emerging.SendTo(
        *buffer, task.destination,
        boost::asio::bind_executor(emerging.GetStrand().GetNative().strand,
                                   [weak, queue, guard, buffer](
                                       const boost::system::error_code& error, std::size_t) mutable
                                   {
                                       PacketSent<Fsm>(weak, error, queue);
                                       guard.reset();
                                   }));
}

template <class Fsm>
void PacketReceived(const std::weak_ptr<UdpConnectionCreatorBackend>& weak,
                    const boost::system::error_code& error, std::size_t count,
                    const UdpCmdBufferPtr& buffer, const EndpointPtr& sender)
{
    const auto backend = weak.lock();
    if (!backend)
    {
        return;
    }
    Fsm& fsm = static_cast<Fsm&>(*backend);
    if (!fsm.IsRunning())
    {
        // Success was reported: the datagram is the finished connection's.
        fsm.Log(L"delegate received datagram", klhelper::LogLevelInfo);
        fsm.Emerging().DeliverDatagram(error, count, buffer, *sender);
        fsm.ProcessEvent(StopReceiving{});
        fsm.SignalFinished();
        return;
    }
    if (error)
    {
        if (error == boost::asio::error::operation_aborted)
        {
            return;
        }
        fsm.Log(klhelper::LogFormat(L"receive failed e=%1%") % error.value(),
                klhelper::LogLevelError);
        if (fsm.Emerging().IsSocketOpen())
        {
            fsm.ProcessEvent(StartReceiving{});
        }
        else
        {
            fsm.ProcessEvent(FatalError{});
        }
        return;
    }
    fsm.ProcessEvent(ReceivedDatagram{count, buffer, sender});
}

template <class Fsm>
void ReceiveNext(Fsm& fsm)
{
    EmergingUdpConnection& emerging = fsm.Emerging();
    const UdpCmdBufferPtr buffer = emerging.CreateReceiveBuffer();
    const auto sender = std::make_shared<IUdpSocket::Endpoint>();
    const std::weak_ptr<UdpConnectionCreatorBackend> weak = fsm.SharedMachine();
    emerging.ReceiveFrom(
        *buffer, *sender,
        boost::asio::bind_executor(
            emerging.GetStrand().GetNative().strand,
            [weak, buffer, sender](const boost::system::error_code& error, std::size_t count)
            { PacketReceived<Fsm>(weak, error, count, buffer, sender); }));
}

// Row actions.
struct SendNextPacket
{
    template <class Event, class Fsm, class Source, class Target>
    void operator()(const Event& event, Fsm& fsm, Source&, Target&) const
    {
        SendNext(fsm, event.queue);
    }
};

struct StartReceive
{
    template <class Event, class Fsm, class Source, class Target>
    void operator()(const Event&, Fsm& fsm, Source&, Target&) const
    {
        ReceiveNext(fsm);
    }
};

// One framed command from the datagram to the machine; one that does not
// decode is dropped, bytes after the first command are ignored.
struct DecodeDatagram
{
    template <class Fsm, class Source, class Target>
    void operator()(const ReceivedDatagram& event, Fsm& fsm, Source&, Target&) const
    {
        event.buffer->CommitReceived(event.count);
        const PeekStreamBuf& bytes = event.buffer->GetStreamBuf();
        CCommandStreamParser parser;
        parser.Append(bytes.Data(), bytes.Size());
        klhelper::CCommand command;
        CCommandHeader header;
        if (!parser.Parse(command, header))
        {
            fsm.DispatchCmd(command, event.sender);
        }
    }
};

// The front ends' ways into their machine, each onto the connection's
// strand (at once when already there); the handler holds the machine.
template <class Back>
void StartOnStrand(const std::shared_ptr<Back>& machine)
{
    machine->Emerging().GetStrand().Dispatch([machine] { machine->StartMachine(); });
}

template <class Back>
void DispatchOnStrand(const std::shared_ptr<Back>& machine, const klhelper::CCommand& command)
{
    machine->Emerging().GetStrand().Dispatch([machine, command]
                                             { machine->DispatchCmd(command, EndpointPtr()); });
}

// The outside stop: the machine's exits (a running attempt reports its
// failure), then the connection closes unless a carrier took it.
template <class Back>
void StopSetUp(Back& machine)
{
    machine.StopMachine();
    machine.Emerging().StopIfUnattached();
}

// The rows of the three regions, the same in both machines.
template <class Fsm>
struct Rows
{
    using none = boost::msm::front::none;
    template <class... Actions>
    using Seq = boost::msm::front::ActionSequence_<boost::mpl::vector<Actions...>>;

    typedef boost::mpl::vector<
        boost::msm::front::Row<AllOk, Succeeded, FinishedState, none, none>,
        boost::msm::front::Row<AllOk, FatalError, ErrorState, none, none>,
        boost::msm::front::Row<NotReceiving, StartReceiving, Receiving, StartReceive, none>,
        boost::msm::front::Row<Receiving, StartReceiving, none, StartReceive, none>,
        boost::msm::front::Row<Receiving, StopReceiving, NotReceiving, none, none>,
        boost::msm::front::Row<Receiving, ReceivedDatagram, none, Seq<DecodeDatagram, StartReceive>,
                               none>,
        boost::msm::front::Row<ReadyToSend, SendingStarted, SendInProgress, SendNextPacket, none>,
        boost::msm::front::Row<SendInProgress, SendingStarted, none, Defer, none>,
        boost::msm::front::Row<SendInProgress, NextPacket, none, SendNextPacket, none>,
        boost::msm::front::Row<SendInProgress, AllPacketsSent, ReadyToSend, none, none>>
        type;
};

}  // namespace kludpsm
}  // namespace klasiolib
