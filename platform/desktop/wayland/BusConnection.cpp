#include "platform/desktop/wayland/BusConnection.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace klplatform
{
namespace
{

// sd-bus waits in microseconds.
std::uint64_t Microseconds(std::chrono::steady_clock::duration duration)
{
    const auto count = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

int DeliverSignal(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    (*static_cast<BusConnection::SignalHandler*>(userdata))(message);
    return 0;
}

void ForgetHandler(void* userdata)
{
    delete static_cast<BusConnection::SignalHandler*>(userdata);
}

}  // namespace

int CheckBus(int result, const char* what)
{
    if (result < 0)
    {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(-result));
    }
    return result;
}

std::string ReadObjectPath(sd_bus_message* reply)
{
    const char* path = nullptr;
    CheckBus(sd_bus_message_read(reply, "o", &path), "the answer holds no object");
    return path;
}

BusMessage::BusMessage(sd_bus_message* message) : m_message(message) {}

BusMessage::~BusMessage()
{
    sd_bus_message_unref(m_message);
}

BusMessage::BusMessage(BusMessage&& other) noexcept
    : m_message(std::exchange(other.m_message, nullptr))
{
}

BusMessage& BusMessage::operator=(BusMessage&& other) noexcept
{
    if (this != &other)
    {
        sd_bus_message_unref(m_message);
        m_message = std::exchange(other.m_message, nullptr);
    }
    return *this;
}

BusMatch::~BusMatch()
{
    sd_bus_slot_unref(m_slot);
}

BusMatch::BusMatch(BusMatch&& other) noexcept : m_slot(std::exchange(other.m_slot, nullptr)) {}

BusMatch& BusMatch::operator=(BusMatch&& other) noexcept
{
    if (this != &other)
    {
        sd_bus_slot_unref(m_slot);
        m_slot = std::exchange(other.m_slot, nullptr);
    }
    return *this;
}

std::unique_ptr<BusConnection> BusConnection::OpenSession()
{
    sd_bus* bus = nullptr;
    CheckBus(sd_bus_open_user(&bus), "the session bus cannot be opened");
    return std::unique_ptr<BusConnection>(new BusConnection(bus));
}

BusConnection::~BusConnection()
{
    // Flushed first: a session's last Stop must reach its peer.
    sd_bus_flush_close_unref(m_bus);
}

std::string BusConnection::UniqueName() const
{
    const char* name = nullptr;
    CheckBus(sd_bus_get_unique_name(m_bus, &name), "the bus gave no name");
    return name;
}

bool BusConnection::HasOwner(const std::string& name)
{
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result = sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", &error, &reply,
                                          "s", name.c_str());
    sd_bus_error_free(&error);
    BusMessage held(reply);
    int owned = 0;
    return result >= 0 && sd_bus_message_read(reply, "b", &owned) >= 0 && owned != 0;
}

bool BusConnection::CanReach(const std::string& name)
{
    if (HasOwner(name))
    {
        return true;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int result =
        sd_bus_call_method(m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListActivatableNames", &error, &reply, "");
    sd_bus_error_free(&error);
    BusMessage held(reply);
    char** names = nullptr;
    if (result < 0 || sd_bus_message_read_strv(reply, &names) < 0)
    {
        return false;
    }
    bool found = false;
    for (char** each = names; *each != nullptr; ++each)
    {
        found = found || name == *each;
        free(*each);
    }
    free(names);
    return found;
}

BusMessage BusConnection::Call(const std::string& destination, const std::string& path,
                               const std::string& interface, const std::string& member,
                               const Appender& append)
{
    sd_bus_message* call = nullptr;
    CheckBus(sd_bus_message_new_method_call(m_bus, &call, destination.c_str(), path.c_str(),
                                            interface.c_str(), member.c_str()),
             "a call cannot be made");
    BusMessage held(call);
    if (append)
    {
        append(call);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // A peer's answer may wait on its user (a dialog's question is asked
    // with a request object, not here), so a call takes at most this long.
    constexpr std::uint64_t kReplyMicroseconds = 20 * 1000 * 1000;
    const int result = sd_bus_call(m_bus, call, kReplyMicroseconds, &error, &reply);
    if (result < 0)
    {
        const std::string text =
            std::string(interface) + "." + member + ": " +
            (error.name != nullptr ? error.name : "") + " " +
            (error.message != nullptr ? error.message : std::strerror(-result));
        sd_bus_error_free(&error);
        throw std::runtime_error(text);
    }
    return BusMessage(reply);
}

void BusConnection::GetProperty(const std::string& destination, const std::string& path,
                                const std::string& interface, const std::string& member,
                                const std::string& type,
                                const std::function<void(sd_bus_message*)>& read)
{
    BusMessage reply =
        Call(destination, path, "org.freedesktop.DBus.Properties", "Get",
             [&](sd_bus_message* call)
             {
                 CheckBus(sd_bus_message_append(call, "ss", interface.c_str(), member.c_str()),
                          "a property's name cannot be added");
             });
    CheckBus(sd_bus_message_enter_container(reply.Get(), 'v', type.c_str()),
             "the property has another type");
    read(reply.Get());
    CheckBus(sd_bus_message_exit_container(reply.Get()), "the property is malformed");
}

BusMatch BusConnection::MatchSignal(const std::string& sender, const std::string& path,
                                    const std::string& interface, const std::string& member,
                                    SignalHandler handler)
{
    auto* held = new SignalHandler(std::move(handler));
    sd_bus_slot* slot = nullptr;
    const int result = sd_bus_match_signal(m_bus, &slot, sender.empty() ? nullptr : sender.c_str(),
                                           path.empty() ? nullptr : path.c_str(), interface.c_str(),
                                           member.c_str(), DeliverSignal, held);
    if (result < 0)
    {
        delete held;
        CheckBus(result, "a signal cannot be watched");
    }
    sd_bus_slot_set_destroy_callback(slot, ForgetHandler);
    return BusMatch(slot);
}

bool BusConnection::IsOpen() const
{
    return sd_bus_is_open(m_bus) > 0;
}

bool BusConnection::ProcessUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        const int processed = sd_bus_process(m_bus, nullptr);
        if (processed < 0)
        {
            return false;
        }
        if (processed > 0)
        {
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
        {
            return false;
        }
        if (sd_bus_wait(m_bus, Microseconds(deadline - now)) < 0)
        {
            return false;
        }
    }
    return true;
}

void ReadDictionary(sd_bus_message* message, const std::map<std::string, VariantReader>& readers)
{
    CheckBus(sd_bus_message_enter_container(message, 'a', "{sv}"), "no dictionary");
    while (CheckBus(sd_bus_message_enter_container(message, 'e', "sv"), "a malformed entry") > 0)
    {
        const char* key = nullptr;
        CheckBus(sd_bus_message_read(message, "s", &key), "an entry without its key");
        const auto reader = readers.find(key);
        const char* contents = nullptr;
        char kind = 0;
        CheckBus(sd_bus_message_peek_type(message, &kind, &contents), "an entry without value");
        if (reader != readers.end() && contents != nullptr && reader->second.type == contents)
        {
            CheckBus(sd_bus_message_enter_container(message, 'v', contents), "a malformed value");
            reader->second.read(message);
            CheckBus(sd_bus_message_exit_container(message), "a malformed value");
        }
        else
        {
            CheckBus(sd_bus_message_skip(message, "v"), "a malformed value");
        }
        CheckBus(sd_bus_message_exit_container(message), "a malformed entry");
    }
    CheckBus(sd_bus_message_exit_container(message), "a malformed dictionary");
}

}  // namespace klplatform
