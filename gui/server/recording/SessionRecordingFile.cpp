#include "gui/server/recording/SessionRecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "crypto/storeddata/BuiltInKeyEncryption.h"

namespace klgui
{
namespace
{

const char kPlaceholder[] = "0000000000000000";
const char kPlaceholderKey[] = "MetadataPosition\t";
const std::uint8_t kEndMarker[] = {0x0D, 0x0A, 'E', 'N', 'D', 0x0D, 0x0A};

void AppendLine(std::wstring& text, const wchar_t* key, const std::wstring& value)
{
    text += key;
    text += L'\t';
    text += value;
    text += L"\r\n";
}

void PutU32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

std::string BuildRecordingHeader(const RecordingHeader& header)
{
    std::wstring text = L"KLS\r\n";
    AppendLine(text, L"Version", L"5");
    AppendLine(text, L"KLVersion", header.productVersion);
    AppendLine(text, L"Date", header.date);
    AppendLine(text, L"KLServer", header.server);
    AppendLine(text, L"ClientID", std::to_wstring(header.clientID));
    AppendLine(text, L"ServerID", header.partnerName);
    AppendLine(text, L"LocalParticipantID", std::to_wstring(header.localParticipant.ToInt64()));
    AppendLine(text, L"GUID", header.guid);
    if (header.hasParticipantManager)
    {
        AppendLine(text, L"StreamTypes", L"2");
    }
    if (header.screenFeatures != 0)
    {
        AppendLine(text, L"ScreenFeatures", std::to_wstring(header.screenFeatures));
    }
    std::string bytes = klhelper::WStringToUtf8(text);
    bytes += kPlaceholderKey;
    bytes += kPlaceholder;
    bytes += "\r\nBEGIN\r\n";
    return bytes;
}

std::size_t MetadataPlaceholderOffset(const std::string& header)
{
    const std::size_t key = header.rfind(kPlaceholderKey);
    return key == std::string::npos ? std::string::npos : key + sizeof(kPlaceholderKey) - 1;
}

klhelper::BCommand BuildMetadataCommand(const RecordingMetadata& metadata)
{
    klhelper::BCommand command(recordingfile::metadata::kType, 4, nullptr);
    const std::uint8_t emptyText[2] = {0, 0};
    command.AddParam(recordingfile::metadata::kTitle, emptyText, 2);
    if (!metadata.participants.empty())
    {
        std::vector<std::uint8_t> list;
        for (const auto& [identifier, entry] : metadata.participants)
        {
            klhelper::BCommand participant(recordingfile::participant::kType, 4, nullptr);
            participant.AddParam(recordingfile::participant::kIdentifier,
                                 klhelper::SerializeParticipantIdentifier(identifier));
            participant.AddParam(recordingfile::participant::kName, entry.name);
            const std::uint8_t video = entry.hasVideo ? 1 : 0;
            const std::uint8_t audio = entry.hasAudio ? 1 : 0;
            participant.AddParam(recordingfile::participant::kHasVideo, &video, 1);
            participant.AddParam(recordingfile::participant::kHasAudio, &audio, 1);
            const klhelper::ByteArrayTuple bytes = participant.Serialize();
            std::uint8_t length[4];
            PutU32(length, bytes.Length());
            list.insert(list.end(), length, length + 4);
            list.insert(list.end(), bytes.Data(), bytes.Data() + bytes.Length());
        }
        command.AddParam(recordingfile::metadata::kParticipants, list.data(),
                         static_cast<std::int32_t>(list.size()));
    }
    const std::uint8_t audio = metadata.hasRemoteAudio ? 1 : 0;
    command.AddParam(recordingfile::metadata::kHasRemoteAudio, &audio, 1);
    return command;
}

std::string EncodeMetadata(const RecordingMetadata& metadata)
{
    const klhelper::ByteArrayTuple plain = BuildMetadataCommand(metadata).Serialize();
    std::uint32_t length = plain.Length();
    const klhelper::ByteArrayTuple cipher =
        klhelper::EncryptWithBuiltInKey(plain.Data(), length, 0);
    if (cipher.Empty())
    {
        return std::string();
    }
    return klhelper::Base64Encode(cipher.Data(), cipher.Length());
}

RecordingFileWriter::~RecordingFileWriter()
{
    Abandon();
}

bool RecordingFileWriter::Create(const std::string& path, int& error)
{
    Abandon();
    m_failed = false;
    m_placeholderOffset = -1;
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        error = errno;
        return false;
    }
    m_file = fdopen(descriptor, "wb");
    if (m_file == nullptr)
    {
        error = errno;
        close(descriptor);
        unlink(path.c_str());
        return false;
    }
    error = 0;
    return true;
}

bool RecordingFileWriter::Write(const void* bytes, std::size_t length)
{
    if (m_file == nullptr || m_failed)
    {
        m_failed = true;
        return false;
    }
    if (length != 0 && std::fwrite(bytes, 1, length, m_file) != length)
    {
        klhelper::Log(
            klhelper::LogFormat(L"SessionRecorder: writing %1% bytes failed (errno %2%)") % length %
                errno,
            klhelper::LogLevelError);
        m_failed = true;
        return false;
    }
    return true;
}

bool RecordingFileWriter::WriteHeader(const std::string& header)
{
    if (m_file == nullptr || m_failed)
    {
        m_failed = true;
        return false;
    }
    const long start = std::ftell(m_file);
    const std::size_t offset = MetadataPlaceholderOffset(header);
    if (start >= 0 && offset != std::string::npos)
    {
        m_placeholderOffset = start + static_cast<long>(offset);
    }
    return Write(header.data(), header.size());
}

bool RecordingFileWriter::WriteBlock(const std::uint8_t* raw, std::uint32_t size)
{
    if (m_file == nullptr || m_failed)
    {
        m_failed = true;
        return false;
    }
    uLongf compressedSize = compressBound(size);
    std::vector<std::uint8_t> compressed;
    try
    {
        compressed.resize(compressedSize);
    }
    catch (const std::bad_alloc&)
    {
        klhelper::Log(L"SessionRecorder: no memory for a compressed block, block lost",
                      klhelper::LogLevelError);
        return true;
    }
    if (compress(compressed.data(), &compressedSize, raw, size) != Z_OK)
    {
        klhelper::Log(L"SessionRecorder: compression of a block failed, block lost",
                      klhelper::LogLevelError);
        return true;
    }
    std::uint8_t sizes[8];
    PutU32(sizes, static_cast<std::uint32_t>(compressedSize));
    PutU32(sizes + 4, size);
    return Write("KEY", 3) && Write(sizes, sizeof(sizes)) &&
           Write(compressed.data(), compressedSize);
}

bool RecordingFileWriter::WriteEnd(const RecordingMetadata& metadata)
{
    if (!Write(kEndMarker, sizeof(kEndMarker)))
    {
        return false;
    }
    const long position = std::ftell(m_file);
    if (position < 0)
    {
        // The file stays readable block by block; only the metadata is missing.
        klhelper::Log(L"SessionRecorder: tellp() for metadata position failed.",
                      klhelper::LogLevelError);
        return true;
    }
    const std::string encoded = EncodeMetadata(metadata);
    if (encoded.empty())
    {
        klhelper::Log(L"SessionRecorder: encryption of the metadata failed",
                      klhelper::LogLevelError);
        return true;
    }
    if (!Write(encoded.data(), encoded.size()))
    {
        return false;
    }
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(position));
    if (m_placeholderOffset < 0 || std::fseek(m_file, m_placeholderOffset, SEEK_SET) != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"SessionRecorder: seekp() to metadata position %1% in "
                                          L"header failed, can't write the valid position.") %
                          m_placeholderOffset,
                      klhelper::LogLevelError);
        return true;
    }
    return Write(digits, 16);
}

bool RecordingFileWriter::Close()
{
    if (m_file == nullptr)
    {
        return false;
    }
    const bool flushed = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!flushed || !closed)
    {
        klhelper::Log(klhelper::LogFormat(L"SessionRecorder: closing the recording failed (errno "
                                          L"%1%)") %
                          errno,
                      klhelper::LogLevelError);
        m_failed = true;
    }
    return !m_failed;
}

void RecordingFileWriter::Abandon()
{
    if (m_file != nullptr)
    {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

}  // namespace klgui
