#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace klgui
{

// A value a model object publishes under a key path: a flag or a text.
using BoundValue = std::variant<bool, std::string>;

// The boolean value of a bound value: a flag as it is; a text is true when
// it starts with "Y", "y", "T", "t" or a digit 1 to 9 (after blanks), as the
// platform reads texts.
bool BoolValue(const BoundValue& value);
// The text of a bound value: a text as it is, a flag as "1" or "0".
std::string StringValue(const BoundValue& value);

// A model object whose properties controls bind to: each change of a key
// path's value tells that key path's observers the new value. Observers are
// told on the thread that sets the value, without the object's lock, so an
// observer may add or remove observers; one removed while a change is being
// told (by an observer told before it) is not told any more. Main thread in
// the interface.
class KLObservableObject
{
public:
    using Observer = std::function<void(const std::string& keyPath, const BoundValue& value)>;
    using Token = std::uint64_t;

    void SetValue(const std::string& keyPath, BoundValue value);
    std::optional<BoundValue> GetValue(const std::string& keyPath) const;

    // With `initial`, the observer is told the current value at once (when
    // there is one).
    Token AddObserver(const std::string& keyPath, Observer observer, bool initial = false);
    void RemoveObserver(Token token);
    // How many observers the key path has; tests read it.
    std::size_t ObserverCount(const std::string& keyPath) const;

private:
    struct Registration
    {
        std::string keyPath;
        std::shared_ptr<Observer> observer;
        // Set under the lock when removed: a change gathered before still
        // holds the observer, and must not call it.
        std::shared_ptr<bool> removed;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, BoundValue> m_values;
    std::map<Token, Registration> m_observers;
    Token m_nextToken = 1;
};

}  // namespace klgui
