#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/desktop/wayland/RemoteDesktopSession.h"
#include "platform/desktop/wayland/SessionClosedWatch.h"

struct sd_bus_message;

namespace klplatform
{

// The person at the desktop refused the session in the portal's dialog, or
// the dialog ended without an answer (Answered says which); the message
// says so in words.
class PortalRefusal : public std::runtime_error
{
public:
    PortalRefusal(const std::string& what, bool answered)
        : std::runtime_error(what), m_answered(answered)
    {
    }
    // The person said no (rather than the dialog going without an answer).
    bool Answered() const { return m_answered; }

private:
    bool m_answered;
};

// A remote-desktop session through the desktop portal
// (org.freedesktop.portal.RemoteDesktop with its ScreenCast half on the
// session bus): the person at the desktop is asked in the desktop's own
// dialog for its monitors, keyboard and pointer, and may choose to be
// remembered, which gives a restore token for the next session's start
// without the dialog. The streams come from the portal's own PipeWire
// remote, the cursor as their metadata where the portal offers it.
class PortalRemoteDesktop : public RemoteDesktopSession
{
public:
    struct Options
    {
        // A token an earlier session's start gave; empty: ask.
        std::string restoreToken;
        // False: the screen only, through the ScreenCast portal, whose
        // session takes no input.
        bool input = true;
        // How long the person may take in the dialog.
        std::chrono::milliseconds dialogWait = std::chrono::minutes(2);
        // Asked while the dialog is open: true gives up on the person's
        // answer (the program is ending) and closes the dialog.
        std::function<bool()> abandoned;
    };

    // Whether the session bus has the portal (running or to be started).
    static bool IsOffered(BusConnection& bus);

    // Sets the session up on `bus`, the person's dialog included; throws
    // PortalRefusal when the person refused or did not answer in time, and
    // std::runtime_error when the portal fails.
    PortalRemoteDesktop(std::unique_ptr<BusConnection> bus, const Options& options);
    ~PortalRemoteDesktop() override;

    // The token that starts the next session without a dialog; empty when
    // the person did not choose to be remembered.
    const std::string& GetRestoreToken() const { return m_restoreToken; }

    const std::vector<CastStream>& GetStreams() const override { return m_streams; }
    int OpenPipeWireRemote() override;
    void MovePointer(std::size_t stream, double x, double y) override;
    void SetButton(EvdevButton button, bool down) override;
    void Scroll(bool horizontal, std::int32_t steps) override;
    void SetKeySym(std::uint32_t keysym, bool down) override;
    void SetKeyCode(std::uint32_t code, bool down) override;
    std::string WhyEnded() override;

private:
    using Appender = std::function<void(sd_bus_message*)>;
    // Calls a method that answers with a request object and waits for the
    // request's Response: `arguments` adds what comes before the options,
    // `options` entries to the options (after handle_token). Answers the
    // response with its results next to read.
    struct Response;
    Response Request(const std::string& interface, const std::string& member,
                     const Appender& arguments, const Appender& options);
    std::uint32_t Version(const char* interface);
    void Notify(const std::string& member, const Appender& append);

    std::mutex m_mutex;
    std::unique_ptr<BusConnection> m_bus;
    Options m_options;
    std::string m_senderPart;
    std::uint32_t m_tokens = 0;
    std::string m_session;
    std::string m_restoreToken;
    std::vector<CastStream> m_streams;
    SessionClosedWatch m_closed;
};

}  // namespace klplatform
