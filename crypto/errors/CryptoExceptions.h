#pragma once

#include <string>

#include "core/errors/CException.h"

namespace klhelper
{

// The base of every failure of the cryptography layer (code 5).
class CEncryptionError : public CException
{
public:
    explicit CEncryptionError(std::string message) : CException(5, std::move(message)) {}
    ~CEncryptionError() override = default;
};

}  // namespace klhelper

namespace klencrypt
{

// A cryptographic failure with a reason number of the raising operation
// (GetDetail()); the reasons of each family are named beside it.
class DetailedEncryptionError : public klhelper::CEncryptionError
{
public:
    DetailedEncryptionError(std::string message, int detail)
        : CEncryptionError(std::move(message)), m_detail(detail)
    {
    }
    ~DetailedEncryptionError() override = default;
    int GetDetail() const noexcept { return m_detail; }

private:
    int m_detail;
};

// Failures of keys, ciphers, hashes and signatures; reasons: CryptoReason.
class CryptoException : public DetailedEncryptionError
{
public:
    using DetailedEncryptionError::DetailedEncryptionError;
};

// Failures of the certification authority; reasons: CertificateReason.
class CertificateException : public DetailedEncryptionError
{
public:
    using DetailedEncryptionError::DetailedEncryptionError;
};

// Failures of the contact-list key store; reasons: BuddyDataReason.
class BuddyDataException : public DetailedEncryptionError
{
public:
    using DetailedEncryptionError::DetailedEncryptionError;
};

// A certificate used while it is not valid.
class SecureNetworkException : public klhelper::CEncryptionError
{
public:
    explicit SecureNetworkException(std::string message) : CEncryptionError(std::move(message)) {}
    ~SecureNetworkException() override = default;
};

}  // namespace klencrypt
