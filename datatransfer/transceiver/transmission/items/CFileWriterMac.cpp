#include "datatransfer/transceiver/transmission/items/CFileWriterMac.h"

#include <filesystem>
#include <system_error>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"
#include "platform/text/ControlCharacterEscape.h"

namespace fs = std::filesystem;

namespace kldatatransceiver
{

namespace
{

std::wstring NormalisedFolder(const std::wstring& folder)
{
    return klhelper::Utf8ToWString(fs::path(klhelper::WStringToUtf8(folder)).string());
}

}  // namespace

CFileWriterMac::CFileWriterMac(std::function<void(const FileWriterEvent&)> report, std::uint32_t id,
                               const std::wstring& destinationFolder)
    : IFileWriter(std::move(report), id, NormalisedFolder(destinationFolder))
{
}

CFileWriterMac::~CFileWriterMac()
{
    CloseFile();
}

bool CFileWriterMac::CreateFile(const LegacyFileInfo& info)
{
    CloseFile();
    m_fileInfo = info;
    std::wstring name = info.GetName();
    if (m_keepExisting && !info.IsDirectory())
    {
        name = FreeEntryName(m_destinationFolder, name);
    }
    m_itemPath = JoinEntryPath(m_destinationFolder, name);
    if (m_itemPath.empty())
    {
        klhelper::Log(
            klhelper::LogFormat(L"FileWriter: could not create file %1%") %
                klplatform::EscapeControlCharacters(m_destinationFolder + L"/" + info.GetName()),
            klhelper::LogLevelError);
        return false;
    }
    if (!info.IsDirectory())
    {
        // Opened from the folder without following a link: a link the
        // partner's name meets is refused, never written through.
        int error = 0;
        if (!m_file.OpenBelowFolder(
                klhelper::WStringToUtf8(m_destinationFolder), klhelper::WStringToUtf8(name),
                std::ios_base::out | std::ios_base::trunc | std::ios_base::binary, false, error))
        {
            klhelper::Log(
                klhelper::LogFormat(L"FileWriter: could not create file %1% (%2%)") %
                    klplatform::EscapeControlCharacters(klhelper::Utf8ToWString(m_itemPath)) %
                    klhelper::Utf8ToWString(
                        std::error_code(error, std::generic_category()).message()),
                klhelper::LogLevelError);
            m_itemPath.clear();
            return false;
        }
        m_fileInfo.SetPath(m_destinationFolder);
    }
    Report(FileWriterEvent::ItemReady, 0, std::wstring());
    return true;
}

bool CFileWriterMac::WriteData(const std::uint8_t* bytes, std::uint32_t length)
{
    if (!m_file.IsOpen())
    {
        klhelper::Log(
            klhelper::LogFormat(L"FileWriter: write attempt to closed file %1% bytes") % length,
            klhelper::LogLevelError);
        return false;
    }
    const std::int64_t written = m_file.Write(bytes, length);
    if (written != static_cast<std::int64_t>(length))
    {
        klhelper::Log(klhelper::LogFormat(L"FileWriter: could write %1% bytes to file") % length,
                      klhelper::LogLevelError);
        return false;
    }
    Report(FileWriterEvent::BytesWritten, length, std::wstring());
    return true;
}

bool CFileWriterMac::CloseFile()
{
    if (!m_file.IsOpen())
    {
        return false;
    }
    m_file.Close();
    Report(FileWriterEvent::Closed, 0, klhelper::Utf8ToWString(m_itemPath));
    return true;
}

bool CFileWriterMac::RemoveFile()
{
    return CloseAndDelete(FileWriterEvent::Removed);
}

bool CFileWriterMac::AbortFile()
{
    return CloseAndDelete(FileWriterEvent::Aborted);
}

bool CFileWriterMac::CloseAndDelete(std::uint32_t eventType)
{
    if (!CloseFile())
    {
        return false;
    }
    if (!DeleteItemFile())
    {
        klhelper::Log(L"FileWriter: unable to delete file in abort operation",
                      klhelper::LogLevelError);
    }
    Report(eventType, 0, klhelper::Utf8ToWString(m_itemPath));
    return true;
}

bool CFileWriterMac::FinishTransfer()
{
    CloseFile();
    Report(FileWriterEvent::Finished, 0, m_destinationFolder);
    return true;
}

bool CFileWriterMac::DiscardFile()
{
    if (!CloseFile())
    {
        return true;
    }
    if (!DeleteItemFile())
    {
        klhelper::Log(
            klhelper::LogFormat(L"FileWriter: unable to delete file in abort operation: %1%") %
                klhelper::Utf8ToWString(m_itemPath),
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool CFileWriterMac::DeleteItemFile() const
{
    std::error_code error;
    const bool removed = fs::remove(m_itemPath, error);
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"%1% (%2%)") % L"DeleteFile" %
                          klhelper::Utf8ToWString(error.message()),
                      klhelper::LogLevelError);
        return false;
    }
    return removed;
}

}  // namespace kldatatransceiver
