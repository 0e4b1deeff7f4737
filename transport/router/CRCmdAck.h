#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// The receiver's acknowledgement of one router command: it carries the
// result (preset 6, "not handled") and an optional reply, and runs its
// completion handler once, when someone completes it or when it goes away
// uncompleted. A child taken for a later stage shares its root's content and
// keeps the root alive, so the root reports only after all its children are
// gone or one completed the chain.
//
// Threads: no lock; whoever holds the object uses it on one thread at a time
// (the receiving session's strand). Handlers run inside Complete or the
// destructor.
class CRCmdAck : public std::enable_shared_from_this<CRCmdAck>
{
public:
    struct TContent
    {
        std::uint32_t ackResult = 6;
        ByteArrayTuple payload;
    };
    using CompletionHandler = std::function<void(TContent&)>;

    static std::shared_ptr<CRCmdAck> Create(CompletionHandler handler);
    // Throws std::bad_weak_ptr when this object is no longer owned.
    std::shared_ptr<CRCmdAck> CreateChild(CompletionHandler handler);

    ~CRCmdAck();
    CRCmdAck(const CRCmdAck&) = delete;
    CRCmdAck& operator=(const CRCmdAck&) = delete;

    // Stores result and reply, then runs the handlers of this object and of
    // every parent (each at most once).
    void Complete(const ByteArrayTuple& payload, std::uint32_t ackResult);
    // Changes the result that a later completion or the destruction reports.
    void SetResult(std::uint32_t ackResult) { m_content->ackResult = ackResult; }
    std::uint32_t GetResult() const { return m_content->ackResult; }

private:
    struct Made;

    CRCmdAck(CompletionHandler handler, std::shared_ptr<CRCmdAck> parent,
             std::shared_ptr<TContent> content);

    CompletionHandler m_handler;
    std::shared_ptr<CRCmdAck> m_parent;
    std::shared_ptr<TContent> m_content;
};

using RCmdAckPtr = std::shared_ptr<CRCmdAck>;

}  // namespace klhelper
