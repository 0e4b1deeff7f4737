#include "core/wire/BCommandReader.h"

#include "core/wire/BCommand.h"

namespace klhelper
{

namespace
{
template <typename T>
bool Assign(const std::pair<std::uint32_t, T>& result, T& value)
{
    if (result.first == 0)
    {
        return false;
    }
    value = result.second;
    return true;
}
}  // namespace

bool BCommandReader::TryGet(std::uint8_t number, ByteArrayTuple& value) const
{
    if (m_command == nullptr)
    {
        return false;
    }
    ByteArrayTuple parameter = m_command->GetParam(number);
    if (parameter.length == 0)
    {
        return false;
    }
    value = std::move(parameter);
    return true;
}

bool BCommandReader::TryGet(std::uint8_t number, bool& value) const
{
    return m_command != nullptr && Assign(m_command->GetParamBool(number), value);
}

bool BCommandReader::TryGet(std::uint8_t number, std::int32_t& value) const
{
    return m_command != nullptr && Assign(m_command->GetParamInt(number), value);
}

bool BCommandReader::TryGet(std::uint8_t number, std::uint32_t& value) const
{
    return m_command != nullptr && Assign(m_command->GetParamUInt(number), value);
}

bool BCommandReader::TryGet(std::uint8_t number, std::wstring& value) const
{
    if (m_command == nullptr)
    {
        return false;
    }
    std::wstring text = m_command->GetParamString(number).second;
    if (text.empty())
    {
        return false;
    }
    value = std::move(text);
    return true;
}

}  // namespace klhelper
