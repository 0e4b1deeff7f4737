#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klhelper
{

// A parsed answer of the master server: a result code, a text of fields
// separated by "_", and optional raw bytes. The master connector fills it; it
// is owned by one handler at a time (GetField fills a cache and is not safe
// to call on one record from two threads at once).
class MasterResponse
{
public:
    MasterResponse() = default;

    std::int32_t GetCode() const { return m_code; }
    void SetCode(std::int32_t code) { m_code = code; }

    const std::wstring& GetText() const { return m_text; }
    // Replaces the text; fields are split again on the next GetField.
    void SetText(std::wstring text);

    std::uint32_t GetDataLength() const { return static_cast<std::uint32_t>(m_data.size()); }
    // The raw bytes; null when there are none.
    const std::uint8_t* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    void SetData(const std::uint8_t* bytes, std::uint32_t length);

    // Field `index` (counted from 1) of the text; empty when the index is 0 or
    // beyond the last field. Inside a field "@-@" stands for "_".
    std::wstring GetField(std::uint32_t index);

private:
    void SplitFields();

    std::int32_t m_code = 0;
    std::wstring m_text;
    std::vector<std::uint8_t> m_data;
    std::vector<std::wstring> m_fields;  // empty until the first GetField
};

}  // namespace klhelper
