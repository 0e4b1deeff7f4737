#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kltest
{

using Bytes = std::vector<std::uint8_t>;

// Runs the openssl command-line tool without a shell. Answers its exit status
// (-1 when it could not be started); its standard output goes to `output`
// when given, its error output is discarded.
int RunOpenSsl(const std::vector<std::string>& arguments, std::string* output = nullptr);
bool OpenSslAvailable();

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
std::string ToHex(const std::uint8_t* bytes, std::size_t length);

}  // namespace kltest

#define KL_SKIP_WITHOUT_OPENSSL()                                                      \
    do                                                                                 \
    {                                                                                  \
        if (!kltest::OpenSslAvailable())                                               \
        {                                                                              \
            GTEST_SKIP() << "openssl is not installed: skipping the check against it"; \
        }                                                                              \
    } while (false)
