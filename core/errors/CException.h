#pragma once

#include <exception>
#include <string>

namespace klhelper
{

// Root of every exception the program throws: a message (UTF-8) and a code.
// Handlers catch a whole layer through its base (for example every
// cryptographic failure through CEncryptionError) or everything through this.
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

// A settings key that the storage does not hold.
class CEntryNotFoundException : public CException
{
public:
    explicit CEntryNotFoundException(const std::wstring& keyName);
    ~CEntryNotFoundException() override = default;

    std::wstring GetKeyName() const { return m_keyName; }

private:
    std::wstring m_keyName;
};

class CEncryptionError : public CException
{
public:
    explicit CEncryptionError(std::string message) : CException(5, std::move(message)) {}
    ~CEncryptionError() override = default;
};

class CSerializationException : public CException
{
public:
    CSerializationException() : CException(9) {}
    ~CSerializationException() override = default;
};

// Raised by the command data stream on malformed or truncated input.
class CCmdDataStreamException : public CException
{
public:
    explicit CCmdDataStreamException(std::string message) : CException(0, std::move(message)) {}
    ~CCmdDataStreamException() override = default;
};

}  // namespace klhelper

namespace klmultimedia
{
class CVideoFormatException : public klhelper::CException
{
public:
    explicit CVideoFormatException(const std::string& text)
        : CException(8, "VideoFormat error " + text)
    {
    }
    ~CVideoFormatException() override = default;
};
}  // namespace klmultimedia

namespace klencrypt
{
// Cryptographic failures with a detail number of the raising operation.
class CryptoException : public klhelper::CEncryptionError
{
public:
    CryptoException(std::string message, int detail)
        : CEncryptionError(std::move(message)), m_detail(detail)
    {
    }
    ~CryptoException() override = default;
    int GetDetail() const noexcept { return m_detail; }

private:
    int m_detail;
};

class CertificateException : public klhelper::CEncryptionError
{
public:
    CertificateException(std::string message, int detail)
        : CEncryptionError(std::move(message)), m_detail(detail)
    {
    }
    ~CertificateException() override = default;
    int GetDetail() const noexcept { return m_detail; }

private:
    int m_detail;
};

class SecureNetworkException : public klhelper::CEncryptionError
{
public:
    explicit SecureNetworkException(std::string message) : CEncryptionError(std::move(message)) {}
    ~SecureNetworkException() override = default;
};

class BuddyDataException : public klhelper::CEncryptionError
{
public:
    BuddyDataException(std::string message, int detail)
        : CEncryptionError(std::move(message)), m_detail(detail)
    {
    }
    ~BuddyDataException() override = default;
    int GetDetail() const noexcept { return m_detail; }

private:
    int m_detail;
};
}  // namespace klencrypt

namespace klasiolib
{
// Raised while a transport carrier is being switched.
class CarrierTransistioningException : public klhelper::CException
{
public:
    CarrierTransistioningException() : CException(0) {}
    ~CarrierTransistioningException() override = default;
};

// Raised by the peeking stream buffer of the TCP process connector.
class PeekStreamException : public klhelper::CException
{
public:
    explicit PeekStreamException(std::string message) : CException(0, std::move(message)) {}
    ~PeekStreamException() override = default;
};
}  // namespace klasiolib

namespace klclientbase
{
// An error code received in a command names a category this process does not know.
class CategoryParseError : public klhelper::CException
{
public:
    explicit CategoryParseError(const std::string& categoryName)
        : CException(0, "Unknown error_category " + categoryName)
    {
    }
    ~CategoryParseError() override = default;
};
}  // namespace klclientbase

namespace klshared
{
// Raised by the JPEG tile codec; the code is the codec's own.
class CJpegException : public klhelper::CException
{
public:
    CJpegException(int code, std::string message) : CException(code, std::move(message)) {}
    ~CJpegException() override = default;
};
}  // namespace klshared
