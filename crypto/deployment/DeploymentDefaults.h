#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// Key material of the stored-value encryption (EncryptWithBuiltInKey): the
// AES-128 key and IV of variant 0 and the three words from which the key of
// any other variant is assembled.
struct BuiltInKeyMaterial
{
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};
    std::array<std::uint32_t, 3> variantWords{};
};

// Key material of the legacy, fixed-key form of the stored-data encryption:
// the four words from which a legacy key block is assembled and the IV of its
// AES-CBC cipher.
struct StoredDataLegacyKeyMaterial
{
    std::array<std::uint32_t, 4> words{};
    std::array<std::uint8_t, 16> iv{};
};

// The two constants of the local IPC handshake: the accepting end proves
// itself with `a`, the connecting end with `b` (each digest is MD5 over the
// other end's challenge followed by the constant). Both ends must hold the
// same pair.
struct IpcAuthenticationConstants
{
    std::array<std::uint8_t, 16> a{};
    std::array<std::uint8_t, 16> b{};
};

// The deployment data of the legacy encryption that belongs to the servers and
// builds we talk to rather than to this code: the master servers' public-key
// blobs, the stored-value key and the keys of the stored-data encryption. The values here were
// generated once for this project and serve as test deployment data. The settings store registers
// each of them as a setting with this value as its default; code reads them only through this
// interface (or takes them as parameters), never as literals.
struct DeploymentDefaults
{
    // 148-byte CryptoAPI PUBLICKEYBLOB of the master servers' key-exchange key;
    // the test servers' key when `testServers` is set.
    static ByteArrayTuple MasterKeyExchangeBlob(bool testServers);
    // 148-byte CryptoAPI PUBLICKEYBLOB of the master servers' signature key.
    static ByteArrayTuple MasterSignatureBlob(bool testServers);
    // Key, IV and variant words of the stored-value encryption. Values stored by
    // a build with other material cannot be read back.
    static BuiltInKeyMaterial BuiltInStorageKey();
    // Words and IV of the legacy stored-data keys. Data encrypted with other
    // material cannot be read back.
    static StoredDataLegacyKeyMaterial StoredDataLegacyKey();
    // Modulus (309 decimal digits, 1024 bits) of well-known master key 0 or 1
    // of the stored-data encryption, a public key whose private half the
    // servers hold; the public exponent is 65537. Empty for any other index.
    static std::string StoredDataMasterKeyModulus(int index);
    // The pair of constants of the local IPC handshake. Processes built with
    // another pair cannot link to each other.
    static IpcAuthenticationConstants IpcAuthentication();
    // The 48-byte cipher key of direct LAN sessions (the AES-256 key, then
    // the 16-byte IV), used in both directions. Machines with another key
    // cannot hold a LAN session with each other.
    static ByteArrayTuple LanSessionKey();
};

}  // namespace klhelper
