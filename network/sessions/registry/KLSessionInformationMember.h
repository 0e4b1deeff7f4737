#pragma once

namespace klnetwork
{

class KLSessionInformation;

// The base of every member object that a session record carries. The record
// owns its members and tells each of them, in the record's member order,
// once the session has been set up and once it has finished; both hooks do
// nothing here.
//
// Threads: the hooks run on the I/O worker, from the session registry (set
// up) and the session control (finished). The back pointer stays valid for
// the member's whole life, since the record owns the member.
class KLSessionInformationMember
{
public:
    explicit KLSessionInformationMember(KLSessionInformation& session) : m_session(session) {}
    virtual ~KLSessionInformationMember() = default;
    KLSessionInformationMember(const KLSessionInformationMember&) = delete;
    KLSessionInformationMember& operator=(const KLSessionInformationMember&) = delete;

    virtual void OnSessionCreated() {}
    virtual void OnSessionEnded() {}

    KLSessionInformation& GetSession() const { return m_session; }

private:
    KLSessionInformation& m_session;
};

}  // namespace klnetwork
