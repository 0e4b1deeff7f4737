#include "settings/plist/StoragePlistBase.h"

#include <cmath>
#include <limits>

#include "settings/store/SettingsExceptions.h"
#include "settings/userdefaults/FoundationConversions.h"

namespace klhelper
{
namespace
{
std::vector<std::string> SplitKeyPath(const std::wstring& key)
{
    const std::wstring text = key.substr(0, key.find(L'\0'));
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t separator = text.find(L'\\', start);
        components.push_back(WStringToPlistText(text.substr(start, separator - start)));
        if (separator == std::wstring::npos)
        {
            return components;
        }
        start = separator + 1;
    }
}

// Sets or removes the value at components[index..] below `dictionary`, then
// drops the dictionaries along the path that became empty.
void SetAtPath(PlistValue::DictionaryType& dictionary, const std::vector<std::string>& components,
               std::size_t index, const PlistValue* value)
{
    const std::string& name = components[index];
    if (index + 1 == components.size())
    {
        if (value != nullptr)
        {
            dictionary[name] = *value;
        }
        else
        {
            dictionary.erase(name);
        }
        return;
    }
    // A missing child or one that is no dictionary becomes an empty dictionary,
    // as the platform's preferences do; pruning removes it again when nothing
    // is stored below it.
    auto found = dictionary.find(name);
    if (found == dictionary.end() || !found->second.Is(PlistValue::Type::Dictionary))
    {
        found = dictionary.insert_or_assign(name, PlistValue::Dictionary()).first;
    }
    SetAtPath(found->second.MutableDictionary(), components, index + 1, value);
    if (found->second.DictionaryValue().empty())
    {
        dictionary.erase(found);
    }
}

template <typename Number>
bool ExactNumber(const PlistValue& value, Number& out)
{
    if (value.Is(PlistValue::Type::Integer))
    {
        const std::int64_t number = value.IntegerValue();
        if (number < static_cast<std::int64_t>(std::numeric_limits<Number>::min()) ||
            number > static_cast<std::int64_t>(std::numeric_limits<Number>::max()))
        {
            return false;
        }
        out = static_cast<Number>(number);
        return true;
    }
    if (value.Is(PlistValue::Type::Real))
    {
        const double number = value.RealValue();
        // The upper bound is exclusive: 2^63 is not an int64.
        const double upper = std::ldexp(1.0, std::numeric_limits<Number>::digits);
        if (!std::isfinite(number) || number != std::trunc(number) ||
            number < static_cast<double>(std::numeric_limits<Number>::min()) || number >= upper)
        {
            return false;
        }
        out = static_cast<Number>(number);
        return true;
    }
    return false;
}

bool ExactDouble(const PlistValue& value, double& out)
{
    if (value.Is(PlistValue::Type::Real))
    {
        out = value.RealValue();
        return true;
    }
    if (value.Is(PlistValue::Type::Integer))
    {
        const std::int64_t number = value.IntegerValue();
        const double converted = static_cast<double>(number);
        if (converted >= std::ldexp(1.0, 63) || static_cast<std::int64_t>(converted) != number)
        {
            return false;
        }
        out = converted;
        return true;
    }
    return false;
}

template <typename Number>
std::vector<Number> ExactNumberVector(const PlistValue& array)
{
    std::vector<Number> numbers;
    for (const PlistValue& element : array.ArrayValue())
    {
        Number number = 0;
        if (ExactNumber(element, number))
        {
            numbers.push_back(number);
        }
    }
    return numbers;
}
}  // namespace

StoragePlistBase::StoragePlistBase(std::string applicationId, PreferenceUserScope userScope,
                                   PreferenceHostScope hostScope)
    : m_domain(std::move(applicationId), userScope, hostScope)
{
    MigrateFlatPathKeys();
}

StoragePlistBase::~StoragePlistBase() = default;

void StoragePlistBase::MigrateFlatPathKeys()
{
    for (const std::string& key : m_domain.CopyKeyList())
    {
        if (key.find('\\') == std::string::npos)
        {
            continue;
        }
        const std::wstring wideKey = Utf8PlistTextToWString(key);
        const std::optional<PlistValue> value = m_domain.CopyValue(key);
        if (value)
        {
            SetValue(wideKey, &*value);
        }
        m_domain.SetValue(key, nullptr);
    }
}

void StoragePlistBase::SetValue(const std::wstring& key, const PlistValue* value)
{
    const std::vector<std::string> components = SplitKeyPath(key);
    if (components.size() == 1)
    {
        m_domain.SetValue(components[0], value);
        return;
    }
    m_domain.Modify(
        [&](PreferenceDomain::Dictionary& entries)
        {
            const auto found = entries.find(components[0]);
            const bool existed = found != entries.end();
            const PlistValue before = existed ? found->second : PlistValue();
            PlistValue top = existed && before.Is(PlistValue::Type::Dictionary)
                                 ? before
                                 : PlistValue::Dictionary();
            SetAtPath(top.MutableDictionary(), components, 1, value);
            if (top.DictionaryValue().empty())
            {
                entries.erase(components[0]);
                return existed;
            }
            entries[components[0]] = top;
            return !existed || !(before == top);
        });
}

std::optional<PlistValue> StoragePlistBase::CopyValue(const std::wstring& key) const
{
    const std::vector<std::string> components = SplitKeyPath(key);
    std::optional<PlistValue> value = m_domain.CopyValue(components[0]);
    for (std::size_t i = 1; value && i < components.size(); ++i)
    {
        if (!value->Is(PlistValue::Type::Dictionary))
        {
            return std::nullopt;
        }
        const auto& entries = value->DictionaryValue();
        const auto found = entries.find(components[i]);
        if (found == entries.end())
        {
            return std::nullopt;
        }
        PlistValue child = found->second;
        value = std::move(child);
    }
    return value;
}

PlistValue StoragePlistBase::CopyExisting(const std::wstring& key) const
{
    std::optional<PlistValue> value = CopyValue(key);
    if (!value)
    {
        throw CEntryNotFoundException(key);
    }
    return std::move(*value);
}

void StoragePlistBase::Load() {}

bool StoragePlistBase::Synchronize()
{
    return m_domain.Synchronize();
}

bool StoragePlistBase::IsAvailable()
{
    return true;
}

void StoragePlistBase::SetInt(const std::wstring& key, std::int32_t value)
{
    const PlistValue number = PlistValue::Integer(value);
    SetValue(key, &number);
}

std::int32_t StoragePlistBase::GetInt(const std::wstring& key)
{
    std::int32_t number = 0;
    if (!ExactNumber(CopyExisting(key), number))
    {
        throw CEntryNotFoundException(key);
    }
    return number;
}

void StoragePlistBase::SetInt64(const std::wstring& key, std::int64_t value)
{
    const PlistValue number = PlistValue::Integer(value);
    SetValue(key, &number);
}

std::int64_t StoragePlistBase::GetInt64(const std::wstring& key)
{
    std::int64_t number = 0;
    if (!ExactNumber(CopyExisting(key), number))
    {
        throw CEntryNotFoundException(key);
    }
    return number;
}

void StoragePlistBase::SetDouble(const std::wstring& key, double value)
{
    const PlistValue number = PlistValue::Real(value);
    SetValue(key, &number);
}

double StoragePlistBase::GetDouble(const std::wstring& key)
{
    double number = 0.0;
    if (!ExactDouble(CopyExisting(key), number))
    {
        throw CEntryNotFoundException(key);
    }
    return number;
}

void StoragePlistBase::SetString(const std::wstring& key, const std::wstring& value)
{
    const PlistValue text = PlistStringFromWString(value);
    SetValue(key, &text);
}

std::wstring StoragePlistBase::GetString(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::String))
    {
        throw CEntryNotFoundException(key);
    }
    return PlistTextToWString(&value);
}

void StoragePlistBase::SetByteArray(const std::wstring& key, const ByteArrayTuple& value)
{
    const PlistValue data = PlistDataFromByteArray(value);
    SetValue(key, &data);
}

ByteArrayTuple StoragePlistBase::GetByteArray(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Data))
    {
        throw CEntryNotFoundException(key);
    }
    return ByteArrayFromPlistData(&value);
}

void StoragePlistBase::SetStringVector(const std::wstring& key,
                                       const std::vector<std::wstring>& value)
{
    const PlistValue array = PlistArrayFromStringVector(value);
    SetValue(key, &array);
}

void StoragePlistBase::SetIntVector(const std::wstring& key, const std::vector<int>& value)
{
    const PlistValue array = PlistArrayFromIntVector(value);
    SetValue(key, &array);
}

void StoragePlistBase::SetInt64Vector(const std::wstring& key,
                                      const std::vector<std::int64_t>& value)
{
    PlistValue array = PlistValue::Array();
    for (const std::int64_t number : value)
    {
        array.MutableArray().push_back(PlistValue::Integer(number));
    }
    SetValue(key, &array);
}

void StoragePlistBase::SetBoolVector(const std::wstring& key, const std::vector<bool>& value)
{
    const PlistValue array = PlistArrayFromBoolVector(value);
    SetValue(key, &array);
}

void StoragePlistBase::SetByteArrayVector(const std::wstring& key,
                                          const std::vector<ByteArrayTuple>& value)
{
    const PlistValue array = PlistArrayFromDataVector(value);
    SetValue(key, &array);
}

std::vector<std::wstring> StoragePlistBase::GetStringVector(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Array))
    {
        throw CEntryNotFoundException(key);
    }
    return StringVectorFromPlistArray(&value);
}

std::vector<int> StoragePlistBase::GetIntVector(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Array))
    {
        throw CEntryNotFoundException(key);
    }
    return ExactNumberVector<int>(value);
}

std::vector<std::int64_t> StoragePlistBase::GetInt64Vector(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Array))
    {
        throw CEntryNotFoundException(key);
    }
    return ExactNumberVector<std::int64_t>(value);
}

std::vector<bool> StoragePlistBase::GetBoolVector(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Array))
    {
        throw CEntryNotFoundException(key);
    }
    std::vector<bool> flags;
    for (const PlistValue& element : value.ArrayValue())
    {
        std::int64_t number = 0;
        if (element.Is(PlistValue::Type::Boolean))
        {
            flags.push_back(element.BooleanValue());
        }
        else if (ExactNumber(element, number))
        {
            flags.push_back(number != 0);
        }
    }
    return flags;
}

std::vector<ByteArrayTuple> StoragePlistBase::GetByteArrayVector(const std::wstring& key)
{
    const PlistValue value = CopyExisting(key);
    if (!value.Is(PlistValue::Type::Array))
    {
        throw CEntryNotFoundException(key);
    }
    return DataVectorFromPlistArray(&value);
}

void StoragePlistBase::DeleteValue(const std::wstring& key)
{
    SetValue(key, nullptr);
}

void StoragePlistBase::SelectSubStorage(const std::wstring&) {}

bool StoragePlistBase::HasValue(const std::wstring& key)
{
    return CopyValue(key).has_value();
}

int StoragePlistBase::GetUserScope()
{
    switch (m_domain.GetUserScope())
    {
        case PreferenceUserScope::AnyUser:
            return 1;
        case PreferenceUserScope::CurrentUser:
            return 2;
    }
    return 0;
}

}  // namespace klhelper
