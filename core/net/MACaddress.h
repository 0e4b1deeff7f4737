#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace klhelper
{

// A 48-bit hardware address, most significant byte first (the order of its
// text). The UDP hole punching reads the default gateway's address from the
// system's address cache and recognises router makers by the first three
// bytes. A plain value type; any thread.
class MACaddress
{
public:
    using Bytes = std::array<std::uint8_t, 6>;

    enum Separator
    {
        SeparatorNone = 0,
        SeparatorColon = 1,
        SeparatorDash = 2,
    };

    // The zero address.
    MACaddress() = default;
    explicit MACaddress(const Bytes& bytes) : m_bytes(bytes) {}
    // Six pairs of hexadecimal digits separated by ":" or "-" (17
    // characters), or twelve digits without separators; letter case does not
    // matter. An empty text gives the zero address. Throws CException
    // "MACaddress: parse error" for any other text.
    explicit MACaddress(const std::wstring& text);

    // Two digits per byte; `separator` 1 puts ":" between bytes, 2 "-",
    // any other value nothing.
    std::wstring ToString(int separator, bool upperCase) const;

    // The first three bytes name the maker.
    bool HasSameVendorPrefix(const MACaddress& other) const;

    const Bytes& GetBytes() const { return m_bytes; }
    bool operator==(const MACaddress& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const MACaddress& other) const { return !(*this == other); }

private:
    Bytes m_bytes{};
};

}  // namespace klhelper
