#pragma once

// Stand-in for the router-command acknowledgements of the transport
// (klhelper::CRCmdAck, klrcmd::AckWrapper and the ack-result mapping),
// limited to what the secure channel uses and spelt as the transport spells
// them (names of types, members and parameters), so that the transport's own
// classes take their place by a change of include once they are part of the
// program.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

class BCommand;

// The receiver's acknowledgement of one router command. Completing it runs
// its handler chain at once: first its own handler, then its parent's and so
// on, each once, all on the one shared content. An object destroyed with its
// handler still set runs it with the content as it is (result 6, "nobody
// took the command", unless someone completed it), and only then releases
// its parent, so a parent reports after all its children are gone.
//
// Threads: any; each handler runs on the thread that completes or releases
// the object, never under a lock of the object.
class CRCmdAck : public std::enable_shared_from_this<CRCmdAck>
{
public:
    // The reply: an ack result (1 processed, 6 not handled) and reply bytes.
    struct TContent
    {
        std::uint32_t ackResult = 6;
        ByteArrayTuple payload;
    };
    using CompletionHandler = std::function<void(TContent&)>;

    // A root object with content (6, empty).
    static std::shared_ptr<CRCmdAck> Create(CompletionHandler handler);
    // A child that keeps this object alive and shares its content; its
    // handler runs before this object's (a transform of the reply). Throws
    // std::bad_weak_ptr when this object is not owned by a shared pointer.
    std::shared_ptr<CRCmdAck> CreateChild(CompletionHandler handler);

    ~CRCmdAck();
    CRCmdAck(const CRCmdAck&) = delete;
    CRCmdAck& operator=(const CRCmdAck&) = delete;

    // Stores reply and result in the content and runs the handler chain.
    void Complete(const ByteArrayTuple& payload, std::uint32_t ackResult);

private:
    CRCmdAck(CompletionHandler handler, std::shared_ptr<CRCmdAck> parent,
             std::shared_ptr<TContent> content);

    CompletionHandler TakeHandler();
    void RunChain();

    mutable std::mutex m_mutex;
    CompletionHandler m_handler;
    const std::shared_ptr<CRCmdAck> m_parent;
    const std::shared_ptr<TContent> m_content;
};

}  // namespace klhelper

namespace klrcmd
{

// The "RCommand" code of an ack result: 1 to 6 give 0, 1, 2, 3, 5, 4; any
// other result 5.
boost::system::error_code MakeErrorCodeFromAck(std::uint32_t ackResult);

using ReplyHandler =
    std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;

// Turns an acknowledgement into the handler's (error code, reply): on code 0
// with reply bytes the reply is the command parsed from them (a parse failure
// is logged at level 200 with the sender and gives an empty command). An
// empty handler is not called.
void AckWrapper(const ReplyHandler& handler, std::uint32_t ackResult, std::uint32_t senderID,
                const klhelper::ByteArrayTuple& payload);

}  // namespace klrcmd
