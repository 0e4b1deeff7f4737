#include "gui/mainwindow/ads/AdTrigger.h"

#include "gui/mainwindow/ads/CAdHandler.h"

namespace klgui
{

void AdTrigger::AddCondition(std::int32_t index, std::int32_t expected)
{
    m_conditions[index] = Condition{index, expected};
}

bool AdTrigger::IsSatisfied() const
{
    return m_messageID != 0 && AllConditionsMet();
}

bool AdTrigger::AllConditionsMet() const
{
    for (const auto& entry : m_conditions)
    {
        if (!CheckCondition(entry.second))
        {
            return false;
        }
    }
    return true;
}

bool AdTrigger::CheckCondition(const Condition& condition)
{
    const auto handler = CAdHandler::Peek();
    if (!handler)
    {
        return false;
    }
    const std::int32_t value = handler->GetTriggerValue(condition.index);
    if (condition.index == CAdHandler::kSessionDuration ||
        condition.index == CAdHandler::kIdleDuration)
    {
        return value >= condition.expected;
    }
    return value == condition.expected;
}

}  // namespace klgui
