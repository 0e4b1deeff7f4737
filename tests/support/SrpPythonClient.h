#pragma once

namespace kltest
{

// An independent SRP client over python3's integers and hashlib, for the
// logins that prove a password with SRP (see crypto/account/SRP.h). Its
// arguments, in hex: the modulus N, the identity and the password bytes
// (UTF-8) and the client exponent a. With these four it prints A; with the
// salt and the server's B after them it prints the verifier and the session
// key that the client sends as its proof.
inline constexpr const char* kSrpPythonClient = R"(
import hashlib, sys
N = int(sys.argv[1], 16)
ident, pw, a = (bytes.fromhex(x) for x in sys.argv[2:5])
H = lambda b: hashlib.sha512(b).digest()
enc = lambda n: n.to_bytes(max(1, (n.bit_length() + 7) // 8), 'big')
if len(sys.argv) == 5:
    print(enc(pow(2, int.from_bytes(a, 'big'), N)).hex())
else:
    salt, B = bytes.fromhex(sys.argv[5]), bytes.fromhex(sys.argv[6])
    x = int.from_bytes(H(salt + H(ident + b':' + pw))[:20], 'big')
    u = int.from_bytes(H(B)[:4], 'big')
    S = pow((int.from_bytes(B, 'big') - pow(2, x, N)) % N, int.from_bytes(a, 'big') + u * x, N)
    print(enc(pow(2, x, N)).hex(), H(H(enc(S)))[:32].hex())
)";

// The 2048-bit group of RFC 5054, Appendix A.
inline constexpr const char* kRfc5054Modulus =
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767"
    "A13DD52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A996"
    "2F0B93B855F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD"
    "207A436C6481F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB378"
    "6160279004E57AE6AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D8"
    "9F7AE435DE236D525F54759B65E372FCD68EF20FA7111F9E4AFF73";

// An SRP server half in python: from N, identity, password, salt (hex) and
// the client's A it draws its own b and prints B and the session key the
// client must prove, or "bad" for an A outside 1 < A < N.
inline constexpr const char* kSrpPythonServer = R"(
import hashlib, sys, secrets
N = int(sys.argv[1], 16)
ident, pw, salt, A = (bytes.fromhex(x) for x in sys.argv[2:6])
H = lambda b: hashlib.sha512(b).digest()
enc = lambda n: n.to_bytes(max(1, (n.bit_length() + 7) // 8), 'big')
a = int.from_bytes(A, 'big')
if not 1 < a < N:
    print('bad'); sys.exit(0)
v = pow(2, int.from_bytes(H(salt + H(ident + b':' + pw))[:20], 'big'), N)
b = secrets.randbelow(N - 3) + 2
B = (pow(2, b, N) + v) % N
u = int.from_bytes(H(enc(B))[:4], 'big')
S = pow(a * pow(v, u, N) % N, b, N)
print(enc(B).hex(), H(H(enc(S)))[:32].hex())
)";

}  // namespace kltest
