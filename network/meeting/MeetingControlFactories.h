#pragma once

#include <cstdint>
#include <memory>

#include "transport/router/meeting/IMeetingControlLink.h"

namespace klhelper
{
class BCommand;
}

namespace klasiolib
{

class CParticipantRouter;
class CSubscriber;

// Where the meeting control gets the cache of a cached stream: one writer per
// stream at its registration. No writer means there is no room for the cache
// (the registration is refused); a klhelper::CException means it could not
// be made.
class IStreamWriterFactory
{
public:
    virtual ~IStreamWriterFactory() = default;
    virtual std::shared_ptr<IStreamCacheWriter> CreateWriter(std::uint32_t ownerId,
                                                             std::uint32_t streamID) = 0;
};

// One cache reader per late subscriber of a cached stream, bound to that
// subscriber. May throw a std::exception when the cache cannot be read.
class IStreamReaderFactory
{
public:
    virtual ~IStreamReaderFactory() = default;
    virtual std::shared_ptr<IStreamCacheReader> CreateReader(
        const std::shared_ptr<CSubscriber>& subscriber, std::uint32_t ownerId,
        std::uint32_t streamID) = 0;
};

// Makes the participant router of a joining participant from its type-4
// command.
class IParticipantRouterFactory
{
public:
    virtual ~IParticipantRouterFactory() = default;
    virtual std::shared_ptr<CParticipantRouter> CreateParticipantRouter(
        const klhelper::BCommand& command) = 0;
};

class IRemoteSender;

// The party that takes a meeting over from this meeting control: it hears of
// committed streams and, while the control only follows, of participants.
class IStreamCommitHandler
{
public:
    virtual ~IStreamCommitHandler() = default;
    virtual void StreamCommitted(const klhelper::BCommand& command,
                                 const std::shared_ptr<IRemoteSender>& sender) = 0;
    virtual void AddParticipantWhileAchieving(const klhelper::BCommand& command) = 0;
};

// The caches of a meeting routed on this machine keep nothing: each packet
// reaches the subscribers that are there when it passes.
class CDirectStreamWriterFactory : public IStreamWriterFactory
{
public:
    std::shared_ptr<IStreamCacheWriter> CreateWriter(std::uint32_t ownerId,
                                                     std::uint32_t streamID) override;
};

class CDirectStreamReaderFactory : public IStreamReaderFactory
{
public:
    std::shared_ptr<IStreamCacheReader> CreateReader(const std::shared_ptr<CSubscriber>& subscriber,
                                                     std::uint32_t ownerId,
                                                     std::uint32_t streamID) override;
};

// Plain participant routers, each made from the participant's record.
class CParticipantRouterFactory : public IParticipantRouterFactory
{
public:
    std::shared_ptr<CParticipantRouter> CreateParticipantRouter(
        const klhelper::BCommand& command) override;
};

}  // namespace klasiolib
