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

}  // namespace kltest
