#pragma once

#include <cstdint>
#include <map>

namespace klgui
{

// One trigger of an in-app message: its type (1 to 5), the message it
// shows and the conditions on the trigger values that must hold. Condition
// indices 2 and 3 (durations) hold when the value reaches the expected one,
// the others when it is equal. The values come from the process-wide
// in-app message handler; without one no condition holds.
//
// Threads: built by the list request, read under the handler's trigger lock.
class AdTrigger
{
public:
    struct Condition
    {
        std::int32_t index = 0;
        std::int32_t expected = 0;
    };

    AdTrigger(std::int32_t type, std::int32_t messageID) : m_type(type), m_messageID(messageID) {}
    virtual ~AdTrigger() = default;

    std::int32_t GetType() const { return m_type; }
    std::int32_t GetAdId() const { return m_messageID; }
    void AddCondition(std::int32_t index, std::int32_t expected);
    bool IsSatisfied() const;
    bool AllConditionsMet() const;
    static bool CheckCondition(const Condition& condition);

private:
    std::int32_t m_type;
    std::int32_t m_messageID;
    std::map<std::int32_t, Condition> m_conditions;
};

}  // namespace klgui
