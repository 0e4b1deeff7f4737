#pragma once

#include <exception>
#include <string>

namespace klhelper
{

// Root of every exception the program throws: a message (UTF-8) and a code.
// Each layer declares its own exceptions beside the code that throws them
// (crypto/errors/, settings/store/SettingsExceptions.h, …); handlers catch a
// whole layer through its base (for example every cryptographic failure
// through klhelper::CEncryptionError) or everything through this.
class CException : public std::exception
{
public:
    explicit CException(int code) : m_code(code) {}
    CException(int code, std::string message) : m_message(std::move(message)), m_code(code) {}
    explicit CException(std::string message) : m_message(std::move(message)), m_code(0) {}
    ~CException() override = default;

    const char* what() const noexcept override { return m_message.c_str(); }
    int GetCode() const noexcept { return m_code; }

private:
    std::string m_message;
    int m_code;
};

}  // namespace klhelper
