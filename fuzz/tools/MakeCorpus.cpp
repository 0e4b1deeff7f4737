// Writes the seed corpora of the fuzz targets with the project's own
// writers, each seed in the input form its target documents:
//
//   kl_fuzz_make_corpus <corpus folder> [target ...]
//
// Writes the seeds of the named targets (all without a name). Every written
// target's old "seed-*" files are replaced; other files (inputs that once
// failed) are left alone. Keys, nonces and GUIDs are new on each run,
// so the seeds differ from run to run; run it once and commit the result.
#include <json/json.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/bytes/PropertyValue.h"
#include "core/bytes/ValueSerialization.h"
#include "core/identity/Guid.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "core/measurement/BandwidthTestHeader.h"
#include "core/net/NetworkAddress.h"
#include "core/system/SystemInformation.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/InitialTransportPayloads.h"
#include "core/wire/ipc/IpcFrame.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/account/LoginToken.h"
#include "crypto/account/SRP.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/certificates/CertificateMutable.h"
#include "crypto/certificates/CertificateValidatorCA.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificationAuthority.h"
#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/ciphers/CipherPassword.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/deployment/DeploymentCertificates.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/legacy/CAESEncryption.h"
#include "crypto/legacy/CEncryption.h"
#include "crypto/legacy/CommandCutting.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzMemoryStorage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/network/SecureChannelPair.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "platform/application/notifications/NotificationDatagram.h"
#include "settings/plist/PlistValue.h"
#include "settings/plist/PlistXml.h"
#include "settings/records/CountryPhoneData.h"
#include "settings/records/SRPPasswordHelper.h"
#include "settings/storage/StorageValueIO.h"
#include "settings/store/SettingsCommand.h"
#include "settings/userdefaults/FoundationConversions.h"
#include "tests/support/gui/BuddyListDataWriter.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/router/RouterCmd.h"
#include "transport/router/RouterControlCommands.h"
#include "transport/sessions/CProcessCommandHandlerPing.h"
#include "transport/sessions/MasterAnswer.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace
{

using klhelper::BCommand;
using klhelper::ByteArrayTuple;
using Bytes = std::vector<std::uint8_t>;

// Copies the tuple's bytes into a vector of their own, so callers can hand in a temporary such as
// the result of Serialize() and keep the bytes after it is gone.
Bytes FromTuple(const ByteArrayTuple& tuple)
{
    // A tuple without a buffer gives an empty vector; the test comes first so that no range is
    // formed from a null pointer.
    return tuple.Data() == nullptr ? Bytes() : Bytes(tuple.Data(), tuple.Data() + tuple.Length());
}

// Takes the characters one for one as bytes, by the string's size and not up to a NUL. Texts with
// embedded zeros, such as the joined command lines and the contact-list records, therefore arrive
// whole, and no terminator is added.
Bytes FromText(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Joins byte strings in the order given. Inside a call an inner {0} or {1, 7} is a Bytes with
// those values, because list initialisation prefers the element list to the size constructor. Zero
// filling needs parentheses: Bytes(7) is seven zeros, Bytes{7} is one byte of value 7.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
    {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Low byte first: 0x1234 becomes 34 12. The casts cut the value to its bytes and are needed
// because a braced list refuses narrowing conversions. Callers cast sizes to 16 bits themselves,
// so a length of 65536 or more would lose its upper part before it gets here.
Bytes LE16(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

Bytes LE32(std::uint32_t value)
{
    // Parentheses give four zero bytes for WriteLE32 to fill; braces would make a single byte of
    // value 4.
    Bytes bytes(4);
    klhelper::WriteLE32(bytes.data(), value);
    return bytes;
}

// Writes the seeds of one target at a time.
class Corpus
{
public:
    // Takes both arguments by value and moves them in. An empty set of names means that no filter
    // applies and the seeds of every target are written.
    Corpus(std::filesystem::path root, std::set<std::string> selected)
        : m_root(std::move(root)), m_selected(std::move(selected))
    {
    }

    // Writes one seed file, <root>/<target>/seed-<name>. The seed functions call it without regard
    // to the selection, so this is where unwanted targets are dropped. Two calls with the same
    // target and name write the same file, the later one replacing the earlier, and both are
    // counted.
    void Add(const std::string& target, const std::string& name, const Bytes& bytes)
    {
        // The filter stands before anything that touches the disk: the folder of a target that was
        // not named is neither created nor cleared. A name on the command line that matches no
        // target simply selects nothing.
        if (!m_selected.empty() && m_selected.count(target) == 0)
        {
            return;
        }
        const std::filesystem::path folder = m_root / target;
        // insert reports true the first time a target is seen in this run, so the old seeds go
        // before the first new one is written. Clearing on a later call as well would delete the
        // seeds this run has just made.
        if (m_cleared.insert(target).second)
        {
            // The folder has to exist before it is listed, since directory_iterator throws for a
            // missing one. An existing folder is left as it is.
            std::filesystem::create_directories(folder);
            for (const auto& entry : std::filesystem::directory_iterator(folder))
            {
                // Searching backwards from position 0 can match at the start alone, so this is a
                // prefix test. A file named "crash-seed-1" does not match and stays.
                if (entry.path().filename().string().rfind("seed-", 0) == 0)
                {
                    std::filesystem::remove(entry.path());
                }
            }
        }
        // Binary mode keeps the bytes as they are; in text mode some platforms would turn each
        // 0x0A into two bytes and damage the record. Opening the file this way also empties one
        // that is already there.
        std::ofstream out(folder / ("seed-" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ++m_count;
    }

    // Number of Add calls that passed the filter, which main reports at the end.
    std::size_t Count() const { return m_count; }

private:
    std::filesystem::path m_root;
    // Targets named on the command line; empty stands for all of them.
    std::set<std::string> m_selected;
    // Targets whose old seeds were already removed in this run. It grows in Add and is never
    // emptied, which is what keeps the clearing to once per target.
    std::set<std::string> m_cleared;
    std::size_t m_count = 0;
};

// --- Command records.

std::vector<std::pair<std::string, BCommand>> SampleCommands()
{
    // Builds the sample commands anew on each call, with a new GUID in the second one, so two
    // calls give records that differ in those bytes. The order matters as well: AddKeySeeds takes
    // the entry at index 1, the typed parameters, as its plaintext.
    std::vector<std::pair<std::string, BCommand>> commands;
    commands.emplace_back("empty", BCommand());
    {
        BCommand command(5);
        command.AddParam(1, klhelper::SerializeInteger(7));
        // One character from each UTF-8 length above one byte: two bytes for U+00E4, three for
        // U+20AC, four for U+1F600. The last one also needs a surrogate pair in UTF-16.
        command.AddParam(2, std::wstring(L"text \u00e4\u20ac\U0001F600"));
        command.AddParam(3, std::string("narrow"));
        command.SetEmptyParam(4);
        // The middle text is empty, so an element of length zero lies between two others. A reader
        // that takes a zero length for the end of the list would lose "three".
        command.SetParamVectorOfString(10, {L"one", L"", L"three"});
        command.SetParticipantIdentifier(klhelper::ParticipantIdentifier(0x1234, 0x5678));
        const klhelper::Guid guid = klhelper::CreateGuid();
        command.AddParamGUID(11, guid.bytes);
        commands.emplace_back("typed-parameters", std::move(command));
    }
    {
        BCommand command(9, 4, std::make_shared<BCommand>(3));
        // AddParamAny takes two parameter numbers, one before and one after the value, so the
        // values here go up in steps of two: 20 with 21, 22 with 23, up to 40 with 41. Another
        // value needs a pair of its own that no line here uses yet.
        command.AddParamAny(20, klhelper::PropertyValue(42), 21);
        command.AddParamAny(22, klhelper::PropertyValue(std::wstring(L"value")), 23);
        command.AddParamAny(24, klhelper::PropertyValue(true), 25);
        command.AddParamAny(26, klhelper::PropertyValue(std::vector<int>{1, -2, 3}), 27);
        command.AddParamAny(28, klhelper::PropertyValue(std::vector<std::wstring>{L"a", L"bc"}),
                            29);
        command.AddParamAny(30, klhelper::PropertyValue(std::vector<bool>{true, false}), 31);
        command.AddParamAny(32, klhelper::PropertyValue(std::int64_t{-5}), 33);
        command.AddParamAny(34, klhelper::PropertyValue(std::vector<std::int64_t>{1, 2}), 35);
        command.AddParamAny(36, klhelper::PropertyValue(2.5), 37);
        command.AddParamAny(38, klhelper::PropertyValue(ByteArrayTuple::Copy("xyz", 3)), 39);
        command.AddParamAny(
            40, klhelper::PropertyValue(std::vector<ByteArrayTuple>{ByteArrayTuple::Copy("q", 1)}),
            41);
        commands.emplace_back("settings-values", std::move(command));
    }
    return commands;
}

// Uses the same samples in three shapes: single records, IPC frames, and all records in a row as
// one stream for the targets that cut their input into pieces.
void AddCommandSeeds(Corpus& corpus)
{
    Bytes stream;
    for (const auto& [name, command] : SampleCommands())
    {
        const Bytes wire = FromTuple(command.Serialize());
        corpus.Add("bcommand", name, wire);
        corpus.Add("ipc_frame", name, *klhelper::IpcFrame::Build(command));
        // The records are put back to back without a separator, so a stream reader has to find
        // each end from the record itself.
        stream.insert(stream.end(), wire.begin(), wire.end());
    }
    // Seven zero bytes follow a complete record, so the input is longer than the command it holds.
    corpus.Add("bcommand", "with-padding", Concat({FromTuple(BCommand(3).Serialize()), Bytes(7)}));

    // Options, piece sizes, stream.
    corpus.Add("bcommand_stream", "plain-pieces-1-7", Concat({{0x06, 2, 1, 7}, stream}));
    // The second byte counts the piece sizes that follow it. Here it is 0, so the stream begins at
    // the third byte; in the seed above it is 2, for the sizes 1 and 7.
    corpus.Add("bcommand_stream", "plain-whole", Concat({{0x00, 0}, stream}));
    // All samples are serialized into this one compressor and taken out at the end, which gives a
    // single compressed stream across the command borders and not one stream per command. They
    // come from a new SampleCommands call, so the GUID is not the one in the plain streams.
    klhelper::CStreamData deflater(klhelper::CStreamData::ModeCompress, 3);
    for (const auto& entry : SampleCommands())
    {
        entry.second.Serialize(deflater);
    }
    corpus.Add("bcommand_stream", "compressed-pieces-3",
               Concat({{0x01, 1, 3}, klfuzz::TakeAll(deflater)}));

    // The frames follow each other in one input, so the reader has to go on behind the end of the
    // first. The seed's name counts the samples and has to change when SampleCommands gets a
    // fourth.
    Bytes frames;
    for (const auto& entry : SampleCommands())
    {
        const auto frame = klhelper::IpcFrame::Build(entry.second);
        frames.insert(frames.end(), frame->begin(), frame->end());
    }
    corpus.Add("ipc_frame", "three-frames", frames);
}

// --- Transport packets and compression.

void AddTransportSeeds(Corpus& corpus)
{
    // Type, long-header flags, payload.
    const auto packet = [](std::uint16_t type, std::uint32_t flags, const Bytes& payload) {
        // Puts six bytes before the payload: a 16-bit type and 32 bits of flags, both low byte
        // first. There is no length field, so the payload is whatever remains of the input.
        return Concat({LE16(type), LE32(flags), payload});
    };
    klhelper::BandwidthTestHeader header;
    header.testType = 1;
    header.isAnswer = true;
    header.trainPosition = klhelper::BandwidthTestHeader::kTrainLast;
    header.sequenceNumber = 77;
    header.elapsedMicroseconds = 123456789;
    // The packet maker decides the command type and the final payload; both are read back from the
    // command it returns below, so the seed follows the maker when its layout changes.
    const klhelper::CCommand test = klhelper::MakeBandwidthTestPacket(header, 40);
    corpus.Add("transport_frames", "bandwidth-test-answer",
               packet(test.GetCommandType(), 0x1A,
                      Bytes(test.GetData(), test.GetData() + test.GetLength())));
    corpus.Add("transport_frames", "udp-ping",
               packet(klhelper::CMD_BANDWIDTH_TEST, 0x08, klhelper::MakeUdpPingPayload()));
    corpus.Add("transport_frames", "carrier-switch-exempt-type-46",
               packet(46, 0x10, klhelper::MakeCarrierSwitchPayload()));
    corpus.Add("transport_frames", "flow-control",
               packet(300, 0x1F, klhelper::MakeUdpFlowControlPayload()));

    // Piece size, compression type, zlib stream.
    for (const std::uint32_t type : {3u, 5u, 8u})
    {
        // One stream for each of three compression types. The type also sets the piece size, type
        // * 5, so the pieces are 15, 25 and 40 bytes long and the three inputs are cut at
        // different places.
        klhelper::CStreamData deflater(klhelper::CStreamData::ModeCompress, type);
        // Repeated phrases and 200 equal characters give the compressor matches to encode, so the
        // seeds hold back references and not just literals. The type's number in the text makes
        // the three contents differ.
        const std::string text = "a command stream, a command stream, and more " +
                                 std::to_string(type) + std::string(200, 'x');
        deflater.AddData(text.data(), static_cast<std::uint32_t>(text.size()), true);
        corpus.Add("inflate", "type-" + std::to_string(type),
                   Concat({{static_cast<std::uint8_t>(type * 5), static_cast<std::uint8_t>(type)},
                           klfuzz::TakeAll(deflater)}));
    }
}

// --- Sessions, keep-alive link and router commands.

Bytes PayloadOf(const klhelper::CCommand& command)
{
    // Copies the payload alone; the command's type is not part of it. Where one target reads
    // several kinds of record, the caller therefore puts a selector byte in front.
    return Bytes(command.GetData(), command.GetData() + command.GetLength());
}

// One router-command chunk of the test data, written with the chunk header
// writer (the writers cut at 32,744 bytes; the seeds stay small).
Bytes RouterChunk(std::uint32_t sequence, std::uint16_t flags, const Bytes& data,
                  std::uint16_t content)
{
    // The chunk carries two lengths: lengthOfData in the header counts the data alone, while the
    // 16-bit prefix in front counts header and data together. Both are cut to 16 bits, so data
    // plus header must stay below 65536 bytes.
    klhelper::tRouterCmd header;
    header.commandType = content;
    header.senderID = 777100;
    header.targetID = 123456789;
    header.sequence = sequence;
    header.lengthOfData = static_cast<std::uint16_t>(data.size());
    header.flags = flags;
    // The buffer must have the full header size before the writer fills it in place; the data is
    // appended behind it afterwards.
    Bytes chunk(klhelper::tRouterCmd::kSize);
    klhelper::WriteRouterCmdHeader(header, chunk.data());
    chunk.insert(chunk.end(), data.begin(), data.end());
    return Concat({LE16(static_cast<std::uint16_t>(chunk.size())), chunk});
}

// The ping command made at the top is used three times: cut by the production writer, cut by hand
// into three chunks, and as the command that the acknowledgement at the end answers.
void AddSessionSeeds(Corpus& corpus)
{
    // Chunk lists: a whole command from the command writer, one cut in
    // three, and a list of command records.
    BCommand ping(13, 7, nullptr);
    ping.AddParamUInt(1, 4242);
    const Bytes wire = FromTuple(ping.Serialize());
    // Each chunk of this loop goes to the same file name, so the command has to stay small enough
    // for a single chunk. With a second one the first would be overwritten.
    for (const klhelper::CCommand& chunk : klhelper::RouterCmd::MakeRouterCommands(
             ping, 123456789, 777100, nullptr, std::chrono::seconds(12)))
    {
        corpus.Add("router_command_chunks", "one-chunk",
                   Concat({LE16(static_cast<std::uint16_t>(chunk.GetLength())), PayloadOf(chunk)}));
    }
    // The division rounds down and the last chunk takes the rest: a 20-byte record would be cut
    // into 6, 6 and 8 bytes. The sequence numbers run on from 100 to 102, and the flags differ for
    // the first, middle and last chunk.
    const std::size_t third = wire.size() / 3;
    corpus.Add(
        "router_command_chunks", "three-chunks",
        Concat({RouterChunk(100, 1, Bytes(wire.begin(), wire.begin() + third), 1),
                RouterChunk(101, 0, Bytes(wire.begin() + third, wire.begin() + 2 * third), 1),
                RouterChunk(102, 14, Bytes(wire.begin() + 2 * third, wire.end()), 1)}));
    // Two records of 16-bit type, 32-bit length and data: 2 + 4 + 3 and 2 + 4 + 2, together 17
    // bytes. They travel in one chunk with content type 3, where the chunks of a serialized
    // command have 1.
    const Bytes records = Concat({LE16(120), LE32(3), {1, 2, 3}, LE16(46), LE32(2), {9, 9}});
    corpus.Add("router_command_chunks", "command-records", RouterChunk(7, 3, records, 3));

    klasiolib::IdentifyRecord identify;
    identify.clientID = 123456789;
    identify.word3 = klasiolib::kIdentifyMajorVersion;
    identify.version = klasiolib::kIdentifyVersion;
    identify.featureFlags = klasiolib::kIdentifyFeatureFlags;
    identify.supportedFeatures = 0x11;
    identify.supportedFeatures2 = 0x22;
    // The bytes are taken now, before the version is changed further down, so the full and the
    // truncated seed hold the same record. The seed name spells out the version number and has to
    // follow kIdentifyVersion when that changes.
    const Bytes record = PayloadOf(klasiolib::MakeIdentifyCommand(identify));
    corpus.Add("identify_record", "version-41", record);
    // Keeps the first 24 bytes, which needs a record of at least that length; the range would
    // otherwise run past its end.
    corpus.Add("identify_record", "truncated-24", Bytes(record.begin(), record.begin() + 24));
    identify.version = 40;
    corpus.Add("identify_record", "version-40",
               PayloadOf(klasiolib::MakeIdentifyCommand(identify)));

    corpus.Add("master_answer", "text-and-body",
               klasiolib::BuildMasterAnswerPayload(0, "12345_text", {1, 0x40, 2}));
    // The same builder with neither text nor body, so that the reader meets both as absent. The
    // code is not zero here, unlike in the seed above.
    corpus.Add("master_answer", "code-only", klasiolib::BuildMasterAnswerPayload(17, "", {}));

    corpus.Add("ping_packets", "value",
               PayloadOf(klasiolib::CProcessCommandHandlerPing::MakePingOkCommand(5)));
    corpus.Add("ping_packets", "ping",
               PayloadOf(klasiolib::CProcessCommandHandlerPing::MakePingCommand(123456789)));

    // This target reads four kinds of record, and the first byte, 0 to 3, picks the reader. The
    // payload alone does not tell them apart, because PayloadOf drops the command type.
    corpus.Add("keepalive_records", "route-cmd-to-client",
               Concat({{0},
                       PayloadOf(klasiolib::MakeRouteCmdToClientCommand(
                           424242, klhelper::CCommand(120, "abc", 3)))}));
    corpus.Add("keepalive_records", "carrier-switch",
               Concat({{1}, PayloadOf(klasiolib::MakeCarrierSwitchCommand(2, 1))}));
    // The word list for MakeBuddyPackets, with the receiver's number in the second place. The call
    // below takes the first packet with at(0), which throws if the list comes back empty instead
    // of reading past it.
    const std::uint32_t words[6] = {0, 123456789, 0, 0, 0, 0};
    corpus.Add("keepalive_records", "router-ping",
               Concat({{2},
                       PayloadOf(klasiolib::MakeBuddyPackets(klasiolib::MakeRouterPingCommand(
                                                                 klasiolib::kRouterPingKindPong,
                                                                 123456789, {123456789, 777001}),
                                                             words)
                                     .at(0))}));
    corpus.Add(
        "keepalive_records", "acknowledgement",
        Concat({{3},
                FromTuple(
                    klasiolib::MakeAckCommand(102, 123456789, 1, ping.Serialize()).Serialize())}));
}

// Gets its list payloads by letting a command write its list parameters and reading the raw
// parameter back, so the seeds follow the production writer and contain no command header.
void AddFieldSeeds(Corpus& corpus)
{
    // A list payload as the record's list parameters hold it: u32 length and
    // bytes per element.
    BCommand list(1);
    list.SetParamVectorOfString(1, {L"Group", L"\u00e4"});
    const Bytes texts = FromTuple(list.GetParam(1));
    BCommand numbers(1);
    numbers.SetParamVector(1, std::vector<std::int32_t>{4, 1},
                           [](std::int32_t value) { return klhelper::SerializeInteger(value); });
    // Five fields in a row, each with a 32-bit length: two texts, two numbers and a one-byte bool.
    // The last is written by hand as length 1 and value 1.
    const Bytes fields = Concat({texts, FromTuple(numbers.GetParam(1)), LE32(1), {1}});
    // Options, kinds (string, string, u32, u32, bool), payload.
    corpus.Add("length_prefixed_fields", "texts-numbers-bool",
               Concat({{0x00, 5, 3, 3, 1, 1, 2}, fields}));
    // The same bytes under other options and other field kinds. After the options byte comes the
    // number of kinds, 5, and then the kinds themselves.
    corpus.Add("length_prefixed_fields", "trickling-skip-and-buffers",
               Concat({{0x07, 5, 6, 5, 0, 4, 2}, fields}));
    std::vector<std::uint8_t> frame;
    // The temporary of 14 bytes lives until the end of this whole statement, so it is still there
    // when WriteTo copies it. Splitting the statement would leave the pointer dangling if the
    // command does not hold a copy.
    klhelper::CCommand(klhelper::CMD_BANDWIDTH_TEST, Bytes(14, 1).data(), 14).WriteTo(frame);
    corpus.Add("length_prefixed_fields", "data-stream-packet", Concat({{0x00, 0}, frame}));
}

// --- Texts.

void AddTextSeeds(Corpus& corpus)
{
    // The length is given because the text begins with a zero byte, and without it the string
    // would be empty. 4 control bytes and 8 characters make 12 bytes, a multiple of three, so the
    // Base64 form is 16 characters without padding.
    const std::string binary("\x00\x01\xfe\xff payload", 12);
    corpus.Add("base64", "binary",
               FromText(klhelper::Base64Encode(reinterpret_cast<const std::uint8_t*>(binary.data()),
                                               binary.size())));
    // Two bytes leave one group a byte short, so the text ends in a single pad character: "ab"
    // becomes "YWI=".
    corpus.Add("base64", "one-pad",
               FromText(klhelper::Base64Encode(reinterpret_cast<const std::uint8_t*>("ab"), 2)));

    // One GUID in three spellings, so the three seeds differ in form and not in value. The last
    // argument of GuidToString picks the form: 0 braces, 1 digits, 2 dashes.
    const klhelper::Guid guid = klhelper::CreateGuid();
    corpus.Add("guid_text", "braces",
               FromText(klhelper::WStringToUtf8(klhelper::GuidToString(guid, 0))));
    corpus.Add("guid_text", "digits",
               FromText(klhelper::WStringToUtf8(klhelper::GuidToString(guid, 1))));
    corpus.Add("guid_text", "dashes",
               FromText(klhelper::WStringToUtf8(klhelper::GuidToString(guid, 2))));

    const std::string address = klhelper::WStringToUtf8(klhelper::IPToString(0xC0A80117));
    corpus.Add("address_text", "address-port", FromText(address + ":5938"));
    corpus.Add("address_text", "host-port", FromText("router.example.net:443"));
    corpus.Add("address_text", "public-address",
               FromText(klhelper::WStringToUtf8(klhelper::IPToString(0x08080404))));

    // Just the value is encoded. Its blank, '&' and '=' would otherwise read as the URL's own
    // separators and split "a b&c=" into two parameters.
    const std::wstring query = klhelper::URLEncode(L"a b&c=\u00e4", true);
    // The query ends in "&flag", a name without '=' and without a value, after two ordinary pairs.
    corpus.Add("url_text", "scheme-call",
               FromText(klhelper::WStringToUtf8(L"kolmarinth://control/start/?id=" + query +
                                                L"&mode=1&flag")));
    corpus.Add("url_text", "web-address", FromText("https://example.com/path%20x?y=1#f"));
    // A path that steps up, no scheme or host, and an escape that stands for a plain letter: %41
    // is 'A'.
    corpus.Add("url_text", "relative", FromText("../page.html?x=%41"));

    corpus.Add("master_response", "fields",
               FromText("1_12345678_host@-@name_" + klhelper::WStringToUtf8(L"\u00e4") + "__end"));
    // One line of each sort a strings file may hold: a byte order mark, both comment styles,
    // escaped quotes with a newline escape, a line that is no entry, and a key that comes twice
    // with different texts.
    corpus.Add("strings_table", "entries-and-comments",
               FromText("\xEF\xBB\xBF/* Title */\n\"IDS_OK\" = \"OK\";\n// note\n"
                        "\"IDS_QUOTE\" = \"say \\\"hi\\\"\\n\";\nbroken line\n"
                        "\"IDS_OK\" = \"Okay\"; /* later wins */\n"));

    // Upper and lower case digits are mixed, and a line end follows the address, as in a text read
    // from a system file.
    corpus.Add("system_texts", "mac-address", FromText("00:1a:2B:3c:4d:5e\n"));
    corpus.Add("system_texts", "kernel-release", FromText("6.1.0-18-amd64"));
    // Three ways to write an element in one list: bare, in double quotes and in single quotes,
    // with uneven blanks between them. The next seed has no list marks at all.
    corpus.Add("language_list", "list", FromText("(de, \"en-US\", 'fr')"));
    corpus.Add("language_list", "single", FromText("pt-BR"));
    // Decomposed forms as a file system may give them, and a composed one.
    corpus.Add("precomposed_text", "decomposed",
               FromText(klhelper::WStringToUtf8(L"Cafe\u0301 A\u030a \u1100\u1161\u11a8")));
    // The same text as the decomposed seed once composed: e with U+0301 is U+00E9, A with U+030A
    // is U+00C5, and the three Hangul letters form the one syllable U+AC01. Composing this seed
    // should therefore change nothing.
    corpus.Add("precomposed_text", "composed",
               FromText(klhelper::WStringToUtf8(L"Caf\u00e9 \u00c5 \uac01")));

    // The encoded datagram is copied by its size, so separators or lengths that are zero bytes do
    // not cut it short.
    std::string datagram = klplatform::EncodeNotification("com.example.changed", "payload \u00e4");
    corpus.Add("notification_datagram", "name-and-payload", FromText(datagram));
    corpus.Add("notification_datagram", "empty-payload",
               FromText(klplatform::EncodeNotification("n", "")));
}

void AddSettingsSeeds(Corpus& corpus)
{
    klhelper::PlistValue::DictionaryType entries;
    // Holds '&', '<' and '>', which the writer has to escape in XML, and a two-byte UTF-8
    // character beside them.
    entries["Text"] = klhelper::PlistValue::String("p\xC3\xA4ssword & <tag>");
    // The magnitude is 2^53 + 1, the smallest whole number a double cannot hold. A reader that
    // goes through floating point would give back -9007199254740992.
    entries["Number"] = klhelper::PlistValue::Integer(-9007199254740993);
    // 0.1 has no exact binary form, so the writer must print enough digits for the parser to
    // arrive at the same double again.
    entries["Real"] = klhelper::PlistValue::Real(0.1);
    entries["Flag"] = klhelper::PlistValue::Boolean(true);
    entries["Bytes"] = klhelper::PlistValue::Data({0, 1, 2, 250});
    entries["When"] = klhelper::PlistValue::Date(1700000000);
    entries["List"] = klhelper::PlistValue::Array(
        {klhelper::PlistValue::Integer(1), klhelper::PlistValue::Dictionary()});
    corpus.Add("plist_xml", "dictionary",
               FromText(klhelper::WritePlistXml(klhelper::PlistValue::Dictionary(entries))));
    corpus.Add("plist_xml", "string",
               FromText(klhelper::WritePlistXml(klhelper::PlistValue::String("alone"))));
    // Lists as the settings store them, and one of mixed kinds.
    klhelper::PlistValue::DictionaryType lists;
    lists["Texts"] = klhelper::PlistArrayFromStringVector({L"one", L"\u00e4"});
    // 2147483647 is the largest signed 32-bit value. The unsigned list on the next line holds
    // 4294967295, which no longer fits a signed int and would turn into -1 if it were read as one.
    lists["Numbers"] = klhelper::PlistArrayFromIntVector({-1, 2147483647});
    lists["Unsigned"] = klhelper::PlistArrayFromUnsignedVector({4294967295u});
    lists["Flags"] = klhelper::PlistArrayFromBoolVector({true, false});
    lists["Bytes"] = klhelper::PlistArrayFromDataVector({ByteArrayTuple::Copy("ab", 2)});
    // Elements of four kinds in one list: a negative real with a fraction, 2^40, which does not
    // fit 32 bits, a boolean and a digit given as text. Readers of typed lists have to convert or
    // refuse each one.
    lists["Mixed"] = klhelper::PlistValue::Array(
        {klhelper::PlistValue::Real(-3.9), klhelper::PlistValue::Integer(1LL << 40),
         klhelper::PlistValue::Boolean(true), klhelper::PlistValue::String("7")});
    corpus.Add("plist_values", "lists",
               FromText(klhelper::WritePlistXml(klhelper::PlistValue::Dictionary(lists))));

    const auto json = [](const Json::Value& value)
    {
        Json::StreamWriterBuilder builder;
        return FromText(Json::writeString(builder, value));
    };
    // Whole numbers and a boolean side by side, so the int and the bool member readers both meet
    // members of their own type and of the other.
    Json::Value access;
    access["AccessType"] = 3;
    access["AllowTransferFiles"] = 1;
    access["AllowRemoteControl"] = 2;
    access["DisableRemoteInput"] = true;
    corpus.Add("policy_json", "access-custom", json(access));
    Json::Value meeting;
    meeting["AccessType"] = 2;
    meeting["HostMeeting"] = true;
    // Here two rights are given as words and one, Pointing, as a number, so both spellings occur
    // within the same object.
    meeting["Chat"] = "allowed";
    meeting["Audio"] = "denied";
    meeting["Pointing"] = 1;
    corpus.Add("policy_json", "meeting-custom", json(meeting));
    Json::Value display;
    display["Mode"] = 4;
    display["Colors"] = 3;
    display["TrueColorQuality"] = 80;
    display["UseHooks"] = false;
    display["UseVideoCodec"] = true;
    corpus.Add("policy_json", "display", json(display));
    // Given as text and not through the writer, because it has comments in two places: before the
    // object and between a value and the closing brace.
    corpus.Add("policy_json", "comments", FromText("// policy\n{ \"AccessType\": 1 /* x */ }"));

    // Command lines, one argument per NUL-separated piece.
    const auto commandLine = [](std::initializer_list<std::string> arguments)
    {
        // Builds the argument list as one string with a zero byte between neighbours and none at
        // the end: "-Flag" and "YES" give 10 bytes. The first argument must not be empty, since
        // the separator is added only when something already stands in the string.
        std::string joined;
        for (const std::string& argument : arguments)
        {
            // std::string(1, '\0') is needed for the separator; the literal "\0" converted to a
            // string would have length zero and the arguments would run together.
            joined += (joined.empty() ? "" : std::string(1, '\0')) + argument;
        }
        return FromText(joined);
    };
    // Three name and value pairs of different types. The value "-42" begins with a dash itself, so
    // a reader cannot take every dash for the start of a new name.
    corpus.Add("argument_settings", "pairs",
               commandLine({"-Flag", "YES", "-Number", "-42", "-Text", "hello"}));
    corpus.Add(
        "argument_settings", "lan",
        commandLine({"-General_DirectLAN", "YES", "kolmarinth:program", "-RunAsAgent", "YES"}));
    corpus.Add(
        "argument_settings", "refused",
        commandLine({"-Number", "2147483648", "-Secret", "x", "-Numbers", "(1, 2)", "-Big"}));
    corpus.Add("argument_settings", "malformed",
               commandLine({"-\x1b[2J", "1", "-Text", "\xff\xfe"}));

    // Each field gets a value of its own, so fields that are swapped when read back show up. The
    // name and the cost mix plain text with U+20AC, which takes more than one byte in UTF-8.
    klhelper::IPhoneWidgetType::TCountryPhoneData phone;
    phone.countryId = 49;
    phone.countryName = L"Deutschland";
    phone.dialCode = L"+49";
    phone.phoneNumber = L"30 1234567";
    phone.phoneCost = L"\u20ac0.05";
    phone.trailingValue = 3;
    corpus.Add("phone_data", "record", FromTuple(klhelper::SerializeCountryPhoneData(phone)));
    // The empty braces make a record with default values, which gives the shortest form the writer
    // produces.
    corpus.Add("phone_data", "empty", FromTuple(klhelper::SerializeCountryPhoneData({})));

    // Stored values: type index, options, value (as the target reads it).
    const std::pair<std::uint32_t, klhelper::PropertyValue> values[] = {
        {0x88, klhelper::PropertyValue(std::wstring(L"built-in text"))},
        {0x108, klhelper::PropertyValue(std::wstring(L"per-key \u00e4"))},
        {0xA0, klhelper::PropertyValue(ByteArrayTuple::Copy("0123456789abcdef", 16))},
        {0x120, klhelper::PropertyValue(ByteArrayTuple::Copy("bytes", 5))},
        {0xC2, klhelper::PropertyValue(std::vector<int>{1, 2, 3})},
        {0x142, klhelper::PropertyValue(std::vector<int>{-1})},
        {0xC8, klhelper::PropertyValue(std::vector<std::wstring>{L"ab", L"c"})},
        {0x148, klhelper::PropertyValue(std::vector<std::wstring>{L"one", L""})},
    };
    // Makes two seeds from each value: the bytes as the storage holds them and the decrypted
    // bytes. The stored_value target encrypts the second kind again before it reads them, so
    // changes to that seed reach the readers behind the decryption.
    for (const auto& [valueType, value] : values)
    {
        std::uint8_t index = 0;
        // Looks up the type's place in the target's own table, because the input names a type by
        // index. The loop ends at a match alone, so every type listed in values must also be in
        // kEncryptedValueTypes.
        while (klfuzz::kEncryptedValueTypes[index] != valueType)
        {
            ++index;
        }
        // The flags word and the key name must be the same as in the stored_value target. The key
        // name goes into Encrypt and Decrypt, so bytes written under another name might not open
        // there.
        const klhelper::PropertyFlags flags(0x40000002, valueType);
        const std::wstring key = L"FuzzedValue";
        klfuzz::MemoryStorage storage;
        klhelper::WriteToStorage(storage, key, flags, value);
        Bytes stored;
        Bytes plain;
        // 0xC8 and 0x148 are the two text lists, which are stored as several byte arrays. The
        // target makes the same distinction with the same two numbers. The int lists 0xC2 and
        // 0x142 are a single byte array and take the other branch.
        if (valueType == 0xC8 || valueType == 0x148)
        {
            for (const ByteArrayTuple& element : storage.GetByteArrayVector(key))
            {
                const Bytes encrypted = FromTuple(element);
                const Bytes decrypted =
                    FromTuple(klhelper::CStorageEncrypted::Decrypt(key, element, flags));
                // One length byte before each element, as the target's TakeElements reads them. An
                // element must stay below 256 bytes once encrypted; the short sample texts see to
                // that.
                stored.push_back(static_cast<std::uint8_t>(encrypted.size()));
                stored.insert(stored.end(), encrypted.begin(), encrypted.end());
                plain.push_back(static_cast<std::uint8_t>(decrypted.size()));
                plain.insert(plain.end(), decrypted.begin(), decrypted.end());
            }
        }
        else
        {
            const ByteArrayTuple bytes = storage.GetByteArray(key);
            stored = FromTuple(bytes);
            plain = FromTuple(klhelper::CStorageEncrypted::Decrypt(key, bytes, flags));
        }
        // The longest result is "type-" with eight hex digits and the terminator, 14 characters,
        // so the buffer has room to spare. Type 0x88 gives "type-88".
        char name[32];
        std::snprintf(name, sizeof name, "type-%x", valueType);
        corpus.Add("stored_value", std::string(name) + "-stored", Concat({{index, 0}, stored}));
        // The second byte is the options byte, and its bit 0 says that plaintext follows. With 0,
        // as in the line above, the target stores the bytes unchanged.
        corpus.Add("stored_value", std::string(name) + "-plain", Concat({{index, 1}, plain}));
    }

    // A verifier of 14 bytes and a salt of 4, each with a 32-bit length, make a record of 26
    // bytes. It goes to the command_records target, where the first byte 3 picks this kind;
    // AddRecordSeeds writes the kinds 0, 1, 2 and 4.
    klshared::SRPPasswordData password{ByteArrayTuple::Copy("verifier bytes", 14),
                                       ByteArrayTuple::Copy("salt", 4)};
    corpus.Add(
        "command_records", "srp-password-record",
        Concat({{3}, FromTuple(klshared::CSRPPasswordHelper::SerializePasswordData(password))}));
}

// Seeds for the command_records target, which reads several record kinds. The first byte of the
// input picks the reader, and it must match the record that follows.
void AddRecordSeeds(Corpus& corpus)
{
    BCommand instant(30);
    instant.AddParam(200, std::wstring(L"s12-345-678"));
    instant.AddParam(202, klhelper::SerializeInteger(5));
    instant.AddParam(203, std::wstring(L"Please wait"));
    instant.AddParam(224, std::wstring(L"2024-01-02 03:04:05"));
    instant.AddParam(231, std::string("2024-01-02T03:04:05"));
    // A raw one-byte value: the explicit length 1 leaves out the literal's terminator.
    instant.AddParam(223, "\x02", 1);
    corpus.Add("command_records", "instant-support", Concat({{0}, FromTuple(instant.Serialize())}));
    // Three u32, two texts (u16 unit count and units), a u32.
    const Bytes action = Concat(
        {LE32(1), LE32(2), LE32(3), LE16(2), LE16('O'), LE16('K'), LE16(1), LE16(0x20AC), LE32(9)});
    // The body is 26 bytes: 12 for the three numbers, 2 + 4 for "OK", 2 + 2 for the euro sign and
    // 4 for the last number. The text lengths count 16-bit units and not bytes, so "OK" has the
    // length 2.
    corpus.Add("command_records", "message-action", Concat({{1}, action}));
    corpus.Add("command_records", "participant",
               Concat({{2},
                       FromTuple(klhelper::SerializeParticipantIdentifier(
                           klhelper::ParticipantIdentifier(7, 0x80000001)))}));
    // Two texts for the same reader: a session number in the form its own class prints, and below
    // it a meeting number that is typed out and begins with 'm'.
    corpus.Add("command_records", "support-session-id",
               Concat({{4},
                       FromText(klhelper::WStringToUtf8(
                           klhelper::SupportSessionIdentifier(12345678).ToString()))}));
    corpus.Add("command_records", "meeting-id", Concat({{4}, FromText("m98-765-432")}));
}

// --- Cryptography.

std::shared_ptr<klencrypt::CryptoKeyAES> FixedAesKey()
{
    // Returns a new key object on each call, but with the same fixed bytes that the fuzz targets
    // use. With a random key the authenticated messages made here would fail their check in the
    // target.
    return std::make_shared<klencrypt::CryptoKeyAES>(
        false, ByteArrayTuple::Copy(klfuzz::kAuthenticatedCipherKey,
                                    sizeof klfuzz::kAuthenticatedCipherKey));
}

// Messages under fixed keys that the targets hold too, so they open there and the code behind the
// integrity check is reached. The ciphers may still add random parts of their own, so the bytes
// can change from run to run.
void AddCipherSeeds(Corpus& corpus)
{
    const ByteArrayTuple plain = ByteArrayTuple::Copy("the plaintext of a message", 26);
    const auto key = FixedAesKey();
    const klencrypt::CipherAESGCM gcm(key);
    const klencrypt::CipherAESCCM ccm(key);
    const klencrypt::CipherAESEAX eax(key);
    // The first byte picks the mode: 0 for GCM, 1 for CCM, 2 for EAX. The three messages share key
    // and plaintext.
    corpus.Add("authenticated_cipher", "gcm", Concat({{0}, FromTuple(gcm.Encrypt(plain))}));
    corpus.Add("authenticated_cipher", "ccm", Concat({{1}, FromTuple(ccm.Encrypt(plain))}));
    corpus.Add("authenticated_cipher", "eax", Concat({{2}, FromTuple(eax.Encrypt(plain))}));

    const klencrypt::CipherPassword password(
        std::make_shared<klencrypt::CryptoKeyPassword>(klfuzz::kCipherPassword));
    corpus.Add("cipher_password", "message", FromTuple(password.Encrypt(plain)));
    // The shortest text that is not empty, for the padding or length handling at the small end.
    corpus.Add("cipher_password", "one-byte",
               FromTuple(password.Encrypt(ByteArrayTuple::Copy("x", 1))));

    // Under the fixed RSA pair: a wrapped key of two OAEP blocks, a signature.
    const auto rsaKey = std::make_shared<klencrypt::CryptoKeyRSA>(
        ByteArrayTuple::Copy(klfuzz::kRsaCipherKeyExport, sizeof klfuzz::kRsaCipherKeyExport));
    const klencrypt::CipherRSA rsa(rsaKey);
    // Two separate encryptions put one behind the other, so the reader has to split the input by
    // block size. The blocks hold different plaintexts: an exported AES key and the 26-byte
    // message.
    corpus.Add("rsa_cipher", "two-blocks",
               Concat({{0},
                       FromTuple(rsa.Encrypt(FixedAesKey()->ExportFullKey())),
                       FromTuple(rsa.Encrypt(plain))}));
    const klencrypt::SignatureRSA_SHA2_512 signer(rsaKey);
    // Selector 1, a length byte, the signed text and then the signature. The length byte, 26 here,
    // tells the target where the signature begins and limits the text to 255 bytes.
    corpus.Add("rsa_cipher", "signature",
               Concat({{1, static_cast<std::uint8_t>(plain.Length())},
                       FromTuple(plain),
                       FromTuple(signer.Sign(plain))}));

    const klhelper::ByteArray macKey(32);
    const klencrypt::LoginToken token(1234, 5, 6, "service.example", macKey);
    // The signature goes before the token because it has a known length in one byte; the token
    // then takes the rest of the input without a length of its own.
    const Bytes signature = FromTuple(token.GetSignature().AsTuple());
    corpus.Add("login_token", "issued",
               Concat({{static_cast<std::uint8_t>(signature.size())},
                       signature,
                       FromTuple(token.GetSerializedToken().AsTuple())}));
}

// Plays both sides of a password exchange once, so that the target gets a server value that a real
// server step has computed, and writes the stored-text seeds as well.
void AddPasswordProofSeeds(Corpus& corpus)
{
    // Salt, client exponent, then B as a server makes it for a client's A.
    const ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    const ByteArrayTuple verifier =
        klencrypt::SRP::CreatePasswordVerifier(salt, L"123456789", L"partner password");
    klencrypt::SRP client(L"partner password", ByteArrayTuple());
    const ByteArrayTuple clientPublic = client.CreateClientPublicValue();
    ByteArrayTuple serverPublic;
    ByteArrayTuple secret;
    // The server step needs a usable client value and reports failure through its result. Require
    // stops the run in that case, since serverPublic could then not serve as a seed.
    klfuzz::Require(
        klencrypt::SRP::CreateChallengeAndSecret(clientPublic, verifier, serverPublic, secret));
    // A fixed exponent of 32 bytes that the target uses for its own client. The server value was
    // computed for another client's public value, so the two sides need not arrive at a common
    // secret.
    const Bytes exponent(32, 0x5A);
    corpus.Add("srp_exchange", "server-value",
               Concat({{static_cast<std::uint8_t>(salt.Length())},
                       FromTuple(salt),
                       {static_cast<std::uint8_t>(exponent.size())},
                       exponent,
                       FromTuple(serverPublic)}));
    // The client's own public value stands where the server's belongs, with an exponent of a
    // single byte, 7. Both length bytes still match what follows them.
    corpus.Add("srp_exchange", "client-value",
               Concat({{static_cast<std::uint8_t>(salt.Length())},
                       FromTuple(salt),
                       {1, 7},
                       FromTuple(clientPublic)}));

    // The stored form of a text, and a plain text to store.
    const ByteArrayTuple units = klhelper::WStringToUtf16Tuple(L"stored \u00e4 text", false);
    std::uint32_t length = units.Length();
    const std::wstring stored =
        klhelper::Base64Encode(klhelper::EncryptWithBuiltInKey(units.Data(), length, 0));
    // The first byte tells the two forms apart: 0 for a stored text, which is UTF-16 units
    // encrypted and then written as Base64, and 1 for a plain text that the target stores itself.
    corpus.Add("stored_string", "stored", Concat({{0}, FromText(klhelper::WStringToUtf8(stored))}));
    corpus.Add("stored_string", "plain", Concat({{1}, FromText("plain \xC3\xA4 text")}));
}

// Makes exported keys in the forms the importer accepts, and then messages of the older encryption
// under the fixed keys, so that the target can open them.
void AddKeySeeds(Corpus& corpus)
{
    // A new key pair on each run, used for the two exports alone. The fixed keys further down are
    // separate from it.
    klencrypt::CryptoKeyRSA pair(false);
    corpus.Add("rsa_key_import", "rsa-full-export", FromTuple(pair.ExportFullKey()));
    corpus.Add("rsa_key_import", "rsa-public-export", FromTuple(pair.ExportEncryptionKey()));
    corpus.Add("rsa_key_import", "aes-export", FromTuple(FixedAesKey()->ExportFullKey()));

    // A static call that sets the private keys for the whole process and not for one object. It
    // has to come before GetPublicKeyBlob and before the loopback object, which both rely on these
    // keys.
    klfuzz::Require(klhelper::CEncryption::SetPrivateKeys(
        klfuzz::kKeyExchangeKeyDer, sizeof klfuzz::kKeyExchangeKeyDer, klfuzz::kSignatureKeyDer,
        sizeof klfuzz::kSignatureKeyDer));
    Bytes blob(256);
    // Goes in as the room in the buffer and comes back as the number of bytes written. The resize
    // below cuts the blob to that, and the same length is passed on to SetPartnerPublicKey.
    std::uint32_t length = static_cast<std::uint32_t>(blob.size());
    klfuzz::Require(klhelper::CEncryption::GetPublicKeyBlob(0, blob.data(), length));
    blob.resize(length);
    corpus.Add("rsa_key_import", "public-key-blob", blob);

    // The legacy command encryption: RSA for the own key, AES pieces.
    klhelper::CEncryption loopback;
    // The partner is given our own public key, so what this object encrypts can be opened with the
    // private keys set above. The target holds the same fixed keys.
    klfuzz::Require(loopback.SetPartnerPublicKey(blob.data(), length));
    Bytes rsa(256);
    const std::string secret = "an encrypted contact-list command of some length";
    std::copy(secret.begin(), secret.end(), rsa.begin());
    // Starts as the length of the plaintext and is changed by the call to the length of the
    // encrypted block. The encryption works in place, so the vector needs its 256 bytes from the
    // start although the text is shorter.
    std::uint32_t rsaLength = static_cast<std::uint32_t>(secret.size());
    klfuzz::Require(loopback.RSAEncrypt(rsa.data(), rsaLength, 256));
    rsa.resize(rsaLength);
    corpus.Add("legacy_command_decrypt", "rsa-block", rsa);

    // Index 1 is the command with typed parameters; the empty one at index 0 would give next to no
    // data to encrypt.
    const Bytes command = FromTuple(SampleCommands()[1].second.Serialize());
    std::vector<klhelper::CCommand> pieces;
    klfuzz::Require(klhelper::WriteChunksEncrypted(
        pieces, command.data(), static_cast<std::uint32_t>(command.size()),
        ByteArrayTuple::Copy(klfuzz::kLegacySessionKey, sizeof klfuzz::kLegacySessionKey),
        klhelper::CommandHeaderBlock{}, 46));
    // DeCryptBCommand takes a piece without the caller's header block.
    const klhelper::CCommand& piece = pieces.front();
    // Skips the header block at the front, as the note above requires, and keeps the rest of the
    // first piece. Later pieces, if the command were long enough for them, are not written.
    corpus.Add("legacy_command_decrypt", "aes-piece",
               Bytes(piece.GetData() + sizeof(klhelper::CommandHeaderBlock),
                     piece.GetData() + piece.GetLength()));
}

// Builds a small chain: an authority that signs its own certificate, then a machine certificate
// that it signs. Both are first filled in the mutable form and assigned to a plain certificate,
// which is what can be serialized and signed.
void AddCertificateSeeds(Corpus& corpus)
{
    const auto caKey = std::make_shared<klencrypt::CryptoKeyRSA>(true);
    klencrypt::CertificateMutable building;
    building.SetCertificateType(klencrypt::CERT_CA);
    building.SetCertificateID(klhelper::CreateGuid());
    // The certificate holds the public half of the very key that signs it below. This is what
    // makes it self-signed; with another key the signature could not be checked against the
    // certificate itself.
    building.SetPublicKey(caKey);
    klencrypt::Certificate unsignedCA;
    unsignedCA = building;
    // An authority needs a certificate to exist, and a root has none yet. It is therefore created
    // with the unsigned one, signs that, and the signed result serves as the authority's
    // certificate from then on.
    const klencrypt::CertificationAuthority self(caKey, unsignedCA);
    const klencrypt::Certificate ca =
        self.SignCertificate(unsignedCA, std::make_shared<klencrypt::CertificateValidatorCA>());
    corpus.Add("certificate", "self-signed-ca", FromTuple(ca.Serialize()));

    klencrypt::CertificateMutable machine;
    machine.SetCertificateType(klencrypt::CERT_MACHINE);
    machine.SetCertificateID(klhelper::CreateGuid());
    machine.SetPublicKey(std::make_shared<klencrypt::CryptoKeyRSA>(true));
    // The number and the provider list have to equal those given to the machine validator below,
    // which is created with 123456789 and {7, 9}. Change them in both places.
    machine.SetQuorlixID(123456789);
    machine.SetProviderIDs({7, 9});
    klencrypt::Certificate unsignedMachine;
    unsignedMachine = machine;
    // Written before the signing step, so the target also meets a well-formed certificate without
    // a signature.
    corpus.Add("certificate", "unsigned-machine", FromTuple(unsignedMachine.Serialize()));
    const klencrypt::Certificate signedMachine =
        klencrypt::CertificationAuthority(caKey, ca).SignCertificate(
            unsignedMachine, std::make_shared<klencrypt::CertificateValidatorMachine>(
                                 123456789, std::vector<std::uint32_t>{7, 9}));
    corpus.Add("certificate", "machine-signed-by-ca", FromTuple(signedMachine.Serialize()));
    corpus.Add("certificate", "root-table",
               FromTuple(klencrypt::DeploymentCertificates::RootCertificateTable()));
}

// --- The secure channel.

void AddSecureChannelCommandSeeds(Corpus& corpus)
{
    // Takes the messages from a pair of endpoints that has already run its handshake. The pair is
    // shared, so the list of sent commands is copied and not changed.
    klfuzz::SecureChannelPair& pair = klfuzz::SecureChannelPair::Get();
    const std::vector<BCommand> handshake = pair.client->sent;  // hello and client handshake
    for (std::size_t index = 0; index < handshake.size(); ++index)
    {
        const Bytes message = FromTuple(handshake[index].Serialize());
        corpus.Add("secure_channel_command", "handshake-" + std::to_string(index),
                   Concat({{0}, message}));
        // The same message goes to two targets, but this one reads a bare command, without the
        // selector byte that secure_channel_command expects.
        corpus.Add("negotiation_v2_command", "handshake-" + std::to_string(index), message);
    }
    BCommand reset(10, 15, nullptr);
    klhelper::AddParamUInt8(reset, 1, 1);
    klhelper::AddParamUInt32(reset, 2, 6);
    corpus.Add("secure_channel_command", "error-command",
               Concat({{0}, FromTuple(reset.Serialize())}));
    // Three payload types, with 3 as the one that carries no inner command: parameter 5 is left
    // out for it. Selector 1 marks these as inner records, where the handshake messages have 0.
    for (const std::uint32_t payloadType : {2u, 3u, 1u})
    {
        BCommand inner(12, 15, nullptr);
        // The two IDs are those of the shared pair, so the record fits the channel the target has
        // open. Other numbers would describe a message between strangers.
        klhelper::AddParamUInt32(inner, 1, klfuzz::SecureChannelPair::kClientID);
        klhelper::AddParamUInt32(inner, 2, klfuzz::SecureChannelPair::kServerID);
        klhelper::AddParamUInt32(inner, 3, 7);
        klhelper::AddParamUInt32(inner, 4, payloadType);
        if (payloadType != 3)
        {
            inner.AddParam(5, BCommand(1, 30, nullptr).Serialize());
        }
        corpus.Add("secure_channel_command", "inner-payload-" + std::to_string(payloadType),
                   Concat({{1}, FromTuple(inner.Serialize())}));
    }
    // An empty file is a seed too: the target then runs with size 0.
    corpus.Add("negotiation_v2_command", "empty", Bytes());
    corpus.Add("negotiation_v2_command", "one-byte", Bytes{7});
}

// Sealed with the fixed keys of the targets, so that the seeds open there.
void AddNegotiationV1Seeds(Corpus& corpus)
{
    // The public half of a fixed key whose private half the target holds. The request is encrypted
    // for it, which is why the object needs this partner key before any of the sealing calls
    // below.
    const ByteArrayTuple blob = klfuzz::FixedLegacyKeyBlob(0);
    klhelper::CAESEncryption encryption;
    encryption.CreateNewKeys();
    encryption.SetPartnerPublicKey(blob.Data(), blob.Length());
    // The request as an initiator builds it.
    Bytes request(532, 0);
    klhelper::WriteLE32(request.data(), 1);
    klhelper::WriteLE32(request.data() + 4, 256);
    std::uint32_t length = 48;
    // length is both the room and the result, so it is set again before every call. The two keys
    // lie 76 bytes apart, each with 48 bytes of room, and the section to be sealed is 152 bytes,
    // twice 76.
    encryption.GetEncryptionKey(request.data() + 12, length);
    length = 48;
    encryption.GetDecryptionKey(request.data() + 12 + 76, length);
    length = 152;
    // Encrypts and signs the section in place. It may grow from 152 bytes up to the 512 reserved,
    // and length then holds its new size.
    encryption.EncryptAndSign(request.data() + 12, length, 512);
    // Has to follow the sealing, since it records the sealed size and not the 152 bytes from
    // before.
    klhelper::WriteLE32(request.data() + 8, length);
    std::memcpy(request.data() + 524, "KLSK", 4);
    // Five bytes are encrypted: the four letters and the zero behind them. They reach from 524 to
    // 528, so the request needs 529 bytes to hold them all.
    encryption.Encrypt(request.data() + 524, 5, 0);
    corpus.Add("negotiation_v1_request", "request", request);
    // 529 bytes end exactly behind the encrypted tail; the seed after this one has 528 and cuts
    // off its last byte. The pair marks both sides of the length check.
    corpus.Add("negotiation_v1_request", "shortest", Bytes(request.begin(), request.begin() + 529));
    corpus.Add("negotiation_v1_request", "too-short",
               Bytes(request.begin(), request.begin() + 528));
    Bytes longer = request;
    // Bytes 532 to 599 become filler of a value that does not occur as padding elsewhere, so the
    // input has more behind a complete request.
    longer.resize(600, 0xAB);
    corpus.Add("negotiation_v1_request", "longer", longer);
}

// Wraps one session key in the three container versions and uses two of the containers again
// inside authentication results, so those hold a real key record.
void AddMeetingSeeds(Corpus& corpus)
{
    const ByteArrayTuple blob = klfuzz::FixedLegacyKeyBlob(0);
    klhelper::CAESEncryption session;
    session.CreateNewKeys();
    // A copy of the session object, so that the partner key is set on the copy alone. The original
    // is still used for versions 2 and 3, which protect the key in other ways.
    klhelper::CAESEncryption forReceiver(session);
    forReceiver.SetPartnerPublicKey(blob.Data(), blob.Length());
    const auto v1 = klnetwork::CSignedAndCryptedSessionKeyV1::Create(forReceiver, 1, 2);
    klhelper::CAESEncryption interfaceKey;
    interfaceKey.CreateNewKeys();
    const auto v2 = klnetwork::CSignedAndCryptedSessionKeyV2::Create(session, 1, 2, interfaceKey);
    const auto key = klfuzz::FixedCertificateKey();
    // The same fixed certificate key is passed for both key arguments, so the target needs one key
    // to open the container.
    const auto v3 = klnetwork::CSignedAndCryptedSessionKeyV3::Create(session, 1, 2, key, key);
    corpus.Add("session_key_container", "version-1", FromTuple(v1->GetData()));
    corpus.Add("session_key_container", "version-2", FromTuple(v2->GetData()));
    corpus.Add("session_key_container", "version-3", FromTuple(v3->GetData()));
    // One byte short of the 32-bit version number, although the three bytes that are there begin
    // like version 3. The next seed has the number complete, but for a version with no container
    // here.
    corpus.Add("session_key_container", "three-bytes", Bytes{3, 0, 0});
    corpus.Add("session_key_container", "version-9", LE32(9));

    BCommand request(1, 8, nullptr);
    klhelper::AddParamUInt32(request, 100, 3);
    klhelper::AddParamUInt64(request, 101, 7);
    klhelper::AddParamUInt32(request, 102, 1002);
    klhelper::AddParamUInt32(request, 105, 0x10000);
    corpus.Add("meeting_authentication", "request", Concat({{0}, FromTuple(request.Serialize())}));
    BCommand result(2, 8, nullptr);
    klhelper::AddParamUInt32(result, 100, 3);
    klhelper::AddParamUInt32(result, 102, 1001);
    result.AddParam(103, v3->GetData());
    klhelper::AddParamUInt32(result, 111, 25);
    corpus.Add("meeting_authentication", "result-v3", Concat({{0}, FromTuple(result.Serialize())}));
    // The result command is used a second time with parameter 103 set again, now to the version-1
    // container. The order counts: the seed with version 3 has already been serialized above.
    result.AddParam(103, v1->GetData());
    corpus.Add("meeting_authentication", "result-v1", Concat({{0}, FromTuple(result.Serialize())}));
    BCommand conference(7, 8, nullptr);
    klhelper::AddParamUInt32(conference, 100, 2);
    BCommand inner(2, 16, nullptr);
    klhelper::AddParamUInt32(inner, 1, 5);
    // The inner command is serialized into a parameter of the outer one, so the reader has to
    // parse a second record from the bytes of the first.
    conference.AddParam(105, inner.Serialize());
    corpus.Add("meeting_authentication", "conference-info",
               Concat({{0}, FromTuple(conference.Serialize())}));
    BCommand info(3, 8, nullptr);
    info.AddParam(100, std::string("meeting"));
    klhelper::AddParamUInt8(info, 101, 1);
    corpus.Add("meeting_authentication", "meeting-info",
               Concat({{0}, FromTuple(info.Serialize())}));
    // A block of 16 bytes with three of them set, followed by the text. It is no command record,
    // which is why these seeds have the selector 1 and the others 0.
    Bytes directed(16, 0);
    directed[0] = 16;
    directed[4] = 1;
    directed[5] = 9;
    corpus.Add("meeting_authentication", "directed-data",
               Concat({{1}, directed, FromText("data")}));
}

// Two kinds of relay command: an acknowledgement under selector 0 and forwarded data under
// selector 1. The data record inside the second comes from the relay's own builder, so its layout
// follows the production code.
void AddRelaySeeds(Corpus& corpus)
{
    namespace relay = klnetwork::SecureNetworkRelay;
    BCommand acknowledge(relay::kAcknowledge, relay::kCommandClass, nullptr);
    acknowledge.AddParam(1, BCommand(2, 30, nullptr).Serialize());
    klhelper::AddParamUInt32(acknowledge, 2, 0);
    klhelper::AddParamUInt32(acknowledge, 3, 4);
    acknowledge.AddParam(4, std::string("SecureNetwork"));
    corpus.Add("secure_network_relay", "acknowledge",
               Concat({{0}, FromTuple(acknowledge.Serialize())}));
    klencrypt::SecureNetworkData data;
    data.sender = 1002;
    data.receiver = 1001;
    data.serialNumber = 5;
    data.payload = BCommand(5, 30, nullptr);
    BCommand forward(relay::kData, relay::kCommandClass, nullptr);
    // New on each run, so this seed's bytes change although everything else in it is constant.
    const klhelper::Guid uuid = klhelper::CreateGuid();
    forward.AddParamGUID(1, uuid.bytes);
    forward.AddParam(2, relay::BuildDataRecord(data, 1).Serialize());
    corpus.Add("secure_network_relay", "data", Concat({{1}, FromTuple(forward.Serialize())}));
}

}  // namespace

// Packets of the keep-alive channel: u8 type selector (even plain, odd
// encrypted), u16 length, the bytes.
Bytes ChannelPacket(std::uint8_t selector, const Bytes& bytes)
{
    // Cut to 16 bits to fit the header, so a packet can have at most 65535 bytes. The two halves
    // are written low byte first: 300 gives 2C 01.
    const auto length = static_cast<std::uint16_t>(bytes.size());
    return Concat({{selector, static_cast<std::uint8_t>(length & 0xFF),
                    static_cast<std::uint8_t>(length >> 8)},
                   bytes});
}

// Each input is a row of packets made by ChannelPacket, so a seed can show a whole record, a
// record in parts, or several kinds of message after each other.
void AddKeepAliveChannelSeeds(Corpus& corpus)
{
    // 24 zero bytes stand before the record data in most packets here, including both parts of the
    // cut record. The connect request and the login packets do without them.
    const Bytes block(24, 0);
    BCommand route(50, 3, nullptr);
    route.AddParamUInt(1, 123456789);
    route.AddParamUInt(2, 444555666);
    route.AddParam(3, std::wstring(L"router7.example.net"));
    route.AddParamUInt(5, 7);
    route.AddParam(6, std::wstring(L"access"));
    route.AddParamUInt(11, 1);
    corpus.Add("keepalive_channel_payloads", "route-buddy-record",
               ChannelPacket(0, Concat({block, FromTuple(route.Serialize())})));
    BCommand contact(40, 3, nullptr);
    contact.AddParamUInt(1, 4711);
    contact.AddParamUInt(255, 99);
    const Bytes wire = FromTuple(contact.Serialize());
    // For an odd size the second part is one byte longer, since it runs to the end. The two parts
    // together give the same bytes as the whole record in the first packet.
    const std::size_t half = wire.size() / 2;
    corpus.Add("keepalive_channel_payloads", "contact-record-and-cut",
               Concat({ChannelPacket(0, Concat({block, wire})),
                       ChannelPacket(0, Concat({block, Bytes(wire.begin(), wire.begin() + half)})),
                       ChannelPacket(0, Concat({block, Bytes(wire.begin() + half, wire.end())}))}));
    Bytes request(48, 0);
    request[0] = 0x15;
    request[4] = 0x92;
    const char router[] = "router7.example.net";
    // Copies the 19 characters of the name to offset 8 without the terminator. The buffer was
    // filled with zeros, so the name, which ends at byte 26, is still followed by one.
    std::copy(router, router + sizeof router - 1, request.begin() + 8);
    corpus.Add("keepalive_channel_payloads", "connect-request", ChannelPacket(0, request));
    // The second packet begins with the same four bytes but ends after six, two bytes short of the
    // first.
    corpus.Add("keepalive_channel_payloads", "new-master-login",
               Concat({ChannelPacket(0, {0x10, 0x27, 0, 0, 7, 0, 0, 0}),
                       ChannelPacket(0, {0x10, 0x27, 0, 0, 0xFF, 0xFF})}));
    // Encrypted forms: two RSA blocks, and a checksum with two AES blocks
    // (selector 3: with the session key).
    corpus.Add("keepalive_channel_payloads", "encrypted-forms",
               Concat({ChannelPacket(1, Concat({block, Bytes(256, 0x11)})),
                       ChannelPacket(3, Concat({block, Bytes(4 + 32, 0x22)}))}));
}

// Each input is an outcome byte and one answer command. The outcome and the command are
// independent, so a timed-out outcome can still be followed by a complete answer.
void AddWorkingProxyAnswerSeeds(Corpus& corpus)
{
    // First byte: the outcome (0 answered, 1 timed out, 2 cancelled).
    const auto answer = [](std::uint32_t type, const std::wstring& address)
    {
        BCommand command(47, 1, nullptr);
        command.AddParamUInt(2, type);
        command.AddParam(3, address);
        command.AddParam(4, std::wstring(L"alice"));
        command.AddParam(5, std::wstring());
        const std::uint8_t flag = 1;
        command.AddParam(6, &flag, 1);
        return FromTuple(command.Serialize());
    };
    corpus.Add("working_proxy_answer", "manual",
               Concat({Bytes{0}, answer(2, L"proxy.example:8080")}));
    // An address without a colon, so the reader has to cope with a missing port.
    corpus.Add("working_proxy_answer", "no-port", Concat({Bytes{0}, answer(2, L"proxyhost")}));
    corpus.Add("working_proxy_answer", "timed-out", Concat({Bytes{1}, answer(1, L"")}));
    // The right command type and class but no parameters at all, so even the proxy type is absent.
    corpus.Add("working_proxy_answer", "no-type",
               Concat({Bytes{0}, FromTuple(BCommand(47, 1, nullptr).Serialize())}));
}

void AddConnectAnswerSeeds(Corpus& corpus)
{
    // First byte: the connection mode's choice (1 a meeting, 0 remote
    // control).
    BCommand hosted(2, 2, nullptr);
    hosted.AddParam(8, std::wstring(L"Success"));
    hosted.AddParam(15, std::wstring(L"m301-000-001"));
    hosted.AddParamUInt(24, 7);
    corpus.Add("connect_answers", "meeting", Concat({Bytes{1}, FromTuple(hosted.Serialize())}));
    // The same command bytes as in the seed above with the other mode byte, so the two differ in
    // one byte and show what the mode changes about a meeting number in the answer.
    corpus.Add("connect_answers", "remote-control-with-meeting",
               Concat({Bytes{0}, FromTuple(hosted.Serialize())}));
    BCommand refused(2, 2, nullptr);
    refused.AddParam(8, std::wstring(L"WrongPassword"));
    corpus.Add("connect_answers", "refused", Concat({Bytes{1}, FromTuple(refused.Serialize())}));
    BCommand information(49, 4, nullptr);
    information.AddParam(9, "\x01", 1);
    information.AddParamUInt(14, 9);
    // Parameter 15 holds a meeting number in the commands above; here it is free text that does
    // not have that form.
    information.AddParam(15, std::wstring(L"not a meeting"));
    corpus.Add("connect_answers", "session-information",
               Concat({Bytes{1}, FromTuple(information.Serialize())}));
}

// Each seed is one whole conversation, the commands one after another in wire form. The order is
// part of the seed: it starts with the request, and later commands refer to what the earlier ones
// have set up.
void AddRemoteSupportSeeds(Corpus& corpus)
{
    // Class-12 commands of a supporter; vector parameters as the module
    // protocol writes them (per element its length and the value).
    const auto rs = [](std::uint8_t type) { return BCommand(type, 12, nullptr); };
    const auto u32List =
        [](BCommand& command, std::uint8_t number, const std::vector<std::uint32_t>& values)
    {
        // SetParamVector calls the given function once per value and stores the bytes it returns.
        // Each element needs a buffer of its own, which is allocated at the exact width, 4 bytes
        // here and 8 in the 64-bit form.
        command.SetParamVector(number, values,
                               [](std::uint32_t value)
                               {
                                   auto bytes = ByteArrayTuple::Allocate(4);
                                   klhelper::WriteLE32(bytes.Data(), value);
                                   return bytes;
                               });
    };
    const auto u64List =
        [](BCommand& command, std::uint8_t number, const std::vector<std::uint64_t>& values)
    {
        command.SetParamVector(number, values,
                               [](std::uint64_t value)
                               {
                                   auto bytes = ByteArrayTuple::Allocate(8);
                                   klhelper::WriteLE64(bytes.Data(), value);
                                   return bytes;
                               });
    };
    const auto wire = [](const BCommand& command) { return FromTuple(command.Serialize()); };
    // The version goes in as a 32-bit number, the flags as the 8 raw bytes of a 64-bit one, in the
    // byte order of the machine that runs this tool.
    const auto request = [&](std::uint32_t version, std::uint64_t flags)
    {
        BCommand command = rs(1);
        command.AddParamUInt(1, version);
        command.AddParam(2, &flags, sizeof(flags));
        return wire(command);
    };
    BCommand discover = rs(3);
    u32List(discover, 1, {16});
    BCommand discoverAll = rs(3);
    u32List(discoverAll, 1, {0xFFFFFFFFu});
    BCommand complete = rs(6);
    // Two numbers in one 64-bit value: 200 in the upper half, 4700 in the lower. The cast comes
    // before the shift, because shifting a 32-bit number by 32 is undefined.
    const std::uint64_t partner = (static_cast<std::uint64_t>(200) << 32) | 4700;
    complete.AddParam(248, &partner, sizeof(partner));
    BCommand subscribe = rs(7);
    u32List(subscribe, 1, {16});
    u64List(subscribe, 2, {3});
    BCommand confirm = rs(9);
    u32List(confirm, 1, {16});
    BCommand unsubscribe = rs(10);
    // Of the three numbers, 16 is the one subscribed to above; 0 and 5 were not, so the reader has
    // to pass over them.
    u32List(unsubscribe, 1, {16, 0, 5});
    // Class 4 and not 12: this command belongs to the module itself and not to the protocol that
    // starts it. It is sent after the subscription has been confirmed.
    BCommand init(61, 4, nullptr);
    init.AddParamUInt(1, 0x1234);
    const std::uint8_t sendFileKind = 2;
    init.AddParam(2, &sendFileKind, 1);
    BCommand access = rs(58);
    access.AddParamUInt(1, 3);
    BCommand ask = rs(61);
    ask.AddParamUInt(1, 6);
    corpus.Add("remote_support_commands", "version-1-with-the-send-file-module",
               Concat({request(1, 0), wire(discover), wire(complete), wire(subscribe),
                       wire(confirm), wire(init), wire(unsubscribe)}));
    corpus.Add(
        "remote_support_commands", "version-2-with-access-controls",
        Concat({request(2, 0x35), wire(discoverAll), wire(access), wire(complete), wire(ask)}));
    // Three commands with no parameters, directly after the request, so the session ends before
    // any module was discovered or subscribed.
    corpus.Add("remote_support_commands", "teardown-and-end",
               Concat({request(1, 0), wire(rs(12)), wire(rs(13)), wire(rs(15))}));
}

// Inputs are a byte of two option bits and then a partner's replies in sequence. The helper gives
// each reply class 4 and parameter 1, and the callers add what the reply type needs.
void AddClassicClientSeeds(Corpus& corpus)
{
    // First byte: bit 0 a requested download, bit 1 a partner of kind 5.
    const auto classic = [](std::uint8_t type, const std::function<void(BCommand&)>& fill)
    {
        BCommand command(type, 4, nullptr);
        command.AddParamUInt(1, 1001);
        fill(command);
        return FromTuple(command.Serialize());
    };
    const auto u64 = [](BCommand& command, std::uint8_t number, std::uint64_t value)
    { command.AddParam(number, klhelper::SerializeInteger64(static_cast<std::int64_t>(value))); };
    // Two records of 592 bytes with a single character at offset 44 of each; the second one starts
    // at 592. The listing names the count 2 in a parameter of its own, so count and byte length
    // agree.
    Bytes records(592 * 2, 0);
    records[44] = 'a';
    records[592 + 44] = 'b';
    corpus.Add("classic_client_replies", "listing",
               Concat({{0},
                       classic(201,
                               [&](BCommand& c)
                               {
                                   c.AddParam(2, std::wstring(L"/a/"));
                                   c.AddParamUInt(8, 2);
                                   c.AddParam(3, records.data(),
                                              static_cast<std::int32_t>(records.size()));
                                   const std::uint32_t drives[] = {3, 4};
                                   c.AddParam(11, drives, sizeof drives);
                               })}));
    // A reply that announces one file by path and number. Its size in parameter 15 is 3, the
    // length of the data that the seeds send afterwards.
    const auto file = [&](const std::wstring& path, std::uint32_t number)
    {
        return classic(205,
                       [&](BCommand& c)
                       {
                           c.AddParam(11, path);
                           u64(c, 15, 3);
                           c.AddParamUInt(18, number);
                           c.AddParamUInt(29, 0x352441C2);
                           u64(c, 32, 133000000000000000ULL);
                       });
    };
    // A complete transfer in the order it happens: totals, a folder, a file, its data and the end.
    // The counts agree, one file of 3 bytes with the number 1, so the whole path through the
    // receiver is taken.
    corpus.Add(
        "classic_client_replies", "download",
        Concat({{1},
                classic(207,
                        [&](BCommand& c)
                        {
                            c.AddParamUInt(8, 1);
                            u64(c, 9, 3);
                        }),
                classic(208, [](BCommand& c) { c.AddParam(2, std::wstring(L"/source/sub")); }),
                file(L"/source/sub/f", 1),
                classic(206,
                        [](BCommand& c)
                        {
                            c.AddParamUInt(18, 1);
                            c.AddParam(13, "abc", 3);
                        }),
                classic(210, [](BCommand&) {})}));
    // Paths that climb out of /source with "..", end in it, or use backslashes, and one folder of
    // the same sort. First byte 3 sets both option bits. The data at the end follows a folder and
    // not a file.
    corpus.Add(
        "classic_client_replies", "hostile-names",
        Concat({{3},
                file(L"/source/../../x", 1),
                file(L"/source/..", 2),
                file(L"/source/a\\b/c\\d", 3),
                classic(208, [](BCommand& c) { c.AddParam(2, std::wstring(L"/source/../up")); }),
                classic(206,
                        [](BCommand& c)
                        {
                            const std::uint8_t restart = 1;
                            c.AddParam(30, &restart, 1);
                            c.AddParam(13, "xyz", 3);
                        })}));
    // Two error replies that carry different parameters: the first names a path and a second code,
    // the second has neither.
    corpus.Add("classic_client_replies", "errors",
               Concat({{1},
                       classic(253,
                               [](BCommand& c)
                               {
                                   c.AddParamUInt(0, 11);
                                   c.AddParamUInt(5, 13);
                                   c.AddParam(11, std::wstring(L"/source/a"));
                               }),
                       classic(253,
                               [](BCommand& c)
                               {
                                   c.AddParamUInt(0, 2);
                                   c.AddParamUInt(7, 1);
                               })}));
}

// --- Voice decoders: our encoders' init commands and a few of their packets.

// A packet of the audio decoder's input: the flag byte (lost, output room
// in 512-byte steps), the 16-bit length and the bytes.
Bytes AudioPacket(bool lost, std::uint8_t roomSteps, const Bytes& bytes)
{
    // Bit 0 is the loss mark and the room lies above it: 2 steps and a lost packet give 5. The
    // steps must stay below 128, and 2 steps are 1024 bytes of output room.
    return Concat({{static_cast<std::uint8_t>((roomSteps << 1) | (lost ? 1 : 0))},
                   LE16(static_cast<std::uint16_t>(bytes.size())),
                   bytes});
}

// Encodes `frames` packets of a 440-Hz tone with `encoder`, each of
// `samples` samples.
std::vector<Bytes> TonePackets(klmultimedia::IAudioCodec& encoder, int samples, int frames)
{
    // Makes the packets from one running tone: the phase goes on with frame * samples + i, so
    // there is no jump between packets. samples counts 16-bit values over all channels, which is
    // why stereo callers pass twice as many.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(samples));
    std::vector<Bytes> packets;
    for (int frame = 0; frame < frames; ++frame)
    {
        for (int i = 0; i < samples; ++i)
            pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
                8000 * std::sin(2 * M_PI * 440 * (frame * samples + i) / 16000.0));
        Bytes packet(4000);
        // The input size is given in bytes, two per sample. The output buffer of 4000 bytes is the
        // limit the encoder may write.
        const int length = encoder.Process(pcm.data(), packet.data(), samples * 2,
                                           static_cast<int>(packet.size()), false);
        // A negative result becomes an empty packet. Cast straight to size_t it would ask for a
        // gigantic vector.
        packet.resize(static_cast<std::size_t>(std::max(length, 0)));
        packets.push_back(packet);
    }
    return packets;
}

// For each codec the input is the encoder's own init command followed by packets. The decoder is
// set up from that command, so both must come from the same encoder.
void AddAudioDecoderSeeds(Corpus& corpus)
{
    using klmultimedia::IAudioCodec;
    for (const int channels : {1, 2})
    {
        klmultimedia::OpusInitData settings;
        // 320 samples per channel are 20 ms at 16000 Hz. The frame size counts the samples of both
        // channels, so it doubles for stereo, as does the output room below.
        settings.frameSize = 320 * channels;
        settings.sampleRate = 16000;
        settings.channels = channels;
        settings.bitrate = 30000;
        settings.framesPerPacket = 1;
        settings.inbandFec = true;
        std::shared_ptr<IAudioCodec> encoder;
        auto command = std::make_shared<BCommand>(84);
        IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeOpus, settings);
        // Expected loss together with inbandFec makes the encoder put a coarse copy of the
        // previous frame into a packet, which the seed's lost packet needs.
        encoder->SetExpectedPacketLoss(20);
        const auto packets = TonePackets(*encoder, 320 * channels, 3);
        const std::uint8_t room = static_cast<std::uint8_t>(2 * channels);
        // Packet 1 is treated as lost: packet 2 comes first with the loss mark, to rebuild it, and
        // then as itself. An empty packet follows, and at last packet 1 with room for 512 bytes,
        // less than the 640 or 1280 that a frame decodes to.
        corpus.Add(
            "audio_decoder", "opus-" + std::to_string(channels) + "-channels",
            Concat({FromTuple(command->Serialize()), AudioPacket(false, room, packets[0]),
                    AudioPacket(true, room, packets[2]), AudioPacket(false, room, packets[2]),
                    AudioPacket(false, room, {}), AudioPacket(false, 1, packets[1])}));
    }
    std::shared_ptr<IAudioCodec> speex;
    // Left empty, unlike in the Opus case: Create has to supply the init command here, and it is
    // serialized below.
    std::shared_ptr<BCommand> command;
    IAudioCodec::Create(speex, command, IAudioCodec::kCodecTypeSpeex, 4);
    const auto packets = TonePackets(*speex, 4 * 320, 2);
    // Four frames of 320 samples decode to 2560 bytes, exactly 5 steps of room. The last packet
    // offers 4 steps, 2048 bytes, so it does not fit; the lost one in the middle has no data to
    // help.
    corpus.Add("audio_decoder", "speex-4-frames",
               Concat({FromTuple(command->Serialize()), AudioPacket(false, 5, packets[0]),
                       AudioPacket(true, 5, {}), AudioPacket(false, 5, packets[1]),
                       AudioPacket(false, 4, packets[1])}));
}

// A partner's remote-audio stream as fuzz/media/remote_audio_packets.cpp
// takes it: the stream byte (and the partner's own values), then records of
// a flag byte (ticks after, stop, a sequence number follows), the packet's
// length and its frame container.
void AddRemoteAudioPacketsSeeds(Corpus& corpus)
{
    using klmultimedia::IAudioCodec;
    struct Seed
    {
        const char* name;
        int channels;
        // Opus frames in one container. The target's first byte has two bits for it, less one, so
        // 1 to 4 can be expressed.
        int framesPerPacket;
        // Per packet: its index in the tone (-1: an empty packet) and flags.
        std::vector<std::pair<int, std::uint8_t>> records;
        // The partner's own init values and stream format (codec type,
        // frame size, channels, rate, frames per packet, stream rate,
        // stream channels); empty: the stream that channels and
        // framesPerPacket choose.
        std::vector<std::uint32_t> partner = {};
    };
    // Eight packets in order, each followed by a tick. Several seeds share it so that they differ
    // in the partner's values alone.
    const std::vector<std::pair<int, std::uint8_t>> steady = {{0, 1}, {1, 1}, {2, 1}, {3, 1},
                                                              {4, 1}, {5, 1}, {6, 1}, {7, 1}};
    // The first seeds vary order, loss and flags; the later ones keep the steady stream and give
    // values of the partner's own. In the rate seed 360000 frames of 10 ms make the hour that its
    // note speaks of, since 960 samples over two channels are 480 each.
    const Seed seeds[] = {
        {"stereo-steady", 2, 2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {"mono-loss-reorder-stop",
         1,
         1,
         {{0, 0}, {1, 1}, {3, 1}, {2, 0}, {4, 2}, {-1, 1}, {5, 1}, {6, 5}, {7, 1}}},
        {"stereo-four-frames-jump", 2, 4, {{0, 1}, {1, 2}, {2, 9}, {3, 1}}},
        {"partner-values-steady", 2, 2, steady, {6, 960, 2, 48000, 2, 48000, 2}},
        // An hour of packet at the codec's rate, 43 ms at the stream's.
        {"partner-stream-rate-above-codec",
         2,
         2,
         steady,
         {6, 960, 2, 48000, 360000, 4000000000u, 2}},
        {"partner-mono-stream-stereo-codec", 2, 2, steady, {6, 960, 2, 48000, 2, 48000, 1}},
        // (2^23 + 1) x 512 samples wraps to 512 in 32 bits.
        {"partner-samples-beyond-32-bits", 2, 2, steady, {6, 1024, 2, 48000, 8388609, 48000, 2}},
    };
    for (const Seed& seed : seeds)
    {
        klmultimedia::OpusInitData settings;
        settings.frameSize = 480 * seed.channels;
        settings.sampleRate = 48000;
        settings.channels = seed.channels;
        settings.bitrate = 32000 * seed.channels;
        settings.framesPerPacket = seed.framesPerPacket;
        settings.application = klmultimedia::OpusInitData::ApplicationAudio;
        std::shared_ptr<IAudioCodec> encoder;
        auto command = std::make_shared<BCommand>(74);
        IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeOpus, settings);
        // Eight packets' worth of frames, enough for the packet indices 0 to 7 that the records
        // use. A record with a higher index would read past the end of this list.
        const std::vector<Bytes> frames =
            TonePackets(*encoder, 480 * seed.channels, 8 * seed.framesPerPacket);
        // Bit 0 is stereo, bits 1 and 2 the frames per packet less one, bit 3 says that the
        // partner's values follow. Stereo with four frames gives 1 + 6 = 7. More than four frames
        // would run into bit 3.
        Bytes input = {static_cast<std::uint8_t>((seed.channels == 2 ? 1 : 0) |
                                                 ((seed.framesPerPacket - 1) << 1) |
                                                 (seed.partner.empty() ? 0 : 8))};
        for (std::size_t value = 0; value < seed.partner.size(); ++value)
        {
            // The first value, the codec type, takes one byte and the other six take four each, so
            // a full set adds 25 bytes after the stream byte.
            input = Concat({input, value == 0 ? Bytes{static_cast<std::uint8_t>(seed.partner[0])}
                                              : LE32(seed.partner[value])});
        }
        for (const auto& [index, flags] : seed.records)
        {
            klmultimedia::CEncodedAudioData container;
            // The test on index keeps the frame loop from running for an empty packet, whose index
            // -1 would otherwise reach before the start of frames.
            for (int frame = 0; index >= 0 && frame < seed.framesPerPacket; ++frame)
            {
                // Packets do not share frames: with four per packet, packet 2 takes the frames 8
                // to 11.
                const Bytes& encoded =
                    frames[static_cast<std::size_t>(index * seed.framesPerPacket + frame)];
                container.AddFrame(encoded.data(), encoded.size());
            }
            const Bytes packet = index >= 0 ? container.GetBuffer() : Bytes();
            // Flag bit 3 announces a sequence number of the packet's own. The record {2, 9} thus
            // has the tick flag and the number 1002, a jump from the small numbers before it. The
            // number must come right after the flags, before the length.
            input = Concat({input,
                            {flags},
                            (flags & 8) != 0 ? LE32(1000u + index) : Bytes(),
                            LE16(static_cast<std::uint16_t>(packet.size())),
                            packet});
        }
        corpus.Add("remote_audio_packets", seed.name, input);
    }
}

// A partner's remote audio as fuzz/media/remote_audio_commands.cpp takes
// it: the streams registered, the switch, the init command and the audio
// data commands of a real Opus encoder, pulls between them; and the
// partner's faults: a lost packet, an overlong container, a second init.
void AddRemoteAudioCommandsSeeds(Corpus& corpus)
{
    using klmultimedia::IAudioCodec;
    const auto wire = [](const BCommand& command) { return FromTuple(command.Serialize()); };
    klmultimedia::OpusInitData settings;
    // 240 samples over two channels are 120 each, 2.5 ms at 48000 Hz, so a container of four
    // frames covers 10 ms.
    settings.frameSize = 240;
    settings.sampleRate = 48000;
    settings.channels = 2;
    settings.bitrate = 96000;
    settings.framesPerPacket = 4;
    settings.application = klmultimedia::OpusInitData::ApplicationAudio;
    std::shared_ptr<IAudioCodec> encoder;
    auto init = std::make_shared<BCommand>(74);
    IAudioCodec::Create(encoder, init, IAudioCodec::kCodecTypeOpus, settings);
    const std::vector<Bytes> frames = TonePackets(*encoder, 240, 48);
    // Builds an audio data command from count frames starting at first. The sequence number is
    // given separately, so a caller can leave out a packet or make a container too long. Frames
    // past the end of the list are left out quietly.
    const auto data = [&](std::uint32_t sequence, std::size_t first, std::size_t count)
    {
        klmultimedia::CEncodedAudioData container;
        for (std::size_t frame = first; frame < first + count && frame < frames.size(); ++frame)
        {
            container.AddFrame(frames[frame].data(), frames[frame].size());
        }
        BCommand command(73);
        command.AddParamUInt(1, sequence);
        const Bytes& bytes = container.GetBuffer();
        command.AddParam(2, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        // Grows by one with the sequence number, so packets that are sent in order also have
        // rising times.
        const std::uint64_t stamp = 1700000000000000ULL + sequence;
        command.AddParam(3, &stamp, sizeof stamp);
        return wire(command);
    };
    const auto act = [&](std::uint8_t type, std::uint32_t id = 0, std::uint32_t control = 0)
    {
        BCommand command(type);
        command.AddParamUInt(0, id);
        command.AddParamUInt(1, control);
        return wire(command);
    };
    // Two streams and the switch, in front of each of the three seeds. The streams have to be
    // known before the init command arrives.
    const Bytes streams = Concat({act(2, 41, 1), act(2, 42, 0), act(8)});
    // Sequence numbers and frames run on together: packet n starts at frame 4 * (n - 1), so
    // nothing is lost between the pulls.
    corpus.Add("remote_audio_commands", "steady-with-pulls",
               Concat({streams, wire(*init), data(1, 0, 4), data(2, 4, 4), act(7), data(3, 8, 4),
                       data(4, 12, 4), act(6), act(1)}));
    // Number 2 and its frames 4 to 7 are missing, and packet 4 holds twelve frames, 12 to 23,
    // where four are usual. Packet 5 goes on at frame 24, so the tone itself has no further gap.
    corpus.Add("remote_audio_commands", "loss-overlong-and-new-init",
               Concat({streams, wire(*init), data(1, 0, 4), data(3, 8, 4), act(7), act(7),
                       data(4, 12, 12), act(7), act(3, 42), act(2, 43, 0), data(5, 24, 4), act(4),
                       act(3, 41, 1), data(6, 28, 4), act(5)}));
    // Changed copies of the real init command, so init stays as the encoder wrote it. The data
    // after them still comes from the stereo encoder, and so does not agree with what these
    // commands announce.
    BCommand mono(*init);
    mono.AddParamUInt(3, 1);
    mono.AddParamUInt(2, 120);
    BCommand huge(*init);
    huge.AddParamUInt(5, 0x40000000);
    corpus.Add(
        "remote_audio_commands", "partner-init-values",
        Concat({streams, wire(mono), data(1, 0, 4), act(7), wire(huge), data(2, 4, 4), act(7)}));
}

// A camera stream as fuzz/media/theora_stream.cpp takes it: the init command
// of a 32 x 32 encoder, then its first pictures, each with a 16-bit length.
void AddTheoraStreamSeeds(Corpus& corpus)
{
    // Describes the pictures in YV12: 12 bits per pixel in three planes, a full-size brightness
    // plane and two colour planes of a quarter each.
    klmultimedia::VideoFormat format;
    format.width = 32;
    format.height = 32;
    format.bitsPerPixel = 12;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.planeCount = 3;
    std::shared_ptr<klmultimedia::IVideoCodec> encoder;
    std::shared_ptr<BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(encoder, initCommand,
                                             klmultimedia::IVideoCodec::kCodecTypeTheora, format);
    Bytes pictures;
    // 32 * 32 * 3 / 2 are 1536 bytes: 1024 for brightness and 512 for both colour planes. All
    // begin at the same value.
    Bytes pixels(32 * 32 * 3 / 2, 60);
    for (int step = 0; step < 4; ++step)
    {
        for (int row = 0; row < 32; ++row)
        {
            // Draws a bright column at x = 0, 5, 10 and 15, one more in each picture, since
            // earlier columns stay. The change gives the encoder something to code after the first
            // picture. Only the brightness plane is touched.
            pixels[static_cast<std::size_t>(row * 32 + step * 5)] = 220;
        }
        const auto picture = std::make_shared<klmultimedia::CVideoFrame>(
            format, pixels.data(), static_cast<std::uint32_t>(pixels.size()), false);
        const auto packet = encoder->Process(picture);
        // The 16-bit length in front lets the target split the pictures again. At this small size
        // an encoded picture stays far below 65536 bytes.
        pictures =
            Concat({pictures, LE16(static_cast<std::uint16_t>(packet->GetBufferSize())),
                    Bytes(packet->GetBuffer(), packet->GetBuffer() + packet->GetBufferSize())});
    }
    const klhelper::ByteArrayTuple wire = initCommand->Serialize();
    const Bytes command(wire.Data(), wire.Data() + wire.Length());
    corpus.Add("theora_stream", "pictures", Concat({command, pictures}));
    // A copy of the init command with two parameters set to 1024 and 768, while the pictures are
    // still those of the 32 x 32 encoder. The decoder is told one size and finds another in the
    // stream.
    BCommand larger(*initCommand);
    larger.AddParamUInt(30, 1024);
    larger.AddParamUInt(31, 768);
    const klhelper::ByteArrayTuple largerWire = larger.Serialize();
    corpus.Add(
        "theora_stream", "geometry-unlike-the-stream",
        Concat({Bytes(largerWire.Data(), largerWire.Data() + largerWire.Length()), pictures}));
}

// The partners' acknowledgements and status reports as
// fuzz/media/camera_quality_reports.cpp takes them: the scene byte (video
// open, audio bit, camera quality mode), then records in wire form: frames sent
// (240), the partners' status (50), subscriptions (242), acknowledgements
// (45), time passing (243), a reset (244) and a partner leaving (241).
void AddCameraQualityReportsSeeds(Corpus& corpus)
{
    const klhelper::ParticipantIdentifier alice(1, 10);
    const klhelper::ParticipantIdentifier bob(1, 11);
    auto wire = [](const BCommand& command) { return FromTuple(command.Serialize()); };
    // Tells the target that a frame was sent: its number, its size in bytes and the time since the
    // one before, in microseconds. 40000 stands for 25 frames a second.
    auto sent = [&](std::uint32_t sequence, std::uint32_t size, std::uint32_t gapUs)
    {
        BCommand command(240);
        command.AddParamUInt(0, sequence);
        command.AddParamUInt(1, size);
        command.AddParamUInt(2, gapUs);
        return wire(command);
    };
    auto status = [&](const klhelper::ParticipantIdentifier& who, bool video, std::uint32_t view)
    {
        BCommand command(50, who);
        command.AddParam(9, "\x01", 1);
        // One byte with an explicit length in both cases. The length is what makes "\x00" a real
        // zero byte, as the literal by itself would look like an empty text.
        command.AddParam(2, video ? "\x01" : "\x00", 1);
        command.AddParamUInt(5, view);
        // The height follows from the width at 4:3 in whole numbers: 320 gives 240, 640 gives 480,
        // and 0 gives 0.
        command.AddParamUInt(6, view * 3 / 4);
        command.AddParamUInt(3, 640);
        command.AddParamUInt(4, 480);
        return wire(command);
    };
    auto subscribe = [&](const klhelper::ParticipantIdentifier& who)
    {
        BCommand command(242, who);
        command.AddParamUInt(0, 1);
        return wire(command);
    };
    auto ack = [&](const klhelper::ParticipantIdentifier& who, std::uint32_t sequence)
    {
        BCommand command(45, who);
        command.AddParamUInt(1, sequence);
        return wire(command);
    };
    auto wait = [&](std::uint32_t ms)
    {
        BCommand command(243);
        command.AddParamUInt(0, ms);
        return wire(command);
    };

    // The scene byte is 1 + 2 + 16 = 19: video open, audio on, quality mode 4. Both partners
    // report and subscribe before the first frame, so both are counted from the start.
    Bytes lagging = Concat({{0x01 | 0x02 | (4 << 2)},
                            status(alice, true, 320),
                            subscribe(alice),
                            status(bob, true, 0),
                            subscribe(bob)});
    // Alice confirms each of the 40 frames at once, Bob just the frames 0, 8, 16, 24 and 32. He
    // falls up to seven frames behind each time, while the total time is 40 * 40 ms, 1.6 seconds.
    for (std::uint32_t sequence = 0; sequence < 40; ++sequence)
    {
        // The first two frames are small and the rest five times as large, so the amount of
        // unconfirmed data rises after a quiet start.
        const Bytes frame = sent(sequence, sequence < 2 ? 1000 : 5000, 40000);
        lagging.insert(lagging.end(), frame.begin(), frame.end());
        const Bytes fast = ack(alice, sequence);
        lagging.insert(lagging.end(), fast.begin(), fast.end());
        if (sequence % 8 == 0)
        {
            const Bytes slow = ack(bob, sequence);
            lagging.insert(lagging.end(), slow.begin(), slow.end());
        }
    }
    corpus.Add("camera_quality_reports", "two-partners-one-lagging", lagging);
    // The acknowledged number 0xFFFFFFF0 lies far beyond the one frame sent, the wait is a
    // millisecond over ten seconds, and the last status comes from a partner who has already left.
    corpus.Add("camera_quality_reports", "ack-beyond-sent-timeout-reset-leave",
               Concat({{0x01},
                       status(alice, true, 640),
                       subscribe(alice),
                       sent(1, 3000, 40000),
                       ack(alice, 1),
                       ack(alice, 0xFFFFFFF0),
                       wait(10001),
                       sent(2, 3000, 40000),
                       wire(BCommand(244)),
                       wire(BCommand(241, alice)),
                       status(alice, false, 0)}));
}

// A partner's meeting voice as fuzz/media/voice_commands.cpp takes it: the
// scene byte (output connected, session present, stream played), then
// voice commands in wire form as our writers and a partner's container
// send them, with the stand-ins 240 (a stream registered) and 241 (played).
void AddVoiceCommandsSeeds(Corpus& corpus)
{
    std::shared_ptr<klmultimedia::IAudioCodec> opus;
    auto init84 = std::make_shared<BCommand>(84);
    klmultimedia::OpusInitData settings;
    settings.frameSize = 320;
    settings.sampleRate = 16000;
    settings.channels = 1;
    settings.bitrate = 30000;
    settings.framesPerPacket = 1;
    klmultimedia::IAudioCodec::Create(opus, init84, klmultimedia::IAudioCodec::kCodecTypeOpus,
                                      settings);
    const auto packets = TonePackets(*opus, 320, 4);
    std::shared_ptr<klmultimedia::IAudioCodec> speex;
    // Empty until Create fills it in; init84 above is made beforehand with its type. The names
    // give the command types of the two init commands.
    std::shared_ptr<BCommand> init41;
    klmultimedia::IAudioCodec::Create(speex, init41, klmultimedia::IAudioCodec::kCodecTypeSpeex, 4);
    const auto speexPackets = TonePackets(*speex, 4 * 320, 2);

    const auto wire = [](const BCommand& command) { return FromTuple(command.Serialize()); };
    // Common start of the voice commands: the type and the sender. Since each helper below goes
    // through it, their commands all come from the same participant.
    const auto voice = [](std::uint8_t type)
    {
        BCommand command(type, 4u);
        command.SetParticipantIdentifier(klhelper::ParticipantIdentifier(0x1234, 77));
        return command;
    };
    const auto v1Data = [&](const Bytes& payload)
    {
        BCommand command = voice(43);
        command.AddParam(1, payload.data(), static_cast<std::int32_t>(payload.size()));
        return wire(command);
    };
    // The newer data command: a sequence number in parameter 0 and a single packet in parameter 1.
    // container below uses the same command type but puts its frames into parameter 3.
    const auto v3Data = [&](std::uint32_t sequence, const Bytes& payload)
    {
        BCommand command = voice(85);
        command.AddParamUInt(0, sequence);
        command.AddParam(1, payload.data(), static_cast<std::int32_t>(payload.size()));
        command.AddParamUInt(246, 26);
        return wire(command);
    };
    const auto container =
        [&](std::uint32_t sequence, const std::vector<Bytes>& frames, std::size_t cut)
    {
        klmultimedia::CEncodedAudioData data;
        for (const Bytes& frame : frames)
        {
            data.AddFrame(frame.data(), frame.size());
        }
        Bytes bytes = data.GetBuffer();
        // Takes cut bytes off the end, so the last frame is shorter than its container says. min
        // keeps the difference from wrapping below zero when cut exceeds the size, as it could for
        // an empty container.
        bytes.resize(bytes.size() - std::min(cut, bytes.size()));
        BCommand command = voice(85);
        command.AddParamUInt(0, sequence);
        command.AddParam(3, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        const std::uint64_t packetTime = 1700000000000000ULL;
        command.AddParam(2, &packetTime, sizeof packetTime);
        return wire(command);
    };
    const auto withUInt = [&](std::uint8_t type, std::uint8_t number, std::uint32_t value)
    {
        BCommand command = voice(type);
        command.AddParamUInt(number, value);
        return wire(command);
    };
    const auto stream = [&](std::uint32_t id, std::uint32_t typeChoice)
    {
        BCommand command(240);
        command.AddParamUInt(0, id);
        command.AddParamUInt(1, typeChoice);
        return wire(command);
    };

    corpus.Add("voice_commands", "v1-data-stop-init",
               Concat({{1},
                       wire(*init41),
                       v1Data(speexPackets[0]),
                       v1Data(speexPackets[1]),
                       wire(voice(54)),
                       v1Data({}),
                       wire(voice(54))}));
    corpus.Add("voice_commands", "v3-init-data-container-stop",
               Concat({{1},
                       wire(*init84),
                       v3Data(1, packets[0]),
                       v3Data(2, packets[1]),
                       container(10, {packets[0], packets[1], packets[2]}, 0),
                       wire(voice(86)),
                       withUInt(87, 1, 12),
                       v1Data(packets[3])}));
    // An init command with no settings, then a container whose numbers start at 0xFFFFFFFE: two
    // frames use up the last two 32-bit numbers and the count wraps to 0. Three bytes are missing
    // from its end. The last commands have no parameters but the sender.
    corpus.Add("voice_commands", "v3-cut-container-wrapping-numbers",
               Concat({{1},
                       wire(voice(84)),
                       container(0xFFFFFFFE, {packets[0], packets[1]}, 3),
                       container(5, {}, 0),
                       wire(voice(85)),
                       wire(voice(87))}));
    // Scene 7 sets all three bits. Streams with three type choices are registered between the
    // voice data, and one more after playing has begun.
    corpus.Add("voice_commands", "streams-registered-and-played",
               Concat({{7},
                       stream(31, 0),
                       v1Data(speexPackets[0]),
                       stream(32, 1),
                       stream(33, 2),
                       withUInt(241, 0, 0),
                       withUInt(241, 0, 1),
                       v3Data(1, packets[0]),
                       stream(34, 0)}));
    // Scene 2 has a session but no connected output, so the commands arrive with nowhere to play
    // them.
    corpus.Add("voice_commands", "no-output",
               Concat({{2},
                       v1Data(speexPackets[0]),
                       wire(voice(84)),
                       v3Data(1, packets[0]),
                       wire(voice(86)),
                       withUInt(87, 1, 1)}));
}

// The meeting network's answers to a stream owner, as the remote-audio
// sender and the voice channels read them: registration answers (1) and
// meeting commands of class 6 for the owner's streams and a partner's
// subscriptions, in wire form.
class StreamAnswerWire
{
public:
    // Keeps the two identities that the answers are about: own is the owner of the streams,
    // partner the one who subscribes. Both are copied, and the methods only read them, so one
    // object serves for a whole list of seeds.
    StreamAnswerWire(const klhelper::ParticipantIdentifier& own,
                     const klhelper::ParticipantIdentifier& partner)
        : m_own(own), m_partner(partner)
    {
    }

    static Bytes Wire(const BCommand& command) { return FromTuple(command.Serialize()); }

    // The participant is passed in and not taken from m_own, so a seed can also hold an answer
    // meant for someone else. Error 0 is success; the seeds use 7 for a refusal.
    Bytes Answer(const klhelper::ParticipantIdentifier& who, std::uint32_t stream,
                 std::uint32_t error) const
    {
        BCommand command(1);
        command.AddParam(1, klhelper::SerializeParticipantIdentifier(who));
        command.AddParamUInt(3, stream);
        command.AddParamUInt(4, error);
        return Wire(command);
    }

    Bytes Registered(std::uint32_t stream, std::uint32_t streamType) const
    {
        BCommand command = Meeting(1, stream);
        command.AddParam(1, klhelper::SerializeParticipantIdentifier(m_own));
        command.AddParamUInt(100, streamType);
        return Wire(command);
    }

    // Written from the partner's side; the last parameter is one byte, 1 to subscribe and 0 to
    // leave. The same call with false twice gives a leave without a subscription.
    Bytes Subscribe(std::uint32_t stream, bool subscribed) const
    {
        BCommand command = Meeting(3, stream);
        command.AddParam(2, klhelper::SerializeParticipantIdentifier(m_partner));
        klhelper::AddParamUInt8(command, 100, subscribed ? 1 : 0);
        return Wire(command);
    }

private:
    // Common part of the class-6 commands: the stream goes into parameter 3, as it does in Answer.
    // The callers add the participant under different numbers, 1 for the owner and 2 for the
    // subscriber.
    static BCommand Meeting(std::uint8_t type, std::uint32_t stream)
    {
        BCommand command(type, 6, nullptr);
        command.AddParamUInt(4, 0);
        command.AddParamUInt(3, stream);
        return command;
    }

    klhelper::ParticipantIdentifier m_own;
    klhelper::ParticipantIdentifier m_partner;
};

// The meeting network's answers to a remote-audio sender as
// fuzz/media/remote_audio_sender_answers.cpp takes them: registration
// answers (1), meeting commands of class 6 (streams, subscriptions),
// capacity reports (240) and quality settings (241), in wire form.
void AddRemoteAudioSenderAnswersSeeds(Corpus& corpus)
{
    const klhelper::ParticipantIdentifier own(0x0F10, 79);
    const klhelper::ParticipantIdentifier partner(0x0D10, 80);
    // Wire is static, so this is a plain function pointer and needs no object.
    auto wire = StreamAnswerWire::Wire;
    const StreamAnswerWire streams(own, partner);
    auto value = [&](std::uint8_t type, std::uint32_t number)
    {
        BCommand command(type);
        command.AddParamUInt(0, number);
        return wire(command);
    };
    // The partner leaves twice after subscribing once, so the second leave finds nobody to remove.
    // A counter of subscribers must not fall below zero there.
    corpus.Add(
        "remote_audio_sender_answers", "control-stream-subscribed-and-left",
        Concat({streams.Answer(own, 40, 0), streams.Registered(40, 12), streams.Subscribe(40, true),
                streams.Subscribe(40, false), streams.Subscribe(40, false)}));
    corpus.Add("remote_audio_sender_answers", "refused-and-foreign-answers",
               Concat({streams.Answer(own, 40, 7), value(241, 125000),
                       streams.Answer(partner, 41, 0), value(241, 31999)}));
    // The capacity rises and falls before the registration answer arrives, so the first reports
    // meet a sender that has no stream yet; one more comes after it.
    corpus.Add("remote_audio_sender_answers", "capacity-steps",
               Concat({value(241, 0), value(240, 749), value(240, 2000), value(240, 1800),
                       streams.Answer(own, 42, 0), value(240, 100)}));
}

// The meeting network's side of a session's voice channels as
// fuzz/media/voice_channel_answers.cpp takes them: registration answers (1),
// time-outs of the waiting registrations (4), meeting commands of class 6
// (streams, subscriptions) and participants that join (2) or tell about
// themselves (3), in wire form.
void AddVoiceChannelAnswersSeeds(Corpus& corpus)
{
    const klhelper::ParticipantIdentifier own(0x0E10, 83);
    const klhelper::ParticipantIdentifier partner(0x0D10, 84);
    auto wire = StreamAnswerWire::Wire;
    const StreamAnswerWire streams(own, partner);
    // The identity is written as one 64-bit number here, unlike in the answers, which use the
    // serialized identifier. Types 2 and 3 share this form, so one helper makes both.
    auto joined = [&](std::uint8_t type, const klhelper::ParticipantIdentifier& who)
    {
        BCommand command(type);
        klhelper::AddParamUInt64(command, 1, static_cast<std::uint64_t>(who.ToInt64()));
        command.AddParamUInt(2, 83);
        return wire(command);
    };
    auto timedOut = [&] { return wire(BCommand(4)); };
    // Stream 40 is announced twice with different stream types, 25 and 26, and the partner reports
    // after having left the stream.
    corpus.Add("voice_channel_answers", "registered-joined-subscribed-and-left",
               Concat({streams.Answer(own, 40, 0), streams.Registered(40, 25),
                       streams.Registered(40, 26), joined(2, partner), streams.Subscribe(40, true),
                       streams.Subscribe(40, false), joined(3, partner)}));
    // The time-out comes before anyone has joined. The last command names the own participant as
    // the one joining, which the target has to tell from a partner.
    corpus.Add("voice_channel_answers", "registrations-timed-out",
               Concat({timedOut(), joined(2, partner), joined(2, own)}));
    corpus.Add(
        "voice_channel_answers", "refused-and-foreign-answers",
        Concat({streams.Answer(own, 41, 7), streams.Answer(partner, 42, 0), joined(3, partner)}));
}

// Legacy chat commands as fuzz/gui/legacy_chat_commands.cpp takes them: a
// first byte 0 and command records of type 31, class 3 in wire form (each
// sub-type, with and without participant lists, and broken vectors), or a
// first byte 1 and one recipient blob.
void AddLegacyChatCommandsSeeds(Corpus& corpus)
{
    namespace chat = klguibackend::ChatLogic;
    namespace Cmd = chat::LegacyChatCommand;
    using chat::ChatManagerTypes::ChatRecipient;
    // Writes 32-bit numbers low byte first with nothing between them: 31 gives 1F 00 00 00. There
    // is no count or length, so the number of IDs follows from the size of the parameter.
    auto ids = [](std::initializer_list<std::uint32_t> values)
    {
        Bytes bytes;
        for (const std::uint32_t value : values)
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
        return ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    };
    const std::vector<ChatRecipient> listed = {
        ChatRecipient(31, 0, 0, L"Cy", L"", klhelper::SupportSessionIdentifier()),
        ChatRecipient(0, 987654321, 12, L"Bo", L"B.", klhelper::SupportSessionIdentifier())};
    // Makes a full command of the given sub-type. The two ID lists belong together by position:
    // the first recipient has account 0 and the number 987654321, the second account 31 and the
    // number 0. The broken variants below start from this and replace one parameter.
    auto command = [&](std::int32_t subType, bool withList)
    {
        BCommand written = Cmd::MakeCommand();
        written.AddParamUInt(Cmd::kParamMode, subType == 2 ? Cmd::kModeInvitation : 1);
        written.AddParamUInt(Cmd::kParamSubType, static_cast<std::uint32_t>(subType));
        written.AddParamUInt(Cmd::kParamSenderAccountId, 0);
        written.AddParamUInt(Cmd::kParamSenderQuorlixId, 123456789);
        written.AddParam(Cmd::kParamSenderName, std::wstring(L"Ann"));
        written.AddParam(Cmd::kParamAccountIds, ids({0, 31}));
        written.AddParam(Cmd::kParamQuorlixIds, ids({987654321, 0}));
        written.AddParamUInt(Cmd::kParamChatId, 0xCAFEF00Du);
        written.AddParam(Cmd::kParamText, std::wstring(L"hello"));
        written.AddParam(Cmd::kParamSendTime, std::wstring(L"20240131T101502.250000"));
        // The detailed list is added on request and describes the same two recipients as the ID
        // lists, in the opposite order.
        if (withList)
        {
            chat::AddParamVector(written, Cmd::kParamRecipients, listed,
                                 &chat::SerializeChatRecipient);
        }
        return written;
    };
    auto wire = [](const BCommand& written) { return FromTuple(written.Serialize()); };
    // An ordinary message whose text is set again with the upgrade marker at its end, so only the
    // text tells it from a normal chat line.
    BCommand upgrade = command(1, false);
    upgrade.AddParam(Cmd::kParamText,
                     L"Upgrade" + chat::LegacyChatCommandData::LegacyUpgradeNotificationMarker);
    BCommand cutVector = command(4, true);
    // Eight bytes, the numbers 10 and 0, stand where the recipient list belongs. The first number
    // promises more than the bytes that follow can give.
    cutVector.AddParam(Cmd::kParamRecipients, ids({10, 0}));
    BCommand uneven = command(7, false);
    // Three numbers here against two account IDs in the other list, so the third has no
    // counterpart at the same position.
    uneven.AddParam(Cmd::kParamQuorlixIds, ids({1, 2, 3}));
    corpus.Add(
        "legacy_chat_commands", "message-join-leave",
        Concat({{0}, wire(command(1, false)), wire(command(3, false)), wire(command(7, false))}));
    corpus.Add("legacy_chat_commands", "invitation-and-full-list",
               Concat({{0}, wire(command(2, true)), wire(command(4, true))}));
    corpus.Add("legacy_chat_commands", "upgrade-cut-vector-uneven-ids",
               Concat({{0}, wire(upgrade), wire(cutVector), wire(uneven)}));
    corpus.Add("legacy_chat_commands", "recipient-blob",
               Concat({{1}, FromTuple(chat::SerializeChatRecipient(listed[1]))}));
}

// Answers to the account's requests as fuzz/gui/account_answers.cpp takes
// them: a first byte (waiting requests, own numbers, pause) and answer
// records of class 3 in wire form.
void AddAccountAnswersSeeds(Corpus& corpus)
{
    auto answer = [](std::uint8_t type, std::uint32_t requestId, const std::wstring& text)
    {
        BCommand command(type);
        // The class is set as a parameter, because the constructor is given the type alone.
        klhelper::AddParamUInt8(command, BCommand::kParamCommandClass, 3);
        command.AddParamUInt(1, requestId);
        // With an empty text the parameter is left out, so the reader sees it as absent and not as
        // present with no characters.
        if (!text.empty())
        {
            command.AddParam(14, text);
        }
        return command;
    };
    // Adds to a normal answer the error mark in parameter 2 and the code in parameter 3. Success
    // answers have neither, so the absence of parameter 2 is what marks them.
    auto failure = [&](std::uint8_t type, std::uint32_t requestId, std::uint32_t code,
                       const std::wstring& text)
    {
        BCommand command = answer(type, requestId, text);
        command.AddParamUInt(2, 1);
        command.AddParamUInt(3, code);
        return FromTuple(command.Serialize());
    };
    auto success = [&](std::uint8_t type, std::uint32_t requestId, const std::wstring& text)
    { return FromTuple(answer(type, requestId, text).Serialize()); };
    BCommand shortFlag = answer(133, 1, L"");
    // One byte wide, where failure writes the same parameter as a 32-bit number. A reader that
    // asks for 32 bits must not read past it.
    klhelper::AddParamUInt8(shortFlag, 2, 1);

    // Four waiting, answered in turn without pause.
    corpus.Add("account_answers", "answered-in-turn",
               Concat({{0x03},
                       success(20, 0, L""),
                       failure(1, 0, 56, L"old password"),
                       success(22, 0, L"done"),
                       failure(130, 0, 31, L"busy")}));
    // Two waiting, 11 s between answers: the second comes after the time-out.
    corpus.Add("account_answers", "late-after-time-out",
               Concat({{0x01 | (11 << 3)}, success(21, 0, L""), success(57, 0, L"")}));
    // The records' own numbers: twice the same, one unknown.
    corpus.Add("account_answers", "own-numbers",
               Concat({{0x82},
                       success(85, 2, L""),
                       success(85, 2, L""),
                       success(139, 9, L""),
                       failure(157, 3, 83, L"server text")}));
    // Codes without a text of their own and a flag of the wrong width.
    corpus.Add("account_answers", "error-codes",
               Concat({{0x04},
                       failure(1, 0, 0, L"zero"),
                       failure(1, 0, 0xffffffffu, L""),
                       FromTuple(shortFlag.Serialize()),
                       failure(20, 0, 82, L"")}));
}

// Each input is a request type followed by one or more answers to it. The constants below are
// positions in the target's table, so they have to change along with the order of that table.
void AddContactListAnswersSeeds(Corpus& corpus)
{
    // The first byte picks the waiting request's type by its place in the
    // target's table.
    constexpr std::uint8_t kChangeProperties = 13;
    constexpr std::uint8_t kPublicKey = 18;
    constexpr std::uint8_t kMemberKeys = 19;
    constexpr std::uint8_t kMove = 20;
    auto answer = [](std::uint32_t error)
    {
        BCommand command(1);
        klhelper::AddParamUInt8(command, BCommand::kParamCommandClass, 3);
        command.AddParamUInt(2, error);
        return command;
    };
    // Four bytes with just the lowest one taken from the value, so it suits numbers below 256,
    // such as the small ones used here.
    auto element = [](std::uint32_t value)
    {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), 0, 0, 0};
        return ByteArrayTuple::Copy(bytes, 4);
    };
    // Parameters 201 and 202 are lists that belong together by position: 4 goes with 1 and 6 with
    // 2. uneven, just below, has two elements in the first list and one in the second.
    BCommand members = answer(0);
    members.SetParamVector(201, std::vector<std::uint32_t>{4, 6}, element);
    members.SetParamVector(202, std::vector<std::uint32_t>{1, 2}, element);
    BCommand uneven = answer(0);
    uneven.SetParamVector(201, std::vector<std::uint32_t>{4, 6}, element);
    uneven.SetParamVector(202, std::vector<std::uint32_t>{1}, element);
    corpus.Add("contact_list_answers", "member-keys",
               Concat({{kMemberKeys},
                       FromTuple(members.Serialize()),
                       FromTuple(uneven.Serialize()),
                       FromTuple(answer(5).Serialize())}));
    // For this request the same two parameters are single values and not lists: 202 a number, 201
    // four raw bytes.
    BCommand key = answer(0);
    key.AddParamUInt(202, 7);
    key.AddParam(201, element(9));
    corpus.Add(
        "contact_list_answers", "public-key",
        Concat({{kPublicKey}, FromTuple(key.Serialize()), FromTuple(answer(2).Serialize())}));
    BCommand moved = answer(0);
    moved.AddParamUInt(18, 12);
    moved.AddParamUInt(17, 40);
    corpus.Add("contact_list_answers", "move",
               Concat({{kMove}, FromTuple(moved.Serialize()), FromTuple(answer(2).Serialize())}));
    // A failed answer with a general error, a more exact code in parameter 3 and a text from the
    // server, so the reader has three sources to choose its message from.
    BCommand oldPassword = answer(9);
    oldPassword.AddParamUInt(3, 56);
    oldPassword.AddParam(14, std::wstring(L"server text"));
    corpus.Add("contact_list_answers", "old-password",
               Concat({{kChangeProperties}, FromTuple(oldPassword.Serialize())}));
}

void AddAccountLoginAnswersSeeds(Corpus& corpus)
{
    // A sign-in answer is known by the step number in parameter 201; extra adds what the step
    // carries. An empty function tests as false, so steps without data need no argument.
    auto step = [](std::uint8_t value, const std::function<void(BCommand&)>& extra = nullptr)
    {
        BCommand command(1);
        klhelper::AddParamUInt8(command, 201, value);
        if (extra)
        {
            extra(command);
        }
        return FromTuple(command.Serialize());
    };
    // An error answer has no step number, so the reader has to look at parameter 2 before it asks
    // for the step.
    auto failure = [](std::uint32_t code)
    {
        BCommand command(1);
        command.AddParamUInt(2, 1);
        command.AddParamUInt(3, code);
        command.AddParam(11, std::wstring(L"mail@example.org"));
        return FromTuple(command.Serialize());
    };
    // A challenge whose B is some 256 bytes; the run's proof is then wrong,
    // but the steps are the server's to name.
    const auto challenge = step(1,
                                [](BCommand& command)
                                {
                                    // The 8 and 256 given as lengths below must match the sizes of
                                    // these two vectors, since AddParam takes the bytes by pointer
                                    // and length.
                                    const std::vector<std::uint8_t> salt(8, 0x5a);
                                    std::vector<std::uint8_t> b(256, 0x3c);
                                    command.AddParamUInt(6, 12345);
                                    command.AddParamUInt(22, 7001);
                                    command.AddParam(200, salt.data(), 8);
                                    command.AddParam(97, b.data(), 256);
                                });
    const auto signedIn = step(4, [](BCommand& command) { command.AddParamUInt(22, 7002); });
    corpus.Add("account_login_answers", "srp-two-factor-signed-in",
               Concat({{0x00}, challenge, step(5), signedIn}));
    corpus.Add("account_login_answers", "two-factor-cancelled",
               Concat({{0x02}, challenge, step(5)}));
    // The older step comes as the very first answer, with no challenge before it. The seed below
    // sends the same step after the challenge, so the two show that its meaning depends on the
    // point in the sign-in.
    corpus.Add("account_login_answers", "legacy-at-the-start", Concat({{0x00}, step(3), signedIn}));
    // Forged: the legacy step after the proof, and in a token login.
    corpus.Add("account_login_answers", "legacy-after-the-proof",
               Concat({{0x00}, challenge, step(3)}));
    corpus.Add("account_login_answers", "token-legacy", Concat({{0x01}, step(3)}));
    // In a token login the challenge and the second factor follow as in a password login; first
    // byte 1 is the difference from the seeds with 0.
    corpus.Add("account_login_answers", "token-two-factor", Concat({{0x01}, challenge, step(5)}));
    corpus.Add("account_login_answers", "server-errors", Concat({{0x00}, challenge, failure(40)}));
    // Step 9 is not one of those used elsewhere here, and the final step 4 comes without the
    // number in parameter 22 that signedIn has.
    corpus.Add("account_login_answers", "unknown-step-own-number",
               Concat({{0x80}, step(9), step(4)}));
}

// The final answers of a sign-in: the account's ID, name and flags, a
// reminder, and an account key wrapped by the fuzz target's password.
void AddAccountLoginResponseSeeds(Corpus& corpus)
{
    // A successful last answer. The number in parameter 22 has a default, so a seed can pass 0 to
    // show a sign-in without one; extra is required, and callers with nothing to add pass an empty
    // function.
    auto signedIn = [](const std::function<void(BCommand&)>& extra, std::uint32_t number = 7002)
    {
        BCommand command(1);
        klhelper::AddParamUInt8(command, 201, 4);
        command.AddParamUInt(22, number);
        command.AddParamUInt(6, 3000001);
        command.AddParam(4, std::wstring(L"fuzz@example.org"));
        extra(command);
        return FromTuple(command.Serialize());
    };
    // The wrapping must use the password that the target signs in with, or the key would not open
    // there. The account keys are made anew on each run.
    const klhelper::ByteArrayTuple wrapped =
        klencrypt::BuddyDataEncryption::CreateAccountKeys(L"fuzz-password", 0).keyWrappedByPassword;
    // Parameter 202 is 1 and the wrapped key is present. The next but one seed sets 202 to 0
    // without a key, and the one between leaves 202 out.
    corpus.Add("account_login_response", "key-chain",
               signedIn(
                   [&](BCommand& command)
                   {
                       command.AddParamUInt(202, 1);
                       command.AddParam(90, wrapped);
                       command.AddParam(33, std::wstring(L"Fuzz"));
                       command.AddParam(114, std::string("https://pictures.example/3000001/"));
                   }));
    corpus.Add("account_login_response", "reminder-without-key-chain",
               signedIn(
                   [](BCommand& command)
                   {
                       command.AddParamUInt(3, 33);
                       command.AddParam(11, std::wstring(L"14"));
                   }));
    corpus.Add("account_login_response", "upgrade-to-continue",
               signedIn([](BCommand& command) { command.AddParamUInt(202, 0); }));
    corpus.Add("account_login_response", "no-session-number", signedIn([](BCommand&) {}, 0));
}

// The connection history: a preference file with account texts (the first
// byte even) and the service's settings commands with the machine IDs (odd).
void AddConnectionHistorySeeds(Corpus& corpus)
{
    // Makes a preference file with the account list and one unrelated entry, which the reader has
    // to pass over. The leading byte 0 is even and so picks the file form.
    auto file = [](const std::vector<std::wstring>& accounts)
    {
        klhelper::PlistValue::DictionaryType entries;
        entries["Last_Account_Connections"] = klhelper::PlistArrayFromStringVector(accounts);
        entries["Other"] = klhelper::PlistValue::Integer(5);
        return Concat({Bytes{0}, FromText(klhelper::WritePlistXml(
                                     klhelper::PlistValue::Dictionary(entries)))});
    };
    // The bad text stands between two good ones, which shows whether reading stops there, skips it
    // or drops the whole list.
    corpus.Add("connection_history", "accounts-bad-in-the-middle", file({L"12", L"x7", L"30"}));
    // Forms a number parser may treat differently: a plus sign, leading zeros, both ends of the
    // signed 32-bit range, and 2147483648, one above it.
    corpus.Add("connection_history", "accounts-signs-and-limits",
               file({L"+5", L"-2147483648", L"2147483647", L"0012", L"2147483648"}));
    // The number 1000001 comes twice with another between, so the history has to deal with a
    // repeated machine that is not next to its double.
    BCommand machines = klhelper::BuildSettingsCommand(
        L"ConnectionHistory", klhelper::PropertyValue(std::vector<int>{1000001, 5, 1000001}));
    BCommand accounts = klhelper::BuildSettingsCommand(
        L"Last_Account_Connections",
        klhelper::PropertyValue(std::vector<std::wstring>{L"7", L"-", L"8"}));
    corpus.Add(
        "connection_history", "service-commands",
        Concat({Bytes{1}, FromTuple(machines.Serialize()), FromTuple(accounts.Serialize())}));
}

// The contact list's download form: an options byte (bit 0 a complete list,
// bits 1 to 7 where the data split between parameters 15 and 94), then the
// records.
void AddBuddyListDataSeeds(Corpus& corpus)
{
    // The writer's calls return the writer, so a record is one chain; Group, Entry and Machine
    // begin a new record. The order of the calls is the order of the bytes.
    kltest::BuddyListDataWriter list;
    list.Group()
        .U32(17, 5)
        .Text(10, L"Friends \U0001F600")
        .U32(65, 1)
        .Flag(79, true)
        .Flag(80, true)
        .Field(89, std::string(48, '\x5A'))
        .U32(57, 1);
    list.Entry()
        .U32(18, 1001)
        .U32(17, 5)
        .U32(24, 77)
        .Text(8, L"bob@example.org")
        .Text(9, L"Bob's desk")
        .Text(33, L"Bob")
        .Field(35, std::string(32, '\x11'))
        .Field(36, std::string(16, '\x22'))
        .U32(40, 3)
        .Flag(50, true)
        .Field(106, "x")
        .Field(114, "https://pictures.example/");
    // A second entry of the same group, 5, with other fields than the first. The machine on the
    // next line refers to entry 1001 through the same field 18.
    list.Entry().U32(18, 1002).U32(17, 5).U32(7, 1000002).Text(9, L"Build server").U32(25, 1);
    list.Machine().U32(18, 1001).U32(7, 1000003).U32(26, 9001).U32(39, 2).U32(45, 2).U32(113, 7);
    // Writes a field's header and its bytes in two steps under a number used nowhere else in the
    // list. The length 3 lets a reader step over the field without knowing it.
    list.Length(200, 3).Raw("abc");
    const Bytes records = FromText(list.Bytes());
    corpus.Add("buddy_list_data", "complete-list", Concat({Bytes{1}, records}));
    // 0x81 has bit 0 set for a complete list and 64 in the bits above it, so the data is cut after
    // a short first part, and the cut may fall inside a field.
    corpus.Add("buddy_list_data", "split-in-two", Concat({Bytes{0x81}, records}));
    kltest::BuddyListDataWriter bad;
    // Field 65 is a 32-bit number in the list above; here it has two bytes.
    bad.Group().U32(17, 1).Field(65, "ab");
    corpus.Add("buddy_list_data", "short-int", Concat({Bytes{0}, FromText(bad.Bytes())}));

    // The download into the tree: an options byte (bit 0 group keys, bit 1
    // select the last entry), then the list data.
    corpus.Add("buddy_list_download", "legacy-cipher", Concat({Bytes{2}, records}));
    // The same records as in the neighbouring seeds, this time with group keys switched on and no
    // selection.
    corpus.Add("buddy_list_download", "group-keys", Concat({Bytes{1}, records}));
    kltest::BuddyListDataWriter keyless;
    // The group has no field 89, which the group in the first list has. Entry 5 then occurs twice
    // in it, first with a machine number and next with an account number. Options byte 3 switches
    // on both group keys and the selection.
    keyless.Group().U32(17, 9).Text(10, L"Keyless");
    keyless.Entry().U32(18, 5).U32(17, 9).U32(7, 1000005).Field(35, std::string(16, '\x01'));
    keyless.Entry().U32(18, 5).U32(17, 9).U32(24, 6);
    corpus.Add("buddy_list_download", "keyless-group-and-a-repeated-entry",
               Concat({Bytes{3}, FromText(keyless.Bytes())}));
}

// Participant requests of each kind (a meeting, a video chat, a remote
// control, an old version, another account's, a withdrawal) and answers in
// messages to the client, one of them cut short.
void AddInvitationCommandsSeeds(Corpus& corpus)
{
    // Writes a complete request; the caller chooses the kind and the capabilities and can append
    // further numbers. These are added last, so they follow the common parameters in every
    // request.
    auto request = [](std::uint32_t kind, std::uint32_t capabilities,
                      std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> more)
    {
        BCommand command(72, 3, nullptr);
        command.AddParamUInt(1, 501);
        command.AddParam(2, std::wstring(L"asker@example.org"));
        command.AddParam(3, std::wstring(L"Asker"));
        command.AddParamUInt(4, 77);
        command.AddParam(5, std::wstring(L"pw"));
        command.AddParamUInt(6, 1000088);
        command.AddParamUInt(13, capabilities);
        command.AddParamUInt(15, 20);
        command.AddParamUInt(16, 3000088);
        command.AddParam(17, std::string("https://pictures.example/asker"));
        command.AddParamUInt(18, kind);
        for (const auto& value : more)
        {
            command.AddParamUInt(value.first, value.second);
        }
        return FromTuple(command.Serialize());
    };
    auto answer = [](std::uint32_t code, bool cut)
    {
        // The answer does not travel alone: its whole wire form becomes parameter 34 of a message
        // command. Cutting it means that the outer record stays intact and the inner one ends
        // halfway.
        BCommand inner(73, 3, nullptr);
        inner.AddParamUInt(1, 501);
        inner.AddParamUInt(2, code);
        klhelper::ByteArrayTuple bytes = inner.Serialize();
        BCommand message(31, 3, nullptr);
        message.AddParamUInt(7, 16);
        message.AddParam(34, bytes.Data(),
                         static_cast<std::int32_t>(cut ? bytes.Length() / 2 : bytes.Length()));
        return FromTuple(message.Serialize());
    };
    // The first three differ in the kind alone. The next three keep kind 2 and change one thing
    // each: an added parameter 8, lower capabilities, and another account number in parameter 20.
    corpus.Add("invitation_commands", "requests",
               Concat({request(2, 25, {}), request(5, 25, {}), request(4, 25, {}),
                       request(2, 25, {{8, 1999999}}), request(2, 1, {}),
                       request(2, 25, {{20, 3000099}}), request(1, 0, {})}));
    // Two known codes, a code 9 that no other seed uses, and code 1 again with the inner command
    // cut, so the last must not count as an acceptance.
    corpus.Add("invitation_commands", "answers",
               Concat({answer(1, false), answer(2, false), answer(9, false), answer(1, true)}));
}

// Contact-list commands pushed to the interface: online states, moves,
// properties, member lists, the own account, a message to the client and the
// manager's edits with and without the manager as their sender.
void AddBuddyClientReceiveSeeds(Corpus& corpus)
{
    // Makes a command of the given type, lets fill add the parameters and returns the wire form.
    // The commands of a seed are then simply joined, and the target applies them in that order to
    // one contact list.
    auto record = [](std::uint8_t type, const std::function<void(BCommand&)>& fill)
    {
        BCommand command(type);
        fill(command);
        return FromTuple(command.Serialize());
    };
    auto u32 = [](std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> values)
    {
        // The capture copies the initializer_list but not its elements, which live until the end
        // of the full expression with the u32 call. The returned function must therefore run
        // within that expression, as it does inside record; kept in a variable and called later it
        // would read dead memory.
        return [values](BCommand& command)
        {
            for (const auto& value : values)
            {
                command.AddParamUInt(value.first, value.second);
            }
        };
    };
    // Two machines, 78 and 77, report for the same contact 10, one with 0 and one with 1 in
    // parameter 25. The last command then names machine 77 alone, so it has to be found from the
    // earlier reports.
    corpus.Add("buddy_client_receive", "online-states",
               Concat({record(9, u32({{18, 20}, {24, 0}, {25, 1}, {40, 3}})),
                       record(9, u32({{18, 10}, {24, 500}, {7, 1000078}, {26, 78}, {25, 0}})),
                       record(9, u32({{18, 10}, {24, 500}, {7, 1000077}, {26, 77}, {25, 1}})),
                       record(33, u32({{26, 77}, {39, 2}}))}));
    // The later commands rely on the earlier ones: contact 10 moves into group 2, the group is
    // renamed, then contact 20 and group 1 go. The last one has no parameters.
    corpus.Add(
        "buddy_client_receive", "moves-and-names",
        Concat({record(11, u32({{18, 10}, {17, 2}})),
                record(12,
                       [](BCommand& command)
                       {
                           command.AddParamUInt(17, 2);
                           command.AddParam(10, std::wstring(L"Office"));
                       }),
                record(7, u32({{18, 20}})), record(14, u32({{17, 1}})), record(19, u32({}))}));
    corpus.Add(
        "buddy_client_receive", "properties",
        Concat({record(25,
                       [](BCommand& command)
                       {
                           command.AddParamUInt(18, 20);
                           command.AddParamUInt(27, 4);
                           command.AddParamUInt(63, 8);
                           const std::vector<std::uint8_t> block(16, 0x33);
                           // The length is written out and has to equal the size of block.
                           command.AddParam(35, block.data(), 16);
                           command.AddParam(33, std::wstring(L"Desk"));
                       }),
                record(70, u32({{17, 1}, {65, 1}, {79, 1}})), record(90, u32({{84, 512}}))}));
    corpus.Add(
        "buddy_client_receive", "member-lists",
        Concat(
            {record(
                 85,
                 [](BCommand& command)
                 {
                     command.AddParamUInt(17, 1);
                     const std::vector<std::uint32_t> ids{5, 6, 7};
                     auto four = [](std::uint32_t value)
                     {
                         const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), 0, 0, 0};
                         return klhelper::ByteArrayTuple::Copy(bytes, 4);
                     };
                     // The three lists of this command have three, one and two elements, so a
                     // reader that walks them together by position has to stop at the shortest or
                     // check each one.
                     command.SetParamVector(75, ids, four);
                     command.SetParamVector(76, std::vector<std::uint32_t>{1}, four);
                     command.SetParamVectorOfString(78, {L"ann", L"ben"});
                 }),
             record(120, u32({{200, 3}}))}));
    corpus.Add("buddy_client_receive", "account-and-messages",
               Concat({record(16,
                              [](BCommand& command)
                              {
                                  command.AddParam(33, std::wstring(L"Me"));
                                  // The first list is not in alphabetical order, and the second
                                  // holds just one of its two names.
                                  command.SetParamVectorOfString(41, {L"b", L"a"});
                                  command.SetParamVectorOfString(42, {L"a"});
                              }),
                       record(31,
                              [](BCommand& command)
                              {
                                  command.AddParamUInt(7, 12);
                                  command.AddParam(12, std::wstring(L"Eve"));
                              }),
                       record(38, u32({{26, 9}}))}));
    // Type 45 comes twice for contact 10, first without parameter 243 and then with it, so the two
    // differ in the sender alone. The removal at the end, for contact 20, has no sender again,
    // after the edit that has one.
    corpus.Add("buddy_client_receive", "manager-edits",
               Concat({record(45, u32({{18, 10}})), record(45, u32({{18, 10}, {243, 16}})),
                       record(46,
                              [](BCommand& command)
                              {
                                  command.AddParamUInt(18, 20);
                                  command.AddParam(9, std::wstring(L"Laptop"));
                                  command.AddParamUInt(243, 16);
                              }),
                       record(47, u32({{18, 20}}))}));
}

// Runs every seed function, also when targets are named, because the choice is made in
// Corpus::Add. A new seed function has an effect only when it is called from here.
int main(int argc, char** argv)
{
    // The folder is required. The check also makes the range of names below valid, since argv + 2
    // must not lie behind argv + argc.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder> [target ...]\n", argv[0]);
        return 2;
    }
    klfuzz::SilenceLogging();
    // With a folder alone both ends of the range are equal and the set is empty, which selects all
    // targets. Names given twice fall together in the set.
    Corpus corpus(argv[1], std::set<std::string>(argv + 2, argv + argc));
    AddCommandSeeds(corpus);
    AddTransportSeeds(corpus);
    AddSessionSeeds(corpus);
    AddFieldSeeds(corpus);
    AddTextSeeds(corpus);
    AddSettingsSeeds(corpus);
    AddRecordSeeds(corpus);
    AddCipherSeeds(corpus);
    AddPasswordProofSeeds(corpus);
    AddKeySeeds(corpus);
    AddCertificateSeeds(corpus);
    AddSecureChannelCommandSeeds(corpus);
    AddNegotiationV1Seeds(corpus);
    AddMeetingSeeds(corpus);
    AddRelaySeeds(corpus);
    AddKeepAliveChannelSeeds(corpus);
    AddWorkingProxyAnswerSeeds(corpus);
    AddConnectAnswerSeeds(corpus);
    AddRemoteSupportSeeds(corpus);
    AddClassicClientSeeds(corpus);
    AddAudioDecoderSeeds(corpus);
    AddRemoteAudioPacketsSeeds(corpus);
    AddRemoteAudioCommandsSeeds(corpus);
    AddTheoraStreamSeeds(corpus);
    AddVoiceCommandsSeeds(corpus);
    AddCameraQualityReportsSeeds(corpus);
    AddRemoteAudioSenderAnswersSeeds(corpus);
    AddVoiceChannelAnswersSeeds(corpus);
    AddLegacyChatCommandsSeeds(corpus);
    AddAccountAnswersSeeds(corpus);
    AddContactListAnswersSeeds(corpus);
    AddAccountLoginAnswersSeeds(corpus);
    AddAccountLoginResponseSeeds(corpus);
    AddConnectionHistorySeeds(corpus);
    AddBuddyListDataSeeds(corpus);
    AddBuddyClientReceiveSeeds(corpus);
    AddInvitationCommandsSeeds(corpus);
    // Counts the files of the selected targets alone, so 0 here usually means that no target has
    // the name that was given.
    std::printf("%zu seed files written\n", corpus.Count());
    return 0;
}
