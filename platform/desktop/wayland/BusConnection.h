#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace klplatform
{

// A message of the bus, given back when it goes.
class BusMessage
{
public:
    BusMessage() = default;
    // Takes over one reference to `message`.
    explicit BusMessage(sd_bus_message* message);
    ~BusMessage();
    BusMessage(BusMessage&& other) noexcept;
    BusMessage& operator=(BusMessage&& other) noexcept;
    BusMessage(const BusMessage&) = delete;
    BusMessage& operator=(const BusMessage&) = delete;

    sd_bus_message* Get() const { return m_message; }

private:
    sd_bus_message* m_message = nullptr;
};

// A signal match, removed when it goes.
class BusMatch
{
public:
    BusMatch() = default;
    explicit BusMatch(sd_bus_slot* slot) : m_slot(slot) {}
    ~BusMatch();
    BusMatch(BusMatch&& other) noexcept;
    BusMatch& operator=(BusMatch&& other) noexcept;
    BusMatch(const BusMatch&) = delete;
    BusMatch& operator=(const BusMatch&) = delete;

private:
    sd_bus_slot* m_slot = nullptr;
};

// The session bus (sd-bus), as this process's desktop sessions use it:
// method calls that wait for their reply, signals taken while the caller
// waits for something, and the properties of a dictionary (a{sv}) read by
// name. Every failure throws std::runtime_error with the bus's own error
// name and text.
//
// One thread at a time; the holder serialises its users.
class BusConnection
{
public:
    // The session bus of DBUS_SESSION_BUS_ADDRESS (or of the user's
    // runtime folder).
    static std::unique_ptr<BusConnection> OpenSession();
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sd_bus* Get() const { return m_bus; }
    // This connection's unique name (":1.42").
    std::string UniqueName() const;
    // Whether some connection owns `name` now.
    bool HasOwner(const std::string& name);
    // Whether `name` is owned now or the bus starts its owner on the first
    // call.
    bool CanReach(const std::string& name);

    // Calls a method; `append` adds its arguments to the message. Answers
    // the reply, whose arguments the caller reads.
    using Appender = std::function<void(sd_bus_message*)>;
    BusMessage Call(const std::string& destination, const std::string& path,
                    const std::string& interface, const std::string& member,
                    const Appender& append = nullptr);
    // Reads a property (its variant entered and left for the reader).
    void GetProperty(const std::string& destination, const std::string& path,
                     const std::string& interface, const std::string& member,
                     const std::string& type, const std::function<void(sd_bus_message*)>& read);

    // Calls `handler` for each signal that matches, while this connection is
    // processed (ProcessUntil).
    using SignalHandler = std::function<void(sd_bus_message*)>;
    BusMatch MatchSignal(const std::string& sender, const std::string& path,
                         const std::string& interface, const std::string& member,
                         SignalHandler handler);
    // Whether the connection is still open.
    bool IsOpen() const;
    // Processes what arrives until `done` answers true; false when the time
    // ran out first, or the connection closed.
    bool ProcessUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    explicit BusConnection(sd_bus* bus) : m_bus(bus) {}
    sd_bus* m_bus = nullptr;
};

// Reads a dictionary (a{sv}) at the message's position: each key that
// `readers` names has its variant entered with the reader's type and read
// by it; the others are passed over.
struct VariantReader
{
    std::string type;
    std::function<void(sd_bus_message*)> read;
};
void ReadDictionary(sd_bus_message* message, const std::map<std::string, VariantReader>& readers);

// Throws std::runtime_error("<what>: <error>") for a negative sd-bus result;
// answers it otherwise.
int CheckBus(int result, const char* what);

// Reads the object path (o) at the message's position; throws as CheckBus
// where there is none.
std::string ReadObjectPath(sd_bus_message* reply);

}  // namespace klplatform
