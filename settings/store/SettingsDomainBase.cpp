#include "settings/store/SettingsDomainBase.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "core/identity/Guid.h"
#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{
std::wstring UuidText(const SettingsDomainUUID& uuid)
{
    Guid guid;
    std::copy(uuid.begin(), uuid.end(), guid.bytes);
    return GuidToString(guid, GuidFormatDashes);
}

class DumpWriter : public boost::static_visitor<void>
{
public:
    explicit DumpWriter(std::wostringstream& out) : m_out(out) {}
    void operator()(const EVariantUndefined&) const {}
    void operator()(int value) const { m_out << value; }
    void operator()(std::int64_t value) const { m_out << value; }
    void operator()(const std::wstring& value) const { m_out << value; }
    void operator()(bool value) const { m_out << (value ? 1 : 0); }
    void operator()(double value) const { m_out << value; }
    void operator()(const ByteArrayTuple& value) const { m_out << L"Length=" << value.Length(); }
    void operator()(const std::vector<ByteArrayTuple>& values) const
    {
        for (const ByteArrayTuple& value : values)
        {
            m_out << L"\n\t\t\t\t Length=" << value.Length();
        }
    }
    template <typename Element>
    void operator()(const std::vector<Element>& values) const
    {
        for (const Element& value : values)
        {
            m_out << L"\n\t\t\t\t ";
            (*this)(value);
        }
    }

private:
    std::wostringstream& m_out;
};
}  // namespace

SettingsDomainBase::SettingsDomainBase(SettingsDomainType type, std::string name,
                                       std::uint32_t priority, const SettingsDomainUUID& uuid)
    : m_name(std::move(name)), m_uuid(uuid), m_type(type), m_priority(priority)
{
}

SettingsDomainBase::~SettingsDomainBase() = default;

void SettingsDomainBase::SetValue(const std::wstring& key, const PropertyValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_values[key] = value;
}

PropertyValue SettingsDomainBase::GetValue(const std::wstring& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_values.find(key);
    return found == m_values.end() ? PropertyValue() : found->second;
}

bool SettingsDomainBase::IsEmpty() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_values.empty();
}

std::wstring SettingsDomainBase::ValueToDumpText(const PropertyValue& value)
{
    std::wostringstream out;
    boost::apply_visitor(DumpWriter(out), static_cast<const PropertyValueVariant&>(value));
    return out.str();
}

std::wstring SettingsDomainBase::Dump(bool withValues, const KeyFilter& filter) const
{
    std::wostringstream out;
    out << L"UUID:\t\t" << UuidText(m_uuid) << L"\n";
    out << L"Name:\t\t" << Utf8ToWString(m_name) << L"\n";
    out << L"Priority:\t" << m_priority << L"\n";
    out << L"Type:\t\t";
    switch (m_type)
    {
        case Defaults:
            out << L"Defaults\n";
            break;
        case Persistent:
            out << L"Persistent\n";
            break;
        case Enforced:
            out << L"Enforced\n";
            break;
    }
    if (withValues)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& entry : m_values)
        {
            if (!filter || filter(entry.first))
            {
                out << L"\t\t\t" << entry.first << L": " << ValueToDumpText(entry.second) << L"\n";
            }
        }
    }
    return out.str();
}

void SettingsDomainBase::ForEachValue(const ValueFunction& function, bool lock) const
{
    std::unique_lock<std::recursive_mutex> guard(m_mutex, std::defer_lock);
    if (lock)
    {
        guard.lock();
        for (const auto& entry : m_values)
        {
            function(entry.first, entry.second);
        }
        return;
    }
    std::vector<std::pair<std::wstring, PropertyValue>> copies;
    {
        std::lock_guard<std::recursive_mutex> copyLock(m_mutex);
        copies.assign(m_values.begin(), m_values.end());
    }
    for (const auto& entry : copies)
    {
        function(entry.first, entry.second);
    }
}

}  // namespace klhelper
