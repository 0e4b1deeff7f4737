#include "platform/desktop/wayland/PortalRemoteDesktop.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "platform/desktop/wayland/PortalResults.h"

namespace klplatform
{
namespace
{

constexpr char kPortalName[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kRemoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";
constexpr char kScreenCast[] = "org.freedesktop.portal.ScreenCast";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";

// SelectDevices' types, SelectSources' types and cursor modes.
constexpr std::uint32_t kKeyboard = 1;
constexpr std::uint32_t kPointer = 2;
constexpr std::uint32_t kMonitor = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kCursorMetadata = 4;
// Remembered until the person revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// The portal versions that take persist_mode and restore_token, and
// cursor_mode.
constexpr std::uint32_t kRemoteDesktopPersists = 2;
constexpr std::uint32_t kScreenCastPersists = 4;
constexpr std::uint32_t kScreenCastCursorModes = 2;
// A request the portal answers without asking anybody comes within this.
constexpr std::chrono::milliseconds kQuickAnswer{20000};
// While the person is asked, whether the set-up was abandoned is looked at
// this often.
constexpr std::chrono::milliseconds kAbandonedCheck{100};

// The part of a request's or session's path that names this connection:
// its unique name without the colon, dots as underscores.
std::string SenderPart(const std::string& uniqueName)
{
    std::string part = uniqueName.substr(uniqueName.rfind(':') + 1);
    for (char& c : part)
    {
        if (c == '.')
        {
            c = '_';
        }
    }
    return part;
}

std::string RandomSuffix()
{
    std::random_device device;
    return std::to_string(device() % 1000000000u);
}

void AppendOption(sd_bus_message* call, const char* key, const char* type, const void* value)
{
    CheckBus(sd_bus_message_open_container(call, 'e', "sv"), "an option");
    CheckBus(sd_bus_message_append_basic(call, 's', key), "an option's name");
    CheckBus(sd_bus_message_open_container(call, 'v', type), "an option's value");
    CheckBus(sd_bus_message_append_basic(call, type[0], value), "an option's value");
    CheckBus(sd_bus_message_close_container(call), "an option's value");
    CheckBus(sd_bus_message_close_container(call), "an option");
}

void AppendUInt(sd_bus_message* call, const char* key, std::uint32_t value)
{
    AppendOption(call, key, "u", &value);
}

void AppendString(sd_bus_message* call, const char* key, const std::string& value)
{
    AppendOption(call, key, "s", value.c_str());
}

void AppendBool(sd_bus_message* call, const char* key, bool value)
{
    const int flag = value ? 1 : 0;
    AppendOption(call, key, "b", &flag);
}

}  // namespace

struct PortalRemoteDesktop::Response
{
    PortalAnswer answer = PortalAnswer::Ended;
    BusMessage message;
};

bool PortalRemoteDesktop::IsOffered(BusConnection& bus)
{
    return bus.CanReach(kPortalName);
}

PortalRemoteDesktop::PortalRemoteDesktop(std::unique_ptr<BusConnection> bus, const Options& options)
    : m_bus(std::move(bus)), m_options(options), m_senderPart(SenderPart(m_bus->UniqueName()))
{
    const char* sessionInterface = m_options.input ? kRemoteDesktop : kScreenCast;
    const std::string sessionToken = "kl_session_" + RandomSuffix();
    {
        Response created = Request(sessionInterface, "CreateSession", nullptr,
                                   [&](sd_bus_message* call)
                                   { AppendString(call, "session_handle_token", sessionToken); });
        if (created.answer != PortalAnswer::Granted)
        {
            throw std::runtime_error("the desktop portal made no session");
        }
        m_session = ReadSessionHandle(created.message.Get());
    }
    m_closed.Watch(*m_bus, kPortalName, m_session, kSession);
    try
    {
        const std::uint32_t castVersion = Version(kScreenCast);
        const std::uint32_t desktopVersion = m_options.input ? Version(kRemoteDesktop) : 0;
        // The person's choice to be remembered is asked for, and kept, by
        // the session's own interface.
        const bool persistsInDevices = m_options.input && desktopVersion >= kRemoteDesktopPersists;
        const bool persistsInSources = !m_options.input && castVersion >= kScreenCastPersists;
        const auto persist = [&](sd_bus_message* call)
        {
            AppendUInt(call, "persist_mode", kPersistUntilRevoked);
            if (!m_options.restoreToken.empty())
            {
                AppendString(call, "restore_token", m_options.restoreToken);
            }
        };
        const auto session = [&](sd_bus_message* call)
        { CheckBus(sd_bus_message_append(call, "o", m_session.c_str()), "the session"); };
        if (m_options.input)
        {
            const Response devices = Request(kRemoteDesktop, "SelectDevices", session,
                                             [&](sd_bus_message* call)
                                             {
                                                 AppendUInt(call, "types", kKeyboard | kPointer);
                                                 if (persistsInDevices)
                                                 {
                                                     persist(call);
                                                 }
                                             });
            if (devices.answer != PortalAnswer::Granted)
            {
                throw PortalRefusal("the desktop portal took no keyboard and pointer", false);
            }
        }
        std::uint32_t cursorModes = 0;
        if (castVersion >= kScreenCastCursorModes)
        {
            try
            {
                m_bus->GetProperty(
                    kPortalName, kPortalPath, kScreenCast, "AvailableCursorModes", "u",
                    [&](sd_bus_message* value) {
                        CheckBus(sd_bus_message_read(value, "u", &cursorModes), "the cursor modes");
                    });
            }
            catch (const std::runtime_error&)
            {
                cursorModes = 0;
            }
        }
        const Response sources = Request(kScreenCast, "SelectSources", session,
                                         [&](sd_bus_message* call)
                                         {
                                             AppendUInt(call, "types", kMonitor);
                                             AppendBool(call, "multiple", true);
                                             if ((cursorModes & kCursorMetadata) != 0)
                                             {
                                                 AppendUInt(call, "cursor_mode", kCursorMetadata);
                                             }
                                             else if ((cursorModes & kCursorEmbedded) != 0)
                                             {
                                                 AppendUInt(call, "cursor_mode", kCursorEmbedded);
                                             }
                                             if (persistsInSources)
                                             {
                                                 persist(call);
                                             }
                                         });
        if (sources.answer != PortalAnswer::Granted)
        {
            throw PortalRefusal("the desktop portal took no monitors", false);
        }
        Response started = Request(
            sessionInterface, "Start",
            [&](sd_bus_message* call)
            { CheckBus(sd_bus_message_append(call, "os", m_session.c_str(), ""), "the session"); },
            nullptr);
        if (started.answer == PortalAnswer::Cancelled)
        {
            throw PortalRefusal("the person at the desktop did not allow sharing it", true);
        }
        if (started.answer != PortalAnswer::Granted)
        {
            throw PortalRefusal("the desktop's dialog ended without allowing the sharing", false);
        }
        PortalStartResults results = ReadStartResults(started.message.Get());
        m_streams = std::move(results.streams);
        m_restoreToken = std::move(results.restoreToken);
        if (m_options.input && (results.devices & (kKeyboard | kPointer)) != (kKeyboard | kPointer))
        {
            throw PortalRefusal("the person at the desktop did not allow its keyboard and pointer",
                                true);
        }
    }
    catch (...)
    {
        try
        {
            m_bus->Call(kPortalName, m_session, kSession, "Close");
        }
        catch (const std::runtime_error&)
        {
            // Closed already; the bus's end closes it otherwise.
        }
        throw;
    }
}

PortalRemoteDesktop::~PortalRemoteDesktop()
{
    if (m_closed.Closed())
    {
        return;
    }
    try
    {
        m_bus->Call(kPortalName, m_session, kSession, "Close");
    }
    catch (const std::runtime_error&)
    {
        // Closed already (the portal ended it); the bus's end closes it
        // otherwise.
    }
}

PortalRemoteDesktop::Response PortalRemoteDesktop::Request(const std::string& interface,
                                                           const std::string& member,
                                                           const Appender& arguments,
                                                           const Appender& options)
{
    const std::string token = "kl" + std::to_string(++m_tokens) + "_" + RandomSuffix();
    std::string path = std::string(kPortalPath) + "/request/" + m_senderPart + "/" + token;
    Response response;
    bool answered = false;
    const auto watch = [&](const std::string& on)
    {
        return m_bus->MatchSignal(kPortalName, on, kRequest, "Response",
                                  [&](sd_bus_message* message)
                                  {
                                      if (!answered)
                                      {
                                          response.message =
                                              BusMessage(sd_bus_message_ref(message));
                                          answered = true;
                                      }
                                  });
    };
    // Watched before the call: the answer may come before the call's reply.
    BusMatch match = watch(path);
    const std::string handle = ReadObjectPath(
        m_bus
            ->Call(kPortalName, kPortalPath, interface, member,
                   [&](sd_bus_message* call)
                   {
                       if (arguments)
                       {
                           arguments(call);
                       }
                       CheckBus(sd_bus_message_open_container(call, 'a', "{sv}"), "the options");
                       AppendString(call, "handle_token", token);
                       if (options)
                       {
                           options(call);
                       }
                       CheckBus(sd_bus_message_close_container(call), "the options");
                   })
            .Get());
    if (handle != path)
    {
        // A portal that names its requests itself.
        path = handle;
        match = watch(path);
    }
    // Only Start asks the person; the others answer at once.
    const bool asks = member == "Start";
    const auto deadline =
        std::chrono::steady_clock::now() + (asks ? m_options.dialogWait : kQuickAnswer);
    bool abandoned = false;
    while (!answered && std::chrono::steady_clock::now() < deadline)
    {
        if (asks && m_options.abandoned && m_options.abandoned())
        {
            abandoned = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!m_bus->ProcessUntil([&] { return answered; },
                                 asks ? std::min(left, kAbandonedCheck) : left) &&
            !answered && !m_bus->IsOpen())
        {
            break;
        }
    }
    if (!answered)
    {
        try
        {
            m_bus->Call(kPortalName, path, kRequest, "Close");
        }
        catch (const std::runtime_error&)
        {
            // Ended already.
        }
        if (abandoned)
        {
            throw PortalRefusal(
                "the sharing was given up before the person at the desktop "
                "answered",
                false);
        }
        if (asks)
        {
            throw PortalRefusal("nobody answered the desktop's dialog in time", false);
        }
        throw std::runtime_error("the desktop portal did not answer " + member);
    }
    CheckBus(sd_bus_message_rewind(response.message.Get(), 1), "the response");
    response.answer = ReadPortalAnswer(response.message.Get());
    return response;
}

std::uint32_t PortalRemoteDesktop::Version(const char* interface)
{
    std::uint32_t version = 1;
    try
    {
        m_bus->GetProperty(kPortalName, kPortalPath, interface, "version", "u",
                           [&](sd_bus_message* value)
                           { CheckBus(sd_bus_message_read(value, "u", &version), "the version"); });
    }
    catch (const std::runtime_error&)
    {
        // The first versions had no such property.
    }
    return version;
}

int PortalRemoteDesktop::OpenPipeWireRemote()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    BusMessage reply = m_bus->Call(
        kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
        [&](sd_bus_message* call)
        { CheckBus(sd_bus_message_append(call, "oa{sv}", m_session.c_str(), 0), "the session"); });
    int fd = -1;
    CheckBus(sd_bus_message_read(reply.Get(), "h", &fd), "the portal gave no PipeWire remote");
    // The message owns its descriptor; the caller gets its own.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
    {
        throw std::runtime_error(std::string("the PipeWire remote cannot be kept: ") +
                                 std::strerror(errno));
    }
    return own;
}

std::string PortalRemoteDesktop::WhyEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed.Take(*m_bus);
}

void PortalRemoteDesktop::Notify(const std::string& member, const Appender& append)
{
    if (!m_options.input)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A closed session takes no more input.
    if (!m_closed.Take(*m_bus).empty())
    {
        return;
    }
    m_bus->Call(kPortalName, kPortalPath, kRemoteDesktop, member,
                [&](sd_bus_message* call)
                {
                    CheckBus(sd_bus_message_append(call, "oa{sv}", m_session.c_str(), 0),
                             "the session");
                    append(call);
                });
}

void PortalRemoteDesktop::MovePointer(std::size_t stream, double x, double y)
{
    if (stream >= m_streams.size())
    {
        return;
    }
    Notify("NotifyPointerMotionAbsolute",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "udd", m_streams[stream].node, x, y),
                        "the pointer's place");
           });
}

void PortalRemoteDesktop::SetButton(EvdevButton button, bool down)
{
    Notify("NotifyPointerButton",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "iu", static_cast<std::int32_t>(button),
                                              down ? 1u : 0u),
                        "the button");
           });
}

void PortalRemoteDesktop::Scroll(bool horizontal, std::int32_t steps)
{
    Notify(
        "NotifyPointerAxisDiscrete", [&](sd_bus_message* call)
        { CheckBus(sd_bus_message_append(call, "ui", horizontal ? 1u : 0u, steps), "the wheel"); });
}

void PortalRemoteDesktop::SetKeySym(std::uint32_t keysym, bool down)
{
    Notify("NotifyKeyboardKeysym",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "iu", static_cast<std::int32_t>(keysym),
                                              down ? 1u : 0u),
                        "the key");
           });
}

void PortalRemoteDesktop::SetKeyCode(std::uint32_t code, bool down)
{
    Notify("NotifyKeyboardKeycode",
           [&](sd_bus_message* call)
           {
               CheckBus(sd_bus_message_append(call, "iu", static_cast<std::int32_t>(code),
                                              down ? 1u : 0u),
                        "the key");
           });
}

}  // namespace klplatform
