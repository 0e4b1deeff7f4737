#include "platform/keyboard/KeyEventPoster.h"

namespace klplatform
{

struct KeyEventRecorder::State
{
    void Record(Entry entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(std::move(entry));
    }

    mutable std::mutex mutex;
    bool available = true;
    int live = 0;
    std::vector<Entry> entries;
};

class KeyEventRecorder::Source : public KeyEventSource
{
public:
    explicit Source(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    ~Source() override
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        --m_state->live;
        Entry entry;
        entry.kind = Entry::Kind::SourceReleased;
        m_state->entries.push_back(entry);
    }

    void Post(const KeyEvent& event) override
    {
        Entry entry;
        entry.kind = Entry::Kind::Event;
        entry.event = event;
        m_state->Record(entry);
    }

private:
    std::shared_ptr<State> m_state;
};

KeyEventRecorder::KeyEventRecorder() : m_state(std::make_shared<State>()) {}

std::shared_ptr<KeyEventSource> KeyEventRecorder::CreateEventSource()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->available)
    {
        return nullptr;
    }
    ++m_state->live;
    Entry entry;
    entry.kind = Entry::Kind::SourceCreated;
    m_state->entries.push_back(entry);
    return std::make_shared<Source>(m_state);
}

void KeyEventRecorder::SetSourcesAvailable(bool available)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->available = available;
}

std::vector<KeyEventRecorder::Entry> KeyEventRecorder::GetEntries() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->entries;
}

std::vector<KeyEvent> KeyEventRecorder::GetEvents() const
{
    std::vector<KeyEvent> events;
    for (const Entry& entry : GetEntries())
    {
        if (entry.kind == Entry::Kind::Event)
        {
            events.push_back(entry.event);
        }
    }
    return events;
}

int KeyEventRecorder::CountSourcesCreated() const
{
    int count = 0;
    for (const Entry& entry : GetEntries())
    {
        count += entry.kind == Entry::Kind::SourceCreated ? 1 : 0;
    }
    return count;
}

int KeyEventRecorder::CountLiveSources() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->live;
}

void KeyEventRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->entries.clear();
}

std::shared_ptr<KeyEventRecorder> DefaultKeyEventRecorder()
{
    static const std::shared_ptr<KeyEventRecorder> recorder = std::make_shared<KeyEventRecorder>();
    return recorder;
}

}  // namespace klplatform
