#pragma once

namespace klencrypt
{

// Reason codes carried by CryptoException (GetDetail()), shared by the whole
// cryptography layer.
enum CryptoReason : int
{
    CryptoReasonBadInput = 2,        // ciphertext too short, wrong length or undecryptable
    CryptoReasonBadKey = 3,          // key header, length, packing or validation errors
    CryptoReasonDataKeyForWrap = 4,  // a data key where a wrapping key is required
    CryptoReasonWrapKeyForData = 5,  // a wrapping key used to encrypt data
    CryptoReasonWrongKind = 6,       // key of the wrong kind, authenticated cipher failure
    CryptoReasonNotAvailable = 7,    // operation not available for this key
    CryptoReasonUnknownKey = 9,      // unknown well-known key
    CryptoReasonVerifyFailed = 11,   // signature or authentication tag mismatch
    CryptoReasonEmptyPassword = 12,  // an empty password where one is required
    CryptoReasonSigningFailed = 13   // the signature could not be made
};

// Reason codes carried by CertificateException.
enum CertificateReason : int
{
    CertificateReasonInvalidToSign = 1,  // the certificate to sign does not validate
    CertificateReasonSigningFailed = 2   // the signature could not be made
};

// Reason codes carried by BuddyDataException.
enum BuddyDataReason : int
{
    BuddyDataReasonExistingKey = 1,  // a key of that id is held already
    BuddyDataReasonMissingKey = 2    // no key of that id is held
};

}  // namespace klencrypt
