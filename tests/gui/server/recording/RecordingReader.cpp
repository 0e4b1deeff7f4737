#include <sstream>

#include "crypto/deployment/DeploymentDefaults.h"
#include "tests/gui/server/recording/RecordingFixture.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{
namespace
{

// Every assertion of the format lives here; a violation ends the script
// with "error <text>".
const char kReader[] = R"(
import base64, struct, sys, zlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

def fail(text):
    print("error " + text)
    sys.exit(0)

def command(buf, p):
    if p + 2 > len(buf):
        fail("truncated command")
    kind, count = buf[p], buf[p + 1]
    p += 2
    params = {}
    last = -1
    for _ in range(count):
        if p + 5 > len(buf):
            fail("truncated parameter")
        number = buf[p]
        (length,) = struct.unpack_from("<I", buf, p + 1)
        p += 5
        if number <= last:
            fail("parameters out of order")
        last = number
        if p + length > len(buf):
            fail("parameter past the end")
        params[number] = buf[p:p + length]
        p += length
    return kind, params, p

data = open(sys.argv[1], "rb").read()
key, iv = bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
pos, lines = 0, []
while True:
    end = data.find(b"\r\n", pos)
    if end < 0:
        fail("header without BEGIN")
    line = data[pos:end].decode("utf-8")
    pos = end + 2
    lines.append(line)
    if line == "BEGIN":
        break
if lines[0] != "KLS":
    fail("first line " + lines[0])
header = {}
for line in lines[1:-1]:
    name, value = line.split("\t", 1)
    header[name] = value
    print("header " + name + "=" + value)
position = header.get("MetadataPosition", "")
if len(position) != 16 or any(c not in "0123456789abcdef" for c in position):
    fail("metadata position " + position)
blocks = 0
while data[pos:pos + 3] == b"KEY":
    packed, raw_size = struct.unpack_from("<II", data, pos + 3)
    pos += 11
    raw = zlib.decompress(data[pos:pos + packed])
    pos += packed
    if len(raw) != raw_size:
        fail("raw size")
    p = 0
    while p < len(raw):
        if raw[p:p + 2] != b"\r\n" or raw[p + 6:p + 8] != b"\r\n":
            fail("record separator")
        (stamp,) = struct.unpack_from("<I", raw, p + 2)
        kind, params, p = command(raw, p + 8)
        print("rec %d %d %d %s" % (blocks, stamp, kind,
              ";".join("%d=%s" % (n, v.hex()) for n, v in sorted(params.items()))))
    blocks += 1
print("blocks %d" % blocks)
if data[pos:pos + 7] != b"\r\nEND\r\n":
    fail("end marker")
pos += 7
if int(position, 16) != pos:
    fail("metadata position %d, metadata at %d" % (int(position, 16), pos))
text = data[pos:]
if b"\n" in text:
    fail("line break in the metadata")
cipher = base64.b64decode(text, validate=True)
decryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).decryptor()
plain = decryptor.update(cipher) + decryptor.finalize()
kind, params, p = command(plain, 0)
if kind != 1 or params.get(254) != b"\x04" or params.get(1) != b"\x00\x00":
    fail("metadata command")
if any(plain[p:]):
    fail("metadata padding")
print("audio %d" % params[3][0])
if 2 in params:
    print("list")
    listed, q = params[2], 0
    while q < len(listed):
        (length,) = struct.unpack_from("<I", listed, q)
        kind, entry, used = command(listed[q + 4:q + 4 + length], 0)
        if kind != 2 or used != length:
            fail("participant entry")
        q += 4 + length
        (ident,) = struct.unpack("<q", entry[1])
        name = entry[2].decode("utf-16-le").rstrip("\x00")
        print("participant %d %d %d %s" % (ident, entry[3][0], entry[4][0], name))
print("ok")
)";

std::string Hex(const std::array<std::uint8_t, 16>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

ReadRecording ReadRecordingInPython(const std::string& path)
{
    ReadRecording result;
    const klhelper::BuiltInKeyMaterial material = klhelper::DeploymentDefaults::BuiltInStorageKey();
    const std::optional<std::string> output =
        RunPython(kReader, {path, Hex(material.key), Hex(material.iv)});
    if (!output)
    {
        result.error = "the reader failed";
        return result;
    }
    std::istringstream lines(*output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "error")
        {
            result.error = line;
        }
        else if (word == "header")
        {
            const std::string rest = line.substr(7);
            const std::size_t equals = rest.find('=');
            result.header[rest.substr(0, equals)] = rest.substr(equals + 1);
            result.headerOrder.push_back(rest.substr(0, equals));
        }
        else if (word == "rec")
        {
            ReadRecord record;
            std::string params;
            words >> record.block >> record.time >> record.type >> params;
            std::istringstream items(params);
            std::string item;
            while (std::getline(items, item, ';'))
            {
                const std::size_t equals = item.find('=');
                record.params[std::stoi(item.substr(0, equals))] = item.substr(equals + 1);
            }
            result.records.push_back(record);
        }
        else if (word == "blocks")
        {
            words >> result.blocks;
        }
        else if (word == "audio")
        {
            int flag = 0;
            words >> flag;
            result.remoteAudio = flag != 0;
        }
        else if (word == "list")
        {
            result.hasParticipantList = true;
        }
        else if (word == "participant")
        {
            std::int64_t id = 0;
            int video = 0;
            int audio = 0;
            words >> id >> video >> audio;
            std::string name;
            std::getline(words, name);
            result.participants[id] = {name.empty() ? name : name.substr(1), video, audio};
        }
        else if (word == "ok")
        {
            result.ok = true;
        }
    }
    return result;
}

}  // namespace kltest
