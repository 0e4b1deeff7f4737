#include "settings/storage/StoragePlistBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "settings/store/SettingsExceptions.h"
#include "settings/userdefaults/FoundationConversions.h"

namespace klhelper
{
namespace
{
using Dictionary = PlistValue::DictionaryType;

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

// The components of a top-level key in its stored (UTF-8) form; a backslash
// byte never occurs inside a longer UTF-8 sequence.
std::vector<std::string> SplitStoredKey(const std::string& key)
{
    std::vector<std::string> components;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t separator = key.find('\\', start);
        components.push_back(key.substr(start, separator - start));
        if (separator == std::string::npos)
        {
            return components;
        }
        start = separator + 1;
    }
}

std::string FlatKey(const std::vector<std::string>& components)
{
    std::string key = components[0];
    for (std::size_t i = 1; i < components.size(); ++i)
    {
        key += '\\';
        key += components[i];
    }
    return key;
}

// Whether a value that is no dictionary lies on the path above its last
// component, so that writing the path would replace it.
bool PathIsBlocked(const Dictionary& entries, const std::vector<std::string>& components)
{
    const Dictionary* level = &entries;
    for (std::size_t i = 0; i + 1 < components.size(); ++i)
    {
        const auto found = level->find(components[i]);
        if (found == level->end())
        {
            return false;
        }
        if (!found->second.Is(PlistValue::Type::Dictionary))
        {
            return true;
        }
        level = &found->second.DictionaryValue();
    }
    return false;
}

const PlistValue* FindAtPath(const Dictionary& entries, const std::vector<std::string>& components)
{
    const Dictionary* level = &entries;
    for (std::size_t i = 0;; ++i)
    {
        const auto found = level->find(components[i]);
        if (found == level->end())
        {
            return nullptr;
        }
        if (i + 1 == components.size())
        {
            return &found->second;
        }
        if (!found->second.Is(PlistValue::Type::Dictionary))
        {
            return nullptr;
        }
        level = &found->second.DictionaryValue();
    }
}

// Sets or removes the value at components[index..] below `dictionary`, then
// drops the dictionaries along the path that became empty.
void SetAtPath(Dictionary& dictionary, const std::vector<std::string>& components,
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

std::optional<PlistValue> CopyEntry(const Dictionary& entries, const std::string& key)
{
    const auto found = entries.find(key);
    return found == entries.end() ? std::nullopt : std::optional<PlistValue>(found->second);
}

// Where a key's value is: a key of several components may be stored flat
// (the whole path as one top-level name), and that form comes first.
const PlistValue* FindValue(const Dictionary& entries, const std::vector<std::string>& components)
{
    if (components.size() > 1)
    {
        const auto flat = entries.find(FlatKey(components));
        if (flat != entries.end())
        {
            return &flat->second;
        }
    }
    return FindAtPath(entries, components);
}

// The settings carry unsigned 64-bit numbers in their signed 64-bit kind, so a
// negative number written where an unsigned one above the signed range is
// stored is that unsigned number again: it goes back in the same form.
PlistValue Int64ToStore(std::int64_t number, const PlistValue* stored)
{
    if (number < 0 && stored != nullptr && stored->Is(PlistValue::Type::Integer) &&
        stored->IsAboveInt64())
    {
        return PlistValue::UnsignedInteger(static_cast<std::uint64_t>(number));
    }
    return PlistValue::Integer(number);
}

template <typename Number>
bool ExactNumber(const PlistValue& value, Number& out)
{
    if (value.Is(PlistValue::Type::Integer) && value.IsAboveInt64())
    {
        // Only the 64-bit kind carries it, as its 64 bits (see Int64ToStore).
        if constexpr (std::is_same_v<Number, std::int64_t>)
        {
            out = value.IntegerValue();
            return true;
        }
        return false;
    }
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
    if (value.Is(PlistValue::Type::Integer) && !value.IsAboveInt64())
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
    const auto isPath = [](const auto& entry)
    { return entry.first.find('\\') != std::string::npos; };
    const std::shared_ptr<const Dictionary> current = m_domain.Snapshot();
    if (std::none_of(current->begin(), current->end(), isPath))
    {
        return;
    }
    m_domain.Modify(
        [&](Dictionary& entries)
        {
            std::vector<std::string> flatKeys;
            for (const auto& entry : entries)
            {
                if (isPath(entry))
                {
                    flatKeys.push_back(entry.first);
                }
            }
            bool changed = false;
            for (const std::string& key : flatKeys)
            {
                const std::vector<std::string> components = SplitStoredKey(key);
                if (PathIsBlocked(entries, components))
                {
                    continue;
                }
                const PlistValue value = std::move(entries.at(key));
                entries.erase(key);
                SetAtPath(entries, components, 0, &value);
                changed = true;
            }
            return changed;
        });
}

void StoragePlistBase::SetValue(const std::wstring& key, const PlistValue* value)
{
    ChangeValue(key, [value](const PlistValue*)
                { return value != nullptr ? std::optional<PlistValue>(*value) : std::nullopt; });
}

void StoragePlistBase::ChangeValue(
    const std::wstring& key,
    const std::function<std::optional<PlistValue>(const PlistValue*)>& make)
{
    const std::vector<std::string> components = SplitKeyPath(key);
    const std::string flatKey = FlatKey(components);
    m_domain.Modify(
        [&](Dictionary& entries)
        {
            const auto flat = entries.find(flatKey);
            if (flat != entries.end() || components.size() == 1)
            {
                const std::optional<PlistValue> before =
                    flat != entries.end() ? std::optional<PlistValue>(flat->second) : std::nullopt;
                const std::optional<PlistValue> after = make(before ? &*before : nullptr);
                if (after)
                {
                    entries[flatKey] = *after;
                    return before != after;
                }
                bool changed = false;
                if (flat != entries.end())
                {
                    entries.erase(flat);
                    changed = true;
                }
                // A flat key that a writer put back beside the path's value:
                // deleting the key removes both.
                if (components.size() > 1 && !PathIsBlocked(entries, components))
                {
                    const std::optional<PlistValue> top = CopyEntry(entries, components[0]);
                    SetAtPath(entries, components, 0, nullptr);
                    changed = changed || top != CopyEntry(entries, components[0]);
                }
                return changed;
            }
            const std::optional<PlistValue> before = CopyEntry(entries, components[0]);
            const std::optional<PlistValue> after = make(FindAtPath(entries, components));
            SetAtPath(entries, components, 0, after ? &*after : nullptr);
            return before != CopyEntry(entries, components[0]);
        });
}

std::optional<PlistValue> StoragePlistBase::CopyValue(const std::wstring& key) const
{
    const std::shared_ptr<const Dictionary> entries = m_domain.Snapshot();
    const PlistValue* value = FindValue(*entries, SplitKeyPath(key));
    return value != nullptr ? std::optional<PlistValue>(*value) : std::nullopt;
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
    ChangeValue(key, [value](const PlistValue* stored) { return Int64ToStore(value, stored); });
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
    ChangeValue(key,
                [&value](const PlistValue* stored)
                {
                    const bool wasArray = stored != nullptr && stored->Is(PlistValue::Type::Array);
                    PlistValue array = PlistValue::Array();
                    for (std::size_t i = 0; i < value.size(); ++i)
                    {
                        const bool hasElement = wasArray && i < stored->ArrayValue().size();
                        array.MutableArray().push_back(Int64ToStore(
                            value[i], hasElement ? &stored->ArrayValue()[i] : nullptr));
                    }
                    return std::optional<PlistValue>(std::move(array));
                });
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
    // Loading the settings asks this of every registered key, and a new
    // home's file holds none: answered before the key's path is converted,
    // and without copying a value that is there (as CopyValue finds it).
    const std::shared_ptr<const Dictionary> entries = m_domain.Snapshot();
    if (entries->empty())
    {
        return false;
    }
    return FindValue(*entries, SplitKeyPath(key)) != nullptr;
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
