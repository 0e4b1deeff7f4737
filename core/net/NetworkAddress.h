#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{
class HostInfo;
class NetworkInterfaces;
}  // namespace klplatform

namespace klhelper
{

// IPv4 addresses as numbers hold the first octet in the most significant
// byte; 0 stands for "no address". None of these functions throws; they keep
// no state and may run on any thread.

// The part of "host:port" before the last ':'; the whole text without ':'.
std::wstring GetHostFromIP(const std::wstring& text);

// The part after the last ':' as a port number; nothing when there is no ':'
// or the part is not an optional '+' or '-' followed by ASCII decimal digits
// worth 0 to 65535 (a leading '-' counts modulo 65536, as the standard
// lexical conversion does). A part that is not such a number is logged.
std::optional<std::uint16_t> GetPortFromIP(const std::wstring& text);

// Dotted decimal text of the four octets.
std::wstring IPToString(std::uint32_t address);

// The dotted address (blanks and tabs are ignored, at most three digits per
// octet); 0 when the text is not such an address.
std::uint32_t StringToIP(const std::wstring& text);

// True when the text starts with a loopback, link-local or private prefix
// ("127.", "192.168.", "10.", "169.254.", "172.16." … "172.31.").
bool IsPrivateIP(const std::wstring& text);
// True for 10/8, 127/8, 169.254/16, 172.16/12 and 192.168/16.
bool IsPrivateIP(std::uint32_t address);

// True when `text` (blanks around it ignored) is an address literal that
// leads to this machine: any loopback address (127.0.0.0/8, ::1), the
// unspecified one (0.0.0.0, ::), which Linux connects to the machine itself,
// and the IPv4 or IPv6 address of any of its interfaces. An ID, a host name,
// an IPv6 address with a zone ("fe80::1%eth0") or an unreadable interface
// list answer false.
bool IsOwnAddress(const std::wstring& text);
bool IsOwnAddress(const std::wstring& text, const klplatform::NetworkInterfaces& interfaces);

// IPv4 addresses of the interfaces that are up and not loopback, in the
// order the system lists them; empty when the list cannot be read.
std::vector<std::wstring> LocalIPVector();
std::vector<std::wstring> LocalIPVector(const klplatform::NetworkInterfaces& interfaces);

// The local addresses joined with ","; only the first `count` when `count` is
// not 0 and smaller than their number.
std::wstring GetLocalIPList(unsigned count);
std::wstring GetLocalIPList(unsigned count, const klplatform::NetworkInterfaces& interfaces);

// The first local address whose first octet is not 127; when all are, the
// last one; 0 when there is none.
std::uint32_t GetLocalIP();
std::uint32_t GetLocalIP(const klplatform::NetworkInterfaces& interfaces);

// The machine's host name; empty when it cannot be read.
std::wstring GetHostName();
std::wstring GetHostName(const klplatform::HostInfo& host);

}  // namespace klhelper
