#pragma once

// Helpers shared by the cryptography tests: hex conversion, files and the
// outside tools (openssl, python3) that check what the code writes.

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteArrayTuple.h"
#include "crypto/CryptoKeyRSA.h"

namespace kltest
{

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromHex(const std::string& hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const std::uint8_t* data, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < length; ++i)
    {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

inline std::string ToHex(const klhelper::ByteArrayTuple& tuple)
{
    return ToHex(tuple.Data(), tuple.Length());
}

inline Bytes ToBytes(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? Bytes() : Bytes(tuple.Data(), tuple.Data() + tuple.Length());
}

inline klhelper::ByteArrayTuple ToTuple(const Bytes& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

inline klhelper::ByteArrayTuple ToTuple(const std::string& text)
{
    return klhelper::ByteArrayTuple::Copy(text.data(), static_cast<std::uint32_t>(text.size()));
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CommandResult
{
    int exitCode = -1;
    std::string output;
};

// Runs a shell command and collects its standard output.
inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return result;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    {
        result.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool HaveOpenssl()
{
    static const bool present = RunCommand("openssl version >/dev/null 2>&1").exitCode == 0;
    return present;
}

// python3 with the "cryptography" package, an independent AEAD implementation.
inline bool HavePythonCryptography()
{
    static const bool present =
        RunCommand("python3 -c 'import cryptography.hazmat.primitives.ciphers.aead' 2>/dev/null")
            .exitCode == 0;
    return present;
}

inline bool HavePython()
{
    static const bool present = RunCommand("python3 -c 'pass' 2>/dev/null").exitCode == 0;
    return present;
}

// One generated 2048-bit key pair per test binary: generation is slow.
inline std::shared_ptr<klencrypt::CryptoKeyRSA> SharedRsaKeyPair()
{
    static const auto key = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    return key;
}

}  // namespace kltest

namespace kltest
{

inline Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

inline std::string TupleToString(const klhelper::ByteArrayTuple& tuple)
{
    return tuple.Empty() ? std::string()
                         : std::string(reinterpret_cast<const char*>(tuple.Data()), tuple.Length());
}

}  // namespace kltest
