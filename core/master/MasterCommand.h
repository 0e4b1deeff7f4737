#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// The parameters of one request to the master server, rendered as
// "name=value&name=value…" with lower-case names in character-code order,
// plus an optional block of raw bytes that the sender appends after the text.
// A request is built and rendered by one thread at a time; copies are
// independent (the byte block is copied too).
class MasterCommand
{
public:
    MasterCommand() = default;

    // Stores the value under the lower-cased name; when the name is present
    // already, only with `overwrite`. Every "&" in the value becomes "_".
    void AddParam(const std::wstring& name, const std::wstring& value, bool overwrite);
    // The value as decimal text; never overwrites.
    void AddParam(const std::wstring& name, int value);
    // The value as the Base64 text of the bytes; never overwrites.
    void AddParam(const std::wstring& name, const ByteArrayTuple& bytes);

    // The rendered text; rendered again only after a change.
    const std::wstring& ToString() const;
    // The (lower-cased) names in rendering order, for logs that must not
    // show the values.
    std::wstring ParameterNames() const;

    // The raw byte block; length 0 means the request carries none.
    void SetBinaryData(const std::uint8_t* bytes, std::uint32_t length);
    std::uint32_t GetBinaryLength() const { return static_cast<std::uint32_t>(m_binary.size()); }
    const std::uint8_t* GetBinaryData() const
    {
        return m_binary.empty() ? nullptr : m_binary.data();
    }

private:
    std::vector<std::uint8_t> m_binary;
    mutable bool m_changed = true;
    std::map<std::wstring, std::wstring> m_parameters;
    mutable std::wstring m_text;
};

}  // namespace klhelper
