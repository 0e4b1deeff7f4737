#include "core/wire/BCommand.h"

#include <algorithm>
#include <cstring>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CommandIdCounter.h"
#include "platform/process/ProcessInfo.h"

#if defined(__SANITIZE_ADDRESS__)
#define KL_LIST_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KL_LIST_POISONING 1
#endif
#endif
#if defined(KL_LIST_POISONING)
#include <sanitizer/asan_interface.h>
#define KL_POISON_LIST(list, bytes) ASAN_POISON_MEMORY_REGION(list, bytes)
#define KL_UNPOISON_LIST(list, bytes) ASAN_UNPOISON_MEMORY_REGION(list, bytes)
#else
#define KL_POISON_LIST(list, bytes) static_cast<void>(list)
#define KL_UNPOISON_LIST(list, bytes) static_cast<void>(list)
#endif

namespace klhelper
{

namespace
{

// The lists of kListRoom entries that a thread keeps after freeing them,
// for its next commands: at most kCachedLists, handed back to the heap when
// the thread ends. Poisoned for the address sanitizer while kept.
constexpr unsigned kCachedLists = 16;
struct CachedLists
{
    void* lists[kCachedLists];
    std::size_t bytes;  // of each list
    unsigned count;
    bool releaseRegistered;
    bool released;  // the thread is ending: no more keeping
};
// Trivially destructible, so that every thread's is there (zero) without
// set-up and stays readable until the thread's memory is gone.
thread_local CachedLists t_cachedLists;

struct CachedListsRelease
{
    ~CachedListsRelease()
    {
        CachedLists& cache = t_cachedLists;
        cache.released = true;
        while (cache.count != 0)
        {
            void* list = cache.lists[--cache.count];
            KL_UNPOISON_LIST(list, cache.bytes);
            ::operator delete(list);
        }
    }
};

// A shared buffer of `length` bytes that the caller fills at once (so no
// zero-fill first).
std::shared_ptr<std::uint8_t> NewOwnedBytes(const void* bytes, std::uint32_t length)
{
    std::shared_ptr<std::uint8_t> buffer(new std::uint8_t[length],
                                         std::default_delete<std::uint8_t[]>());
    std::memcpy(buffer.get(), bytes, length);
    return buffer;
}

CommandIdCounter& ProcessCommandIds()
{
    static CommandIdCounter counter(
        CommandIdCounter::SeedForProcess(static_cast<std::uint32_t>(klplatform::ProcessId())));
    return counter;
}

// The counter is seeded at program start, as soon as this library is loaded.
[[maybe_unused]] const CommandIdCounter& g_seededAtStart = ProcessCommandIds();

}  // namespace

// --- The parameter lists' room

void* BCommand::AllocateList(std::size_t bytes)
{
    CachedLists& cache = t_cachedLists;
    if (bytes == kListRoom * sizeof(ParameterMap::Entry) && cache.count != 0)
    {
        void* list = cache.lists[--cache.count];
        KL_UNPOISON_LIST(list, bytes);
        return list;
    }
    return ::operator new(bytes);
}

void BCommand::FreeList(void* list, std::size_t bytes) noexcept
{
    CachedLists& cache = t_cachedLists;
    if (bytes == kListRoom * sizeof(ParameterMap::Entry) && cache.count < kCachedLists &&
        !cache.released)
    {
        if (!cache.releaseRegistered)
        {
            // Made on the thread's first keep; it runs when the thread ends.
            thread_local CachedListsRelease release;
            cache.releaseRegistered = true;
            cache.bytes = bytes;
        }
        KL_POISON_LIST(list, bytes);
        cache.lists[cache.count++] = list;
        return;
    }
    ::operator delete(list);
}

// --- Construction

BCommand::BCommand(std::uint8_t commandType, std::uint8_t commandClass,
                   const std::shared_ptr<const BCommand>& request)
    : m_commandType(commandType)
{
    if (commandClass != 0)
    {
        StoreCopy(kParamCommandClass, &commandClass, 1);
    }
    if (request)
    {
        StoreUInt32(kParamRequestId, request->GetParamUInt(kParamCommandId).second);
    }
}

BCommand::BCommand(std::uint8_t commandType, std::uint32_t a, std::uint32_t b,
                   const ByteArrayTuple& data)
    : m_commandType(commandType)
{
    StoreUInt32(6, a);
    StoreUInt32(22, b);
    if (data.length != 0)
    {
        AddParam(93, data);
    }
    const std::uint8_t commandClass = 3;
    StoreCopy(kParamCommandClass, &commandClass, 1);
}

BCommand::BCommand(std::uint8_t commandType, std::uint32_t routing) : m_commandType(commandType)
{
    const std::uint8_t commandClass = 4;
    StoreCopy(kParamCommandClass, &commandClass, 1);
    StoreUInt32(kParamRouting, routing);
}

BCommand::BCommand(std::uint8_t commandType, StreamType streamType) : m_commandType(commandType)
{
    const std::uint8_t commandClass = 4;
    StoreCopy(kParamCommandClass, &commandClass, 1);
    StoreUInt32(kParamStreamType, streamType);
}

BCommand::BCommand(std::uint8_t commandType, const ParticipantIdentifier& participant)
    : m_commandType(commandType)
{
    const std::uint8_t commandClass = 4;
    StoreCopy(kParamCommandClass, &commandClass, 1);
    StoreUInt32(kParamRouting, 1);
    StoreUInt64(kParamTargetParticipant, static_cast<std::uint64_t>(participant.ToInt64()));
}

// --- The parameter list

BCommand::ParameterMap::iterator BCommand::ParameterMap::lower_bound(std::uint8_t number)
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), number,
                            [](const Entry& entry, std::uint8_t n) { return entry.first < n; });
}

BCommand::ParameterMap::const_iterator BCommand::ParameterMap::lower_bound(
    std::uint8_t number) const
{
    return std::lower_bound(m_entries.begin(), m_entries.end(), number,
                            [](const Entry& entry, std::uint8_t n) { return entry.first < n; });
}

BCommand::ParameterMap::iterator BCommand::ParameterMap::find(std::uint8_t number)
{
    auto found = lower_bound(number);
    return found != end() && found->first == number ? found : end();
}

BCommand::ParameterMap::const_iterator BCommand::ParameterMap::FindSearched(
    std::uint8_t number) const
{
    auto found = lower_bound(number);
    return found != end() && found->first == number ? found : end();
}

void BCommand::ParameterMap::insert(const_iterator position, std::uint8_t number,
                                    Parameter parameter)
{
    m_entries.emplace(position, number, std::move(parameter));
}

void BCommand::ParameterMap::erase(std::uint8_t number)
{
    auto found = find(number);
    if (found != end())
    {
        m_entries.erase(found);
    }
}

// --- Copies and moves

BCommand::BCommand(const BCommand& other) : m_commandType(other.m_commandType)
{
    m_parameters.reserve(other.m_parameters.size());
    for (const auto& [number, parameter] : other.m_parameters)
    {
        Parameter copy = parameter;
        if (parameter.borrowed != nullptr)
        {
            copy.owned = NewOwnedBytes(parameter.borrowed, parameter.length);
            copy.borrowed = nullptr;
        }
        m_parameters.append(number, std::move(copy));
    }
}

BCommand& BCommand::operator=(const BCommand& other)
{
    if (this != &other)
    {
        BCommand copy(other);
        *this = std::move(copy);
    }
    return *this;
}

BCommand::BCommand(BCommand&& other) noexcept
    : m_commandType(other.m_commandType), m_parameters(std::move(other.m_parameters))
{
    other.Clear();
}

BCommand& BCommand::operator=(BCommand&& other) noexcept
{
    if (this != &other)
    {
        m_commandType = other.m_commandType;
        m_parameters = std::move(other.m_parameters);
        other.Clear();
    }
    return *this;
}

BCommand::~BCommand() = default;

void BCommand::Clear()
{
    m_commandType = 0;
    m_parameters.clear();
}

// --- Adding

void BCommand::Store(std::uint8_t number, Parameter parameter)
{
    // Parsed and built commands mostly add in ascending order: append then.
    const bool above = m_parameters.size() == 0 || (m_parameters.end() - 1)->first < number;
    auto existing = above ? m_parameters.end() : m_parameters.lower_bound(number);
    if (existing != m_parameters.end() && existing->first == number)
    {
        existing->second = std::move(parameter);
        return;
    }
    // The wire count is one byte: a 256th parameter would make it 0 and a
    // reader would then see none of them.
    if (m_parameters.size() >= 255)
    {
        Log(LogFormat(L"BCommand::AddParam: parameter %1% not added, %2% already holds 255 "
                      L"parameters") %
                static_cast<int>(number) % ToString(),
            LogLevelError);
        return;
    }
    if (above)
    {
        // Room for a built command's usual few parameters at once, instead
        // of growing one by one.
        if (m_parameters.capacity() == 0)
        {
            m_parameters.reserve(kListRoom);
        }
        m_parameters.append(number, std::move(parameter));
        return;
    }
    m_parameters.insert(existing, number, std::move(parameter));
}

BCommand::Parameter* BCommand::AppendAbove(std::uint8_t number)
{
    const std::size_t count = m_parameters.size();
    if ((count != 0 && (m_parameters.end() - 1)->first >= number) || count >= 255)
    {
        return nullptr;
    }
    if (m_parameters.capacity() == 0)
    {
        m_parameters.reserve(kListRoom);
    }
    return &m_parameters.append(number);
}

void BCommand::StoreOwned(std::uint8_t number, std::shared_ptr<std::uint8_t> bytes,
                          std::uint32_t length)
{
    if (Parameter* appended = AppendAbove(number))
    {
        appended->length = length;
        if (length != 0)
        {
            appended->owned = std::move(bytes);
        }
        return;
    }
    Parameter parameter;
    parameter.length = length;
    if (length != 0)
    {
        parameter.owned = std::move(bytes);
    }
    Store(number, std::move(parameter));
}

void BCommand::StoreCopy(std::uint8_t number, const void* bytes, std::uint32_t length)
{
    if (length != 0 && length <= kInlineBytes)
    {
        if (Parameter* appended = AppendAbove(number))
        {
            appended->length = length;
            std::memcpy(appended->local.data(), bytes, length);
            return;
        }
        Parameter parameter;
        parameter.length = length;
        std::memcpy(parameter.local.data(), bytes, length);
        Store(number, std::move(parameter));
        return;
    }
    StoreOwned(number, length != 0 ? NewOwnedBytes(bytes, length) : nullptr, length);
}

void BCommand::StoreUInt64(std::uint8_t number, std::uint64_t value)
{
    std::uint8_t bytes[8];
    WriteLE64(bytes, value);
    StoreCopy(number, bytes, 8);
}

void BCommand::StoreList(std::uint8_t number, const std::vector<ByteArrayTuple>& elements)
{
    std::uint64_t total = 0;
    for (const ByteArrayTuple& element : elements)
    {
        total += 4u + element.length;
    }
    if (total > 0xFFFFFFFFu)
    {
        throw CException("BCommand::SetParamVector(): list too long");
    }
    const auto length = static_cast<std::uint32_t>(total);
    std::shared_ptr<std::uint8_t> buffer(new std::uint8_t[length],
                                         std::default_delete<std::uint8_t[]>());
    std::uint8_t* out = buffer.get();
    for (const ByteArrayTuple& element : elements)
    {
        WriteLE32(out, element.length);
        out += 4;
        if (element.length != 0)
        {
            std::memcpy(out, element.Data(), element.length);
            out += element.length;
        }
    }
    StoreOwned(number, std::move(buffer), length);
}

void BCommand::AddParam(std::uint8_t number, const void* bytes, std::int32_t length, bool copy)
{
    if (length < 0)
    {
        throw CException("parameter too long");
    }
    if (length == 0 || bytes == nullptr)
    {
        return;
    }
    if (copy)
    {
        StoreCopy(number, bytes, static_cast<std::uint32_t>(length));
        return;
    }
    Parameter parameter;
    parameter.length = static_cast<std::uint32_t>(length);
    parameter.borrowed = static_cast<const std::uint8_t*>(bytes);
    Store(number, std::move(parameter));
}

void BCommand::RefuseMissingBytes(std::uint8_t number, std::uint32_t length) const
{
    // Such a parameter could not be serialised; refuse it here, where the
    // faulty caller is still on the stack.
    Log(LogFormat(L"BCommand::AddParam: parameter %1% of %2% has length %3% but no data") %
            static_cast<int>(number) % ToString() % length,
        LogLevelError);
    throw CException("BCommand::AddParam(): parameter has a length but no data");
}

void BCommand::AddParam(std::uint8_t number, const ByteArrayTuple& tuple)
{
    if (tuple.length != 0 && !tuple.data)
    {
        RefuseMissingBytes(number, tuple.length);
    }
    StoreOwned(number, tuple.data, tuple.length);
}

void BCommand::AddParam(std::uint8_t number, const ByteArray& array, bool copy)
{
    if (array.GetLength() != 0 && array.GetData() == nullptr)
    {
        RefuseMissingBytes(number, array.GetLength());
    }
    if (copy)
    {
        StoreCopy(number, array.GetData(), array.GetLength());
    }
    else
    {
        StoreOwned(number, array.GetSharedData(), array.GetLength());
    }
}

void BCommand::AddParam(std::uint8_t number, const std::wstring& text)
{
    AddParam(number, WStringToUtf16Tuple(text, true));
}

void BCommand::AddParam(std::uint8_t number, const std::string& text)
{
    if (!text.empty())
    {
        AddParamKeepEmpty(number, text);
    }
}

void BCommand::AddParamKeepEmpty(std::uint8_t number, const std::string& text)
{
    if (text.size() > 0xFFFFFFFFu)
    {
        throw CException("parameter too long");
    }
    StoreCopy(number, text.data(), static_cast<std::uint32_t>(text.size()));
}

void BCommand::SetEmptyParam(std::uint8_t number)
{
    Store(number, Parameter());
}

void BCommand::AddParamGUID(std::uint8_t number, const std::uint8_t* guid)
{
    if (guid != nullptr)
    {
        StoreCopy(number, guid, 16);
    }
}

void BCommand::SetParticipantIdentifier(const ParticipantIdentifier& participant)
{
    StoreUInt64(kParamParticipant, static_cast<std::uint64_t>(participant.ToInt64()));
}

void BCommand::SetParamVectorOfString(std::uint8_t number, const std::vector<std::wstring>& texts)
{
    SetParamVector(number, texts,
                   [](const std::wstring& text) { return WStringToUtf16Tuple(text, false); });
}

// --- Reading

ByteArrayTuple BCommand::GetParam(std::uint8_t number) const
{
    const Parameter* parameter = Find(number);
    if (parameter == nullptr || parameter->length == 0)
    {
        return ByteArrayTuple();
    }
    if (parameter->borrowed != nullptr || parameter->IsInline())
    {
        // The caller's buffer (or this command) may go away before the tuple
        // does.
        return ByteArrayTuple(parameter->length,
                              NewOwnedBytes(parameter->Bytes(), parameter->length));
    }
    return ByteArrayTuple(parameter->length, parameter->owned);
}

std::uint32_t BCommand::GetParam(std::uint8_t number, std::shared_ptr<std::uint8_t>& bytes) const
{
    if (!HasParam(number))
    {
        return 0;
    }
    ByteArrayTuple tuple = GetParam(number);
    bytes = std::move(tuple.data);
    return tuple.length;
}

ByteArray BCommand::GetParamByteArray(std::uint8_t number) const
{
    const ByteArrayTuple tuple = GetParam(number);
    if (tuple.length == 0)
    {
        return ByteArray();
    }
    return ByteArray(tuple, true);
}

std::pair<std::uint32_t, std::uint8_t> BCommand::GetParamUChar(std::uint8_t number) const
{
    const std::uint8_t* bytes = FindWidth(number, 1);
    return bytes ? std::make_pair(1u, bytes[0]) : std::make_pair(0u, std::uint8_t{0});
}

std::pair<std::uint32_t, std::uint16_t> BCommand::GetParamUShort(std::uint8_t number) const
{
    const std::uint8_t* bytes = FindWidth(number, 2);
    return bytes ? std::make_pair(2u, ReadLE16(bytes)) : std::make_pair(0u, std::uint16_t{0});
}

std::pair<std::uint32_t, std::int32_t> BCommand::GetParamInt(std::uint8_t number) const
{
    const auto [length, value] = GetParamUInt(number);
    return {length, static_cast<std::int32_t>(value)};
}

std::pair<std::uint32_t, std::uint32_t> BCommand::GetParamUInt(std::uint8_t number) const
{
    const std::uint8_t* bytes = FindWidth(number, 4);
    return bytes ? std::make_pair(4u, ReadLE32(bytes)) : std::make_pair(0u, std::uint32_t{0});
}

std::pair<std::uint32_t, std::int64_t> BCommand::GetParamINT64(std::uint8_t number) const
{
    const auto [length, value] = GetParamUINT64(number);
    return {length, static_cast<std::int64_t>(value)};
}

std::pair<std::uint32_t, std::uint64_t> BCommand::GetParamUINT64(std::uint8_t number) const
{
    const std::uint8_t* bytes = FindWidth(number, 8);
    return bytes ? std::make_pair(8u, ReadLE64(bytes)) : std::make_pair(0u, std::uint64_t{0});
}

std::pair<std::uint32_t, double> BCommand::GetParamDouble(std::uint8_t number) const
{
    const auto [length, bits] = GetParamUINT64(number);
    double value = 0.0;
    if (length != 0)
    {
        std::memcpy(&value, &bits, sizeof value);
    }
    return {length, value};
}

std::pair<std::uint32_t, BCommand::Guid> BCommand::GetParamGUID(std::uint8_t number) const
{
    Guid guid{};
    const std::uint8_t* bytes = FindWidth(number, 16);
    if (bytes == nullptr)
    {
        return {0, guid};
    }
    std::memcpy(guid.data(), bytes, guid.size());
    return {16, guid};
}

std::pair<std::uint32_t, bool> BCommand::GetParamBool(std::uint8_t number) const
{
    const auto [length, value] = GetParamUChar(number);
    return {length, value != 0};
}

std::pair<std::uint32_t, std::wstring> BCommand::GetParamString(std::uint8_t number,
                                                                bool lengthInBytes) const
{
    const Parameter* parameter = Find(number);
    if (parameter == nullptr || parameter->length < 2)
    {
        return {0, std::wstring()};
    }
    const std::uint8_t* bytes = parameter->Bytes();
    const std::uint32_t length = parameter->length;
    if (bytes[length - 1] != 0 || bytes[length - 2] != 0)
    {
        Log(LogFormat(
                L"BCommand::GetParamString(): string not null-terminated, BCmd: %1%, Param: %2%") %
                ToString() % static_cast<int>(number),
            LogLevelCritical);
        return {0, std::wstring()};
    }
    std::wstring text = Utf16ToWString(bytes, length, true);
    const auto characters = static_cast<std::uint32_t>(text.size());
    return {lengthInBytes ? length : characters, std::move(text)};
}

std::pair<std::uint32_t, std::string> BCommand::GetParamStringA(std::uint8_t number) const
{
    const Parameter* parameter = Find(number);
    if (parameter == nullptr || parameter->length == 0)
    {
        return {0, std::string()};
    }
    return {parameter->length,
            std::string(reinterpret_cast<const char*>(parameter->Bytes()), parameter->length)};
}

bool BCommand::HasParam(std::uint8_t number) const
{
    return m_parameters.find(number) != m_parameters.end();
}

ParticipantIdentifier BCommand::GetParticipantIdentifier() const
{
    const auto [length, value] = GetParamINT64(kParamParticipant);
    return length != 0 ? ParticipantIdentifier(value) : ParticipantIdentifier();
}

std::pair<std::uint32_t, std::vector<std::wstring>> BCommand::GetParamVectorOfString(
    std::uint8_t number) const
{
    try
    {
        return GetParamVector(number, [](const ByteArrayTuple& element)
                              { return Utf16TupleToWString(element, false); });
    }
    catch (const CException& exception)
    {
        Log(L"BCommand::GetParamVectorOfString(): Caught exception: " +
                Utf8ToWString(exception.what()),
            LogLevelCritical);
        return {0, {}};
    }
}

std::pair<std::uint32_t, std::vector<std::int32_t>> BCommand::GetParamVectorOfInt(
    std::uint8_t number) const
{
    try
    {
        return GetParamVector(number, DeserializeInteger);
    }
    catch (const CException& exception)
    {
        Log(L"BCommand::GetParamVectorOfInt(): Caught exception: " +
                Utf8ToWString(exception.what()),
            LogLevelCritical);
        return {0, {}};
    }
}

std::pair<std::uint32_t, std::vector<std::int64_t>> BCommand::GetParamVectorOfINT64(
    std::uint8_t number) const
{
    try
    {
        return GetParamVector(number, DeserializeInteger64);
    }
    catch (const CException& exception)
    {
        Log(L"BCommand::GetParamVectorOfINT64(): Caught exception: " +
                Utf8ToWString(exception.what()),
            LogLevelCritical);
        return {0, {}};
    }
}

std::pair<std::uint32_t, std::vector<ByteArrayTuple>> BCommand::GetParamVectorOfByteArray(
    std::uint8_t number) const
{
    try
    {
        return GetParamVector(number, [](const ByteArrayTuple& element) { return element; });
    }
    catch (const CException& exception)
    {
        Log(L"BCommand::GetParamVectorOfByteArray(): Caught exception: " +
                Utf8ToWString(exception.what()),
            LogLevelCritical);
        return {0, {}};
    }
}

std::int64_t BCommand::DeserializeInteger64(const ByteArrayTuple& tuple)
{
    if (tuple.length != 8 || !tuple.data)
    {
        throw CException("BCommand::DeserializeInteger64(): buffer size does not fit");
    }
    return static_cast<std::int64_t>(ReadLE64(tuple.Data()));
}

bool BCommand::DeserializeBool(const ByteArrayTuple& tuple)
{
    if (tuple.length != 1 || !tuple.data)
    {
        throw CException("BCommand::DeserializeBool(): buffer size does not fit");
    }
    return tuple.Data()[0] != 0;
}

// --- Other

std::uint32_t BCommand::NewCommandID()
{
    return ProcessCommandIds().Next();
}

std::wstring BCommand::ToString() const
{
    const auto [length, commandClass] = GetParamUChar(kParamCommandClass);
    return L"CC=" + std::to_wstring(length != 0 ? commandClass : 0) + L" CT=" +
           std::to_wstring(m_commandType);
}

void BCommand::RemoveInternalParams()
{
    for (auto it = m_parameters.lower_bound(kFirstInternalParam); it != m_parameters.end();)
    {
        it = it->first == kParamCommandClass ? std::next(it) : m_parameters.erase(it);
    }
}

void BCommand::RemoveParam(std::uint8_t number)
{
    m_parameters.erase(number);
}

}  // namespace klhelper
