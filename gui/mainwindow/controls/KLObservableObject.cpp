/*
 * Keeps values under key paths and passes each new value to the observers of that path. One mutex
 * guards the value map, the observer map and the token counter, and it is released before
 * callbacks run, so a callback can call back into the object. A change therefore works on copies
 * of the registrations, and a flag shared between copy and map entry tells it of a removal made in
 * the meantime.
 */
#include "gui/mainwindow/controls/KLObservableObject.h"

#include <vector>

namespace klgui
{

bool BoolValue(const BoundValue& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
    {
        return *flag;
    }
    const std::string& text = std::get<std::string>(value);
    // Only the first character after blanks and tabs counts: "  yes" and "10" give true, while
    // "01", "-1" and an empty text give false.
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
    {
        return false;
    }
    const char first = text[start];
    return first == 'Y' || first == 'y' || first == 'T' || first == 't' ||
           (first >= '1' && first <= '9');
}

std::string StringValue(const BoundValue& value)
{
    if (const bool* flag = std::get_if<bool>(&value))
    {
        return *flag ? "1" : "0";
    }
    return std::get<std::string>(value);
}

void KLObservableObject::SetValue(const std::string& keyPath, BoundValue value)
{
    std::vector<Registration> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied, not moved, as the loop below still passes `value` on. It is not compared with
        // the old value, so setting an equal one tells the observers again.
        m_values[keyPath] = value;
        for (const auto& entry : m_observers)
        {
            if (entry.second.keyPath == keyPath)
            {
                observers.push_back(entry.second);
            }
        }
    }
    for (const auto& registration : observers)
    {
        {
            // An observer told before may have removed this one (its
            // owner, a control, may be gone with it).
            std::lock_guard<std::mutex> lock(m_mutex);
            if (*registration.removed)
            {
                continue;
            }
        }
        (*registration.observer)(keyPath, value);
    }
}

std::optional<BoundValue> KLObservableObject::GetValue(const std::string& keyPath) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_values.find(keyPath);
    if (found == m_values.end())
    {
        return std::nullopt;
    }
    return found->second;
}

KLObservableObject::Token KLObservableObject::AddObserver(const std::string& keyPath,
                                                          Observer observer, bool initial)
{
    auto shared = std::make_shared<Observer>(std::move(observer));
    Token token = 0;
    std::optional<BoundValue> current;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        token = m_nextToken++;
        m_observers[token] = {keyPath, shared, std::make_shared<bool>(false)};
        const auto found = m_values.find(keyPath);
        if (initial && found != m_values.end())
        {
            current = found->second;
        }
    }
    // This call comes before the caller has the token, so the observer cannot use it to remove
    // itself during the initial call.
    if (current)
    {
        (*shared)(keyPath, *current);
    }
    return token;
}

void KLObservableObject::RemoveObserver(Token token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tokens count up from 1, so 0 names no observer, and removing the same token twice does
    // nothing the second time.
    const auto found = m_observers.find(token);
    if (found != m_observers.end())
    {
        *found->second.removed = true;
        m_observers.erase(found);
    }
}

std::size_t KLObservableObject::ObserverCount(const std::string& keyPath) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = 0;
    for (const auto& entry : m_observers)
    {
        count += entry.second.keyPath == keyPath ? 1 : 0;
    }
    return count;
}

}  // namespace klgui
