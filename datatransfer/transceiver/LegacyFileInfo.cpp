#include "datatransfer/transceiver/LegacyFileInfo.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace
{
namespace fs = std::filesystem;

std::atomic<std::uint32_t> g_nextIdentifier{1};

std::string WithoutTrailingBackslashes(std::string text)
{
    while (!text.empty() && text.back() == '\\')
    {
        text.pop_back();
    }
    return text;
}

void LogFileSystemError(const wchar_t* context, const std::error_code& error)
{
    klhelper::Log(
        klhelper::LogFormat(L"%1% (%2%)") % context % klhelper::Utf8ToWString(error.message()),
        klhelper::LogLevelError);
}

std::time_t ToUnixTime(fs::file_time_type time)
{
    // The file clock of libstdc++ is not the system clock: move the time
    // over by the distance between both clocks now.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::system_clock::to_time_t(system);
}
}  // namespace

LegacyFileInfo::LegacyFileInfo()
    : m_firstTime(kldatatransceiver::PackedCalendarTime::Now()),
      m_secondTime(m_firstTime),
      m_lastWriteTime(m_firstTime)
{
}

LegacyFileInfo::LegacyFileInfo(const std::string& localPath, std::uint32_t identifier)
    : LegacyFileInfo()
{
    m_identifier = identifier != 0 ? identifier : g_nextIdentifier.fetch_add(1);
    const fs::path path(localPath);
    m_path = path.parent_path().string();
    m_name = path.filename().string();
    DescribeLocalFile(localPath);
}

LegacyFileInfo::LegacyFileInfo(std::uint32_t identifier, const std::string& name,
                               const std::string& path, std::uint64_t size, std::uint8_t attributes,
                               const kldatatransceiver::PackedCalendarTime& firstTime,
                               const kldatatransceiver::PackedCalendarTime& lastWriteTime)
    : m_identifier(identifier),
      m_path(WithoutTrailingBackslashes(path)),
      m_name(name),
      m_size(size),
      m_attributes(attributes),
      m_permissions(kWirePermissions),
      m_firstTime(firstTime),
      m_secondTime(kldatatransceiver::PackedCalendarTime::Now()),
      m_lastWriteTime(lastWriteTime)
{
}

LegacyFileInfo::LegacyFileInfo(const std::wstring& entryName, int split, std::uint64_t size,
                               std::uint8_t attributes,
                               const kldatatransceiver::PackedCalendarTime& firstTime,
                               const kldatatransceiver::PackedCalendarTime& lastWriteTime)
    : m_size(size),
      m_attributes(attributes),
      m_permissions(kWirePermissions),
      m_firstTime(firstTime),
      m_secondTime(kldatatransceiver::PackedCalendarTime::Now()),
      m_lastWriteTime(lastWriteTime)
{
    if (split < 0 || static_cast<std::size_t>(split) > entryName.size())
    {
        m_name = klhelper::WStringToUtf8(entryName);
        return;
    }
    m_path = WithoutTrailingBackslashes(klhelper::WStringToUtf8(entryName.substr(0, split)));
    std::wstring name = entryName;
    const auto lastBackslash = name.rfind(L'\\');
    if (lastBackslash != std::wstring::npos)
    {
        name = name.substr(lastBackslash + 1);
    }
    const auto first = name.find_first_not_of(L'\\');
    m_name =
        klhelper::WStringToUtf8(first == std::wstring::npos ? std::wstring() : name.substr(first));
}

void LegacyFileInfo::DescribeLocalFile(const std::string& localPath)
{
    std::error_code error;
    const fs::file_status status = fs::status(localPath, error);
    if (error)
    {
        LogFileSystemError(L"BoostFilesystemPathToFileAttributes", error);
    }
    else
    {
        m_attributes = fs::is_directory(status) ? kAttributeDirectory : 0;
    }
    if (error)
    {
        LogFileSystemError(L"LegacyFileInfo", error);
        return;
    }
    if (!IsDirectory())
    {
        const std::uintmax_t size = fs::file_size(localPath, error);
        if (error)
        {
            LogFileSystemError(L"LegacyFileInfo", error);
            return;
        }
        m_size = size;
    }
    m_permissions = static_cast<std::uint16_t>(static_cast<unsigned>(status.permissions()) & 07777);
    const fs::file_time_type written = fs::last_write_time(localPath, error);
    if (error)
    {
        LogFileSystemError(L"LegacyFileInfo", error);
        return;
    }
    m_lastWriteTime = kldatatransceiver::PackedCalendarTime::FromUnixTimeUtc(ToUnixTime(written));
}

std::wstring LegacyFileInfo::GetName() const
{
    if (m_name.empty())
    {
        return std::wstring();
    }
    return klhelper::Utf8ToWString(fs::path(m_name).filename().string());
}

std::wstring LegacyFileInfo::GetStoredName() const
{
    return klhelper::Utf8ToWString(m_name);
}

std::wstring LegacyFileInfo::GetPath() const
{
    return klhelper::Utf8ToWString(m_path);
}

std::wstring LegacyFileInfo::GetFullPath() const
{
    if (m_path.empty())
    {
        return std::wstring();
    }
    if (m_name.empty())
    {
        return GetPath();
    }
    return klhelper::Utf8ToWString(m_path + "/" + m_name);
}

void LegacyFileInfo::SetPath(const std::wstring& path)
{
    m_path = WithoutTrailingBackslashes(klhelper::WStringToUtf8(path));
}
