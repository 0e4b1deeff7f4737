#include "gui/client/diagnostics/JitterRecorder.h"

#include <algorithm>

#include "app/utilities/system/PlatformFunctions.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "platform/files/SafeFileOpen.h"

namespace klgui
{
namespace
{

const char* ExtensionOf(int mode)
{
    switch (mode)
    {
        case JitterRecorder::kModeMatrix:
            return ".m";
        case JitterRecorder::kModeText:
            return ".log";
        default:
            return ".data";
    }
}

JitterRecorder::File OpenForAppending(const std::string& path, int mode)
{
    int error = 0;
    const char* openMode = mode == JitterRecorder::kModeBinary ? "ab" : "a";
    return JitterRecorder::File(klplatform::OpenOwnFileNoFollow(path, openMode, error, true));
}

void WriteLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
    {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

JitterRecorder::~JitterRecorder() = default;

bool JitterRecorder::OpenFile(const std::wstring& baseName, File& stream, int mode,
                              std::string& path)
{
    std::string name = klhelper::WStringToUtf8(baseName) + ExtensionOf(mode);
    // The name stays a name inside the folder.
    std::replace(name.begin(), name.end(), '/', '_');

    path = klhelper::WStringToUtf8(klhelper::CLogging::Instance().GetLogDirectory());
    if (!path.empty() && path.back() != '/')
    {
        path += '/';
    }
    path += name;
    stream = OpenForAppending(path, mode);
    if (!stream)
    {
        klhelper::Log(klhelper::LogFormat(L"Failed to create JitterRecord logfile in %1%") %
                          klhelper::Utf8ToWString(path),
                      klhelper::LogLevelInfo);
        // The user's private temporary folder, never a folder others share.
        const std::string fallback = klhelper::WStringToUtf8(GetTemporaryDirectory());
        path = fallback.empty() ? std::string() : fallback + name;
        if (!path.empty())
        {
            stream = OpenForAppending(path, mode);
        }
        if (!stream)
        {
            path.clear();
            klhelper::Log(L"JitterRecorder unable to create logfile", klhelper::LogLevelError);
            return false;
        }
    }
    klhelper::Log(
        klhelper::LogFormat(L"JitterRecorder write log to %1%") % klhelper::Utf8ToWString(path),
        klhelper::LogLevelInfo);
    return true;
}

bool JitterRecorder::Open(int mode, const std::wstring& baseName)
{
    m_mode = mode;
    m_recordSize = kRecordSize;
    m_recordBuffer.assign(kRecordSize, 0);
    m_failed = false;
    m_file.reset();
    if (!OpenFile(baseName, m_file, mode, m_path))
    {
        return false;
    }
    const char marker = mode == kModeBinary ? 'B' : 'T';
    Write(&marker, 1);
    return IsOpen();
}

void JitterRecorder::Write(const void* data, std::size_t size)
{
    if (!m_file || m_failed)
    {
        return;
    }
    if (std::fwrite(data, 1, size, m_file.get()) != size)
    {
        m_failed = true;
    }
}

void JitterRecorder::WriteHeader(const std::wstring& text)
{
    if (!IsOpen())
    {
        return;
    }
    const std::string header = klhelper::WStringToUtf8(klhelper::GetCurrentTimeText(false)) + "\t" +
                               klhelper::WStringToUtf8(text);
    if (m_mode != kModeBinary)
    {
        Write(header.data(), header.size());
        return;
    }
    std::vector<std::uint8_t> bytes;
    WriteLittleEndian32(bytes, static_cast<std::uint32_t>(header.size()));
    bytes.insert(bytes.end(), header.begin(), header.end());
    WriteLittleEndian32(bytes, static_cast<std::uint32_t>(m_recordSize));
    Write(bytes.data(), bytes.size());
}

void JitterRecorder::WriteRecord(const JitterRecord& record)
{
    if (!IsOpen())
    {
        return;
    }
    if (m_mode == kModeText)
    {
        const std::string line = record.ToText();
        Write(line.data(), line.size());
        return;
    }
    const std::size_t written = record.Serialize(m_recordBuffer.data(), m_recordBuffer.size());
    Write(m_recordBuffer.data(), written);
}

void JitterRecorder::Flush()
{
    if (IsOpen() && !m_failed && std::fflush(m_file.get()) != 0)
    {
        m_failed = true;
    }
}

}  // namespace klgui
