#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klhelper
{
class BCommand;
class ISettings;
class ParticipantIdentifier;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
class ISessionManager;
}  // namespace klshared

namespace klgui
{

// What the session handlers reach outside the session objects: the user
// settings ("ClientIdOfSession", "ShowInfo"), the machine's local IPv4
// address and the server message layer. Empty members take the process's.
struct SessionHandlerEnvironment
{
    std::function<std::shared_ptr<klhelper::ISettings>()> settings;
    std::function<std::uint32_t()> localIPv4;
    // Asks the server message layer for a message (force off).
    std::function<void(int messageID)> requestMessage;

    SessionHandlerEnvironment WithDefaults() const;
};

// The own participant of a session: the local IPv4 address for a LAN
// connection, else the machine's ID ("ClientIdOfSession"), and the session ID.
klhelper::ParticipantIdentifier OwnParticipantOfSession(
    const klshared::CConnectParam& param, const SessionHandlerEnvironment& environment);

// The part of the session handlers that both managers share: the network
// side's session information (class 2, type 12) for the manager's own
// sessions. Threads: the link's general strand.
class IpcClientServerBaseCommandHandlerImpl
{
public:
    IpcClientServerBaseCommandHandlerImpl(std::weak_ptr<klshared::ISessionManager> manager,
                                          SessionHandlerEnvironment environment);
    virtual ~IpcClientServerBaseCommandHandlerImpl();

    // Traffic figures and the connection text into the session, the partner
    // codes, LAN flag, own participant, value 9 and texts into its connect
    // parameters, "ShowInfo" off for a partner of code 2, 3 or 9, and the
    // server messages 6 and 14 for an unusual value 7. Always false (not
    // consumed), so that the other manager's handler gets the command too.
    virtual bool UpdateSessionInfo(const klhelper::BCommand& command);

protected:
    const SessionHandlerEnvironment& Environment() const { return m_environment; }

private:
    const std::weak_ptr<klshared::ISessionManager> m_manager;
    const SessionHandlerEnvironment m_environment;
};

}  // namespace klgui
