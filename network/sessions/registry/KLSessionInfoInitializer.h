#pragma once

namespace klnetwork
{

class KLSessionInformation;

// Attaches the members to a new session record and tells them, in the
// record's member order, when the session was set up and when it ended.
// Stateless: made for each use.
//
// Threads: the caller's (the registry and the session control, on the I/O
// worker).
class KLSessionInfoInitializer
{
public:
    virtual ~KLSessionInfoInitializer() = default;
    // Creates the members the record does not hold yet (the platform's
    // session control always).
    virtual void Initialize(KLSessionInformation& session);
    virtual void NotifySessionStart(KLSessionInformation& session);
    virtual void NotifySessionEnd(KLSessionInformation& session);
};

class KLSessionInfoInitializerOSX : public KLSessionInfoInitializer
{
};

}  // namespace klnetwork
