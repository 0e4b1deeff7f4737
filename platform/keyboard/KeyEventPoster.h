#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klplatform
{

// One keyboard event as it is posted into the login session: a platform key
// code (the Mac virtual key codes), the direction, the modifier flags set on
// it and, for typed characters without a key, the attached UTF-16 text.
struct KeyEvent
{
    std::uint16_t keyCode = 0;
    bool isKeyDown = false;
    std::uint32_t flags = 0;
    std::u16string text;

    bool operator==(const KeyEvent& other) const
    {
        return keyCode == other.keyCode && isKeyDown == other.isKeyDown && flags == other.flags &&
               text == other.text;
    }
};

// The event source of key injection. Events can only be made while a source
// is held. One thread at a time per source (the injector that owns it).
class KeyEventSource
{
public:
    virtual ~KeyEventSource() = default;
    // Posts the event at the session's event tap.
    virtual void Post(const KeyEvent& event) = 0;
};

// Makes event sources; answers null when no source can be made.
class KeyEventPoster
{
public:
    virtual ~KeyEventPoster() = default;
    virtual std::shared_ptr<KeyEventSource> CreateEventSource() = 0;
};

// The headless poster of this application: nothing reaches a display; every
// event source made and every event posted is kept, in order, so the
// sequence can be inspected. Any thread.
class KeyEventRecorder : public KeyEventPoster
{
public:
    struct Entry
    {
        enum class Kind
        {
            SourceCreated,
            SourceReleased,
            Event
        };
        Kind kind = Kind::Event;
        KeyEvent event;
    };

    std::shared_ptr<KeyEventSource> CreateEventSource() override;

    // When false, CreateEventSource answers null (as a failing system call).
    void SetSourcesAvailable(bool available);

    std::vector<Entry> GetEntries() const;
    // Only the posted events, in order.
    std::vector<KeyEvent> GetEvents() const;
    int CountSourcesCreated() const;
    // Sources made and not yet released.
    int CountLiveSources() const;
    void Clear();

private:
    class Source;
    struct State;

    // Shared with the sources made, which may outlive the recorder.
    std::shared_ptr<State> m_state;

public:
    KeyEventRecorder();
};

// The poster used by key injection when none is given: one process-wide
// recorder (this headless application never types into a real session).
std::shared_ptr<KeyEventRecorder> DefaultKeyEventRecorder();

}  // namespace klplatform
