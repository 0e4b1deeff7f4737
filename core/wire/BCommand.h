#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/bytes/ByteArray.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/net/StreamType.h"

namespace klhelper
{

class PropertyValue;  // core/PropertyValue.h, needed by callers of AddParamAny/GetParamAny
class CStreamData;    // core/CStreamData.h

// The command record of every protocol above the transport: a one-byte
// command type and up to 255 parameters numbered 0 to 255, each a byte
// string. Parameters iterate, and travel, in ascending number.
//
// Wire form: type (1 byte), parameter count (1 byte), then per parameter its
// number (1 byte), its length (u32 little-endian) and its bytes.
//
// Numbers 239 to 255 are added by the IPC, session and transport layers:
// 254 command class (1 byte), 255 command ID (4 bytes), 250 ID of the
// answered request, 248 participant identifier, 245/246/247 session routing.
// Those of the local IPC link (the session ID 252, the send flags 251 and
// others) are named in core/wire/IpcLinkVocabulary.h.
//
// A command has no lock: one thread builds or reads it at a time. Copies may
// be read on different threads, since shared byte arrays are never written
// after they were added.
class BCommand
{
public:
    using StreamType = klhelper::StreamType;
    using Guid = std::array<std::uint8_t, 16>;

    static constexpr std::uint8_t kParamCommandClass = 254;
    static constexpr std::uint8_t kParamCommandId = 255;
    static constexpr std::uint8_t kParamRequestId = 250;
    static constexpr std::uint8_t kParamParticipant = 248;
    static constexpr std::uint8_t kParamRouting = 245;
    // The stream a session command belongs to: a `StreamType` in the
    // session form, the stream's ID on screen and meeting streams (u32).
    static constexpr std::uint8_t kParamStreamType = 246;
    static constexpr std::uint8_t kParamTargetParticipant = 247;
    static constexpr std::uint8_t kFirstInternalParam = 239;

    BCommand() = default;
    explicit BCommand(std::uint8_t commandType) : m_commandType(commandType) {}
    // A command of a class (parameter 254, unless 0); when `request` is given,
    // parameter 250 carries the request's command ID (parameter 255).
    BCommand(std::uint8_t commandType, std::uint8_t commandClass,
             const std::shared_ptr<const BCommand>& request);
    // A contact-list command: class 3, parameters 6 = a, 22 = b and 93 = data
    // when it is not empty.
    BCommand(std::uint8_t commandType, std::uint32_t a, std::uint32_t b,
             const ByteArrayTuple& data);
    // Session commands (class 4) with a routing value, a stream type or a
    // target participant.
    BCommand(std::uint8_t commandType, std::uint32_t routing);
    BCommand(std::uint8_t commandType, StreamType streamType);
    BCommand(std::uint8_t commandType, const ParticipantIdentifier& participant);

    // A copy owns copies of borrowed bytes and shares owned ones.
    BCommand(const BCommand& other);
    BCommand& operator=(const BCommand& other);
    // The source is left with type 0 and no parameters.
    BCommand(BCommand&& other) noexcept;
    BCommand& operator=(BCommand&& other) noexcept;
    virtual ~BCommand();

    std::uint8_t GetCommandType() const { return m_commandType; }
    void SetCommandType(std::uint8_t commandType) { m_commandType = commandType; }

    // --- Adding parameters. Every add replaces a parameter of the same
    // number. A command holds at most 255 parameters (the wire count is one
    // byte): a further number is logged and not added.

    // Nothing for length 0 or null bytes; a negative length throws
    // CException "parameter too long". Without `copy` the parameter borrows
    // the caller's bytes, which must live until the command was serialised or
    // copied.
    void AddParam(std::uint8_t number, const void* bytes, std::int32_t length, bool copy = true);
    // Shares the tuple's bytes; an empty tuple gives a present, empty
    // parameter. A tuple with a length but no bytes is refused: logged and
    // thrown as CException, since it could not be serialised.
    void AddParam(std::uint8_t number, const ByteArrayTuple& tuple);
    // A copy of the bytes with `copy`, else the array's buffer shared. An
    // array with a length but no buffer is refused like such a tuple.
    void AddParam(std::uint8_t number, const ByteArray& array, bool copy);
    // UTF-16LE with a terminating zero unit.
    void AddParam(std::uint8_t number, const std::wstring& text);
    // The characters without terminator; an empty text adds nothing.
    void AddParam(std::uint8_t number, const std::string& text);
    // As above, but an empty text gives a present, empty parameter.
    void AddParamKeepEmpty(std::uint8_t number, const std::string& text);
    void SetEmptyParam(std::uint8_t number);
    // Four bytes, little-endian.
    void AddParamUInt(std::uint8_t number, std::uint32_t value) { StoreUInt32(number, value); }
    void AddParamGUID(std::uint8_t number, const std::uint8_t* guid);
    void SetParticipantIdentifier(const ParticipantIdentifier& participant);

    // A length-prefixed list: per element its u32 length and its bytes, as
    // `convert` (element -> ByteArrayTuple) gives them. An empty range adds
    // nothing.
    template <typename Range, typename Converter>
    void SetParamVector(std::uint8_t number, const Range& range, Converter convert);
    // Texts as UTF-16LE without terminator.
    void SetParamVectorOfString(std::uint8_t number, const std::vector<std::wstring>& texts);

    // A settings value in parameter `valueNumber` with its 8-byte type
    // descriptor in `descriptorNumber`; the undefined value stores nothing.
    void AddParamAny(std::uint8_t valueNumber, const PropertyValue& value,
                     std::uint8_t descriptorNumber);

    // --- Reading parameters. Typed getters answer (length, value) and
    // (0, zero or empty) when the parameter is absent or has another width.

    // (length, bytes); (0, null) when absent or empty.
    ByteArrayTuple GetParam(std::uint8_t number) const;
    // The length, with `bytes` set to the parameter's bytes; 0 and `bytes`
    // untouched when absent.
    std::uint32_t GetParam(std::uint8_t number, std::shared_ptr<std::uint8_t>& bytes) const;
    ByteArray GetParamByteArray(std::uint8_t number) const;
    std::pair<std::uint32_t, std::uint8_t> GetParamUChar(std::uint8_t number) const;
    std::pair<std::uint32_t, std::uint16_t> GetParamUShort(std::uint8_t number) const;
    std::pair<std::uint32_t, std::int32_t> GetParamInt(std::uint8_t number) const;
    std::pair<std::uint32_t, std::uint32_t> GetParamUInt(std::uint8_t number) const;
    std::pair<std::uint32_t, std::int64_t> GetParamINT64(std::uint8_t number) const;
    std::pair<std::uint32_t, std::uint64_t> GetParamUINT64(std::uint8_t number) const;
    std::pair<std::uint32_t, double> GetParamDouble(std::uint8_t number) const;
    std::pair<std::uint32_t, Guid> GetParamGUID(std::uint8_t number) const;
    // (1, byte != 0) for a 1-byte parameter.
    std::pair<std::uint32_t, bool> GetParamBool(std::uint8_t number) const;
    // A UTF-16LE text with its terminating zero unit; the first element is
    // the byte length with `lengthInBytes`, else the number of characters.
    // A parameter that does not end in a zero unit is logged and read as
    // (0, empty text).
    std::pair<std::uint32_t, std::wstring> GetParamString(std::uint8_t number,
                                                          bool lengthInBytes = false) const;
    std::pair<std::uint32_t, std::string> GetParamStringA(std::uint8_t number) const;
    bool HasParam(std::uint8_t number) const;
    // Parameter 248 when it has 8 bytes, else the invalid identifier.
    ParticipantIdentifier GetParticipantIdentifier() const;

    // Decodes a length-prefixed list with `convert` (ByteArrayTuple ->
    // element): (bytes consumed, elements). Throws CException on a malformed
    // list; the converter's exceptions pass through.
    template <typename Converter>
    auto GetParamVector(std::uint8_t number, Converter convert) const -> std::pair<
        std::uint32_t,
        std::vector<std::decay_t<std::invoke_result_t<Converter&, const ByteArrayTuple&>>>>;
    // The named lists log a malformed list and answer (0, empty).
    std::pair<std::uint32_t, std::vector<std::wstring>> GetParamVectorOfString(
        std::uint8_t number) const;
    std::pair<std::uint32_t, std::vector<std::int32_t>> GetParamVectorOfInt(
        std::uint8_t number) const;
    std::pair<std::uint32_t, std::vector<std::int64_t>> GetParamVectorOfINT64(
        std::uint8_t number) const;
    std::pair<std::uint32_t, std::vector<ByteArrayTuple>> GetParamVectorOfByteArray(
        std::uint8_t number) const;

    // The settings value that AddParamAny stored: (length, value), where the
    // length is the typed getter's (characters for a text) or the number of
    // elements of a list; (0, undefined) without a valid descriptor. Throws
    // CException for a list descriptor without element kind and for a
    // malformed list.
    std::pair<std::uint32_t, PropertyValue> GetParamAny(std::uint8_t valueNumber,
                                                        std::uint8_t descriptorNumber) const;

    // Element converters of the lists; they throw CException
    // "...: buffer size does not fit" on any other length than 8 or 1.
    static std::int64_t DeserializeInteger64(const ByteArrayTuple& tuple);
    static bool DeserializeBool(const ByteArrayTuple& tuple);

    // --- Wire form.

    // 2 + 5 per parameter + the sum of the lengths.
    std::uint32_t GetSerializedSize() const;
    std::uint64_t GetSerializedSize64() const;
    // The wire form in one new buffer of exactly GetSerializedSize() bytes.
    ByteArrayTuple Serialize() const;
    // The same bytes written to `out`, which holds GetSerializedSize64().
    void SerializeTo(std::uint8_t* out) const;
    // The same bytes, written to the stream buffer.
    void Serialize(std::streambuf& out) const;
    // The same bytes appended to the buffer, then flushed so that a
    // compressing buffer emits all of them. False when the buffer reported a
    // failure (logged by the buffer); it stops at the first one.
    bool Serialize(CStreamData& out) const;
    // Replaces the command with the parsed one. Throws CException "not enough
    // data" on truncated or oversized input; the command then holds what was
    // read so far. Trailing bytes (padding) are accepted and logged when they
    // are not zero or 16 or more.
    void Deserialize(const void* bytes, std::int32_t length);
    void Deserialize(const ByteArrayTuple& tuple);
    // The same, but the parameters share the tuple's buffer instead of a
    // copy of it: for a buffer that nobody writes into any more (such as a
    // freshly decrypted one), which then lives as long as they do.
    void DeserializeShared(const ByteArrayTuple& tuple);
    // Non-throwing: the number of bytes consumed, 0 when the input is
    // incomplete or malformed. Trailing bytes are not read.
    std::int32_t Parse(const void* bytes, std::int32_t length);
    // The parsed command when the buffer holds exactly one, else an empty
    // command (respectively null).
    static BCommand FromBuffer(const ByteArrayTuple& buffer);
    static std::shared_ptr<BCommand> FromBufferShared(const ByteArrayTuple& buffer);

    // --- Other.

    // The next process-wide command ID (never 0); safe from any thread.
    static std::uint32_t NewCommandID();
    // "CC=<class> CT=<type>".
    std::wstring ToString() const;
    // Erases parameters 239 to 255 except the command class (254), before a
    // command goes to a partner.
    void RemoveInternalParams();
    // Erases one parameter; nothing happens when the command lacks it.
    void RemoveParam(std::uint8_t number);

private:
    // Parameters of up to kInlineBytes bytes that the command copies (typed
    // values, the command class, parsed ones) are kept in the entry itself,
    // so that building or parsing a command costs no allocation per value.
    static constexpr std::uint32_t kInlineBytes = 8;
    // The room of a parameter list at first.
    static constexpr std::size_t kListRoom = 8;
    struct Parameter
    {
        std::uint32_t length = 0;
        std::array<std::uint8_t, kInlineBytes> local{};  // the bytes, when neither below
        const std::uint8_t* borrowed = nullptr;          // the caller's bytes
        std::shared_ptr<std::uint8_t> owned;             // or bytes owned by commands

        const std::uint8_t* Bytes() const
        {
            return borrowed ? borrowed : owned ? owned.get() : local.data();
        }
        bool IsInline() const { return !borrowed && !owned && length != 0; }
    };
    // Room for a list of up to kListRoom entries, the usual size, comes from
    // the thread's few lists freed last instead of the heap; other sizes
    // from the heap.
    static void* AllocateList(std::size_t bytes);
    static void FreeList(void* list, std::size_t bytes) noexcept;
    template <typename T>
    struct ListAllocator
    {
        using value_type = T;
        ListAllocator() = default;
        template <typename U>
        ListAllocator(const ListAllocator<U>&) noexcept
        {
        }
        T* allocate(std::size_t count) { return static_cast<T*>(AllocateList(count * sizeof(T))); }
        void deallocate(T* list, std::size_t count) noexcept { FreeList(list, count * sizeof(T)); }
        template <typename U>
        bool operator==(const ListAllocator<U>&) const noexcept
        {
            return true;
        }
        template <typename U>
        bool operator!=(const ListAllocator<U>&) const noexcept
        {
            return false;
        }
    };
    // Parameters sorted by number in one array: a parsed command costs one
    // allocation for its list instead of one tree node per parameter, and
    // parameters parsed in ascending order (as every writer sends them) are
    // appended.
    class ParameterMap
    {
    public:
        using Entry = std::pair<std::uint8_t, Parameter>;
        using Entries = std::vector<Entry, ListAllocator<Entry>>;
        using iterator = Entries::iterator;
        using const_iterator = Entries::const_iterator;

        iterator begin() { return m_entries.begin(); }
        iterator end() { return m_entries.end(); }
        const_iterator begin() const { return m_entries.begin(); }
        const_iterator end() const { return m_entries.end(); }
        std::size_t size() const { return m_entries.size(); }
        void clear() { m_entries.clear(); }
        // Room for `count` entries, and then at least for kListRoom.
        void reserve(std::size_t count)
        {
            if (count != 0)
            {
                m_entries.reserve(std::max(count, kListRoom));
            }
        }
        std::size_t capacity() const { return m_entries.capacity(); }
        iterator lower_bound(std::uint8_t number);
        const_iterator lower_bound(std::uint8_t number) const;
        iterator find(std::uint8_t number);
        // Read on every typed get: a short list is walked, a longer one
        // searched.
        const_iterator find(std::uint8_t number) const
        {
            if (m_entries.size() > kWalkedEntries)
            {
                return FindSearched(number);
            }
            auto entry = m_entries.begin();
            while (entry != m_entries.end() && entry->first < number)
            {
                ++entry;
            }
            return entry != m_entries.end() && entry->first == number ? entry : m_entries.end();
        }
        // Inserts before `position`, which must be lower_bound(number).
        void insert(const_iterator position, std::uint8_t number, Parameter parameter);
        // Appends a number above all others.
        void append(std::uint8_t number, Parameter&& parameter)
        {
            m_entries.emplace_back(number, std::move(parameter));
        }
        // The same with an empty parameter, filled in by the caller.
        Parameter& append(std::uint8_t number)
        {
            Entry& entry = m_entries.emplace_back();
            entry.first = number;
            return entry.second;
        }
        iterator erase(const_iterator position) { return m_entries.erase(position); }
        void erase(std::uint8_t number);

    private:
        static constexpr std::size_t kWalkedEntries = 16;
        const_iterator FindSearched(std::uint8_t number) const;

        Entries m_entries;
    };

    void Store(std::uint8_t number, Parameter parameter);
    // A new, empty last parameter when `number` lies above all present ones
    // and the list has room, else null (Store then places the parameter).
    Parameter* AppendAbove(std::uint8_t number);
    void StoreOwned(std::uint8_t number, std::shared_ptr<std::uint8_t> bytes, std::uint32_t length);
    void StoreCopy(std::uint8_t number, const void* bytes, std::uint32_t length);
    // A value appended above all parameters into room the list has, in the
    // command's own entry; else as StoreCopy.
    void StoreUInt32(std::uint8_t number, std::uint32_t value)
    {
        std::uint8_t bytes[4];
        WriteLE32(bytes, value);
        const std::size_t count = m_parameters.size();
        if (count != 0 && count < m_parameters.capacity() && count < 255 &&
            (m_parameters.end() - 1)->first < number)
        {
            Parameter& appended = m_parameters.append(number);
            appended.length = 4;
            std::memcpy(appended.local.data(), bytes, 4);
            return;
        }
        StoreCopy(number, bytes, 4);
    }
    void StoreUInt64(std::uint8_t number, std::uint64_t value);
    void StoreList(std::uint8_t number, const std::vector<ByteArrayTuple>& elements);
    // Logs and throws: a parameter with a length but no bytes.
    [[noreturn]] void RefuseMissingBytes(std::uint8_t number, std::uint32_t length) const;
    const Parameter* Find(std::uint8_t number) const
    {
        auto found = m_parameters.find(number);
        return found == m_parameters.end() ? nullptr : &found->second;
    }
    // The bytes of a parameter of exactly `width` bytes, else null.
    const std::uint8_t* FindWidth(std::uint8_t number, std::uint32_t width) const
    {
        const Parameter* parameter = Find(number);
        return parameter != nullptr && parameter->length == width ? parameter->Bytes() : nullptr;
    }

    // Reads the wire form into this command: the bytes consumed, or 0 when
    // the input is incomplete or malformed.
    // With `buffer`, which holds the bytes, the parameters share it instead
    // of a copy.
    std::size_t ReadWireForm(const std::uint8_t* bytes, std::size_t length,
                             const std::shared_ptr<std::uint8_t>* buffer = nullptr);
    // Deserialize: throws when ReadWireForm fails, reports trailing bytes.
    void DeserializeBytes(const std::uint8_t* bytes, std::size_t length,
                          const std::shared_ptr<std::uint8_t>* buffer = nullptr);
    void Clear();

    // Hands the wire form to `append(const std::uint8_t*, std::size_t)` piece
    // by piece: type, count, and per parameter number, length and bytes.
    template <typename Append>
    void AppendWireForm(Append&& append) const;

    std::uint8_t m_commandType = 0;
    ParameterMap m_parameters;
};

// The command's wire form (the bytes of BCommand::Serialize).
ByteArrayTuple SerializeBCommand(const BCommand& command);
// A command parsed from the wire form; throws as BCommand::Deserialize.
BCommand DeserializeBCommand(const ByteArrayTuple& buffer);

// --- Template definitions.

template <typename Range, typename Converter>
void BCommand::SetParamVector(std::uint8_t number, const Range& range, Converter convert)
{
    std::vector<ByteArrayTuple> elements;
    for (const auto& element : range)
    {
        elements.push_back(convert(element));
    }
    if (!elements.empty())
    {
        StoreList(number, elements);
    }
}

template <typename Converter>
auto BCommand::GetParamVector(std::uint8_t number, Converter convert) const
    -> std::pair<std::uint32_t,
                 std::vector<std::decay_t<std::invoke_result_t<Converter&, const ByteArrayTuple&>>>>
{
    using Element = std::decay_t<std::invoke_result_t<Converter&, const ByteArrayTuple&>>;
    std::vector<Element> elements;
    const ByteArrayTuple list = GetParam(number);
    if (list.length == 0)
    {
        return {0, std::move(elements)};
    }
    const std::uint8_t* bytes = list.Data();
    std::uint32_t position = 0;
    while (position < list.length)
    {
        if (list.length - position < 4)
        {
            throw CException("BCommand::GetParamVector(): length could not be read");
        }
        const std::uint32_t elementLength = ReadLE32(bytes + position);
        position += 4;
        if (elementLength > list.length - position || elementLength >= 0x7FFFFFFCu)
        {
            throw CException(
                "BCommand::GetParamVector(): length is larger than bytes left in buffer");
        }
        elements.push_back(convert(ByteArrayTuple::Copy(bytes + position, elementLength)));
        position += elementLength;
    }
    return {position, std::move(elements)};
}

template <typename Append>
void BCommand::AppendWireForm(Append&& append) const
{
    const std::uint8_t count = static_cast<std::uint8_t>(m_parameters.size());
    append(&m_commandType, 1);
    append(&count, 1);
    for (const auto& [number, parameter] : m_parameters)
    {
        std::uint8_t length[4];
        WriteLE32(length, parameter.length);
        append(&number, 1);
        append(length, 4);
        if (parameter.length != 0)
        {
            append(parameter.Bytes(), parameter.length);
        }
    }
}

}  // namespace klhelper
