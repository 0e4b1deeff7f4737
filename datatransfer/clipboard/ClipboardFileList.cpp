#include "datatransfer/clipboard/ClipboardFileList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "platform/text/ControlCharacterEscape.h"

namespace kldatatransceiver
{

namespace
{

std::uint32_t RandomIndex()
{
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::uint32_t>(generator());
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string WithExtension(const std::string& name, const std::string& extension)
{
    return extension.empty() ? name : name + "." + extension;
}

// A name that must not become a path below the paste location.
bool IsUnsafeName(const std::string& name)
{
    return name == "." || name == ".." || name.find('/') != std::string::npos ||
           klplatform::HasControlCharacter(name);
}

}  // namespace

void SplitFileName(const std::string& fileName, std::string& name, std::string& extension)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fileName.size())
    {
        name = fileName;
        extension.clear();
        return;
    }
    name = fileName.substr(0, dot);
    extension = fileName.substr(dot + 1);
}

std::string AvailableFilePath(const std::string& folder, const std::string& name,
                              const std::string& extension)
{
    std::string candidate = Joined(folder, WithExtension(name, extension));
    struct stat status;
    for (unsigned number = 2; ::lstat(candidate.c_str(), &status) == 0; ++number)
    {
        candidate = Joined(folder, WithExtension(name + " " + std::to_string(number), extension));
    }
    return candidate;
}

std::shared_ptr<PasteboardFileInformation> PasteboardFileInformation::ForPath(
    const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
    {
        return nullptr;
    }
    auto entry = std::make_shared<PasteboardFileInformation>();
    entry->m_filePath = path;
    const std::string last = std::filesystem::path(path).filename().string();
    SplitFileName(last, entry->m_name, entry->m_pathExtension);
    entry->m_size = static_cast<std::uint64_t>(status.st_size);
    entry->m_modificationTime = static_cast<std::int64_t>(status.st_mtime);
    // The file system keeps no creation date that stat shows; the
    // modification date stands for it.
    entry->m_creationTime = entry->m_modificationTime;
    entry->m_index = RandomIndex();
    if (S_ISREG(status.st_mode))
    {
        entry->m_type = Type::File;
    }
    else if (S_ISLNK(status.st_mode))
    {
        entry->m_type = Type::Link;
    }
    else if (S_ISDIR(status.st_mode))
    {
        entry->m_type = Type::Folder;
        std::error_code error;
        for (const auto& child : std::filesystem::directory_iterator(path, error))
        {
            const std::string childName = child.path().filename().string();
            if (childName.empty() || childName.front() == '.')
            {
                continue;
            }
            if (auto information = ForPath(child.path().string()))
            {
                entry->m_contents.push_back(std::move(information));
            }
        }
    }
    return entry;
}

std::string PasteboardFileInformation::GetFullName() const
{
    return WithExtension(m_name, m_pathExtension);
}

void PasteboardFileInformation::FillFileDescriptors(
    std::vector<std::shared_ptr<ClipboardFileDescriptor>>& list, bool isRoot,
    const std::wstring& relativePath) const
{
    if (m_type != Type::File && m_type != Type::Folder)
    {
        return;
    }
    const std::wstring name = klhelper::Utf8ToWString(GetFullName());
    const std::wstring path = relativePath.empty() ? name : relativePath + L"/" + name;
    list.push_back(std::make_shared<ClipboardFileDescriptor>(
        m_type == Type::File ? ClipboardFileDescriptor::kTypeFile
                             : ClipboardFileDescriptor::kTypeFolder,
        0, isRoot ? 1 : 0, m_creationTime, m_modificationTime, m_modificationTime, path, m_index,
        m_size));
    for (const auto& child : m_contents)
    {
        child->FillFileDescriptors(list, false, path);
    }
}

klhelper::ByteArrayTuple PasteboardFileInformation::DataWithPasteboardInformation(
    const std::vector<std::shared_ptr<PasteboardFileInformation>>& items)
{
    std::vector<std::shared_ptr<ClipboardFileDescriptor>> list;
    for (const auto& item : items)
    {
        if (item)
        {
            item->FillFileDescriptors(list, true, L"");
        }
    }
    return ClipboardFileGroupDescriptor::Serialize(ClipboardFileGroupDescriptor(std::move(list)));
}

std::vector<std::shared_ptr<PasteboardFileInformation>>
PasteboardFileInformation::PasteboardInformationWithData(const klhelper::ByteArrayTuple& data)
{
    std::vector<std::shared_ptr<PasteboardFileInformation>> roots;
    std::vector<std::shared_ptr<ClipboardFileDescriptor>> descriptors;
    try
    {
        descriptors = ClipboardFileGroupDescriptor::Deserialize(data).GetDescriptors();
    }
    catch (const klhelper::CException&)
    {
        return roots;
    }
    std::map<std::wstring, std::shared_ptr<PasteboardFileInformation>> byPath;
    for (const auto& descriptor : descriptors)
    {
        const std::uint32_t type = descriptor->GetType();
        if (type != ClipboardFileDescriptor::kTypeFile &&
            type != ClipboardFileDescriptor::kTypeFolder)
        {
            continue;
        }
        const std::wstring& path = descriptor->GetRelativePath();
        const std::size_t slash = path.rfind(L'/');
        const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
        if (klplatform::HasControlCharacter(klhelper::WStringToUtf8(last)))
        {
            // Dropped with everything below it, as an orphan is.
            klhelper::Log(klhelper::LogFormat(L"Pasteboard: the copied entry \"%1%\" is left out") %
                              klplatform::EscapeControlCharacters(path),
                          klhelper::LogLevelWarning);
            continue;
        }
        auto entry = std::make_shared<PasteboardFileInformation>();
        SplitFileName(klhelper::WStringToUtf8(last), entry->m_name, entry->m_pathExtension);
        entry->m_type = type == ClipboardFileDescriptor::kTypeFile ? Type::File : Type::Folder;
        entry->m_size = descriptor->GetSize();
        entry->m_creationTime = descriptor->GetCreationTime();
        entry->m_modificationTime = descriptor->GetModificationTime();
        entry->m_index = descriptor->GetIndex();
        if (descriptor->IsRoot())
        {
            roots.push_back(entry);
        }
        else
        {
            // Only a folder holds entries; below anything else an entry is
            // an orphan.
            const auto parent =
                byPath.find(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
            if (parent == byPath.end() || parent->second->m_type != Type::Folder)
            {
                continue;
            }
            parent->second->m_contents.push_back(entry);
        }
        byPath[path] = entry;
    }
    return roots;
}

void PasteboardFileInformation::FlattenFileStructure(
    std::map<std::uint32_t, std::string>& files) const
{
    if (!m_filePath.empty())
    {
        files[m_index] = m_filePath;
    }
    for (const auto& child : m_contents)
    {
        child->FlattenFileStructure(files);
    }
}

std::string PasteboardFileInformation::TemporaryName() const
{
    return GetFullName() + ".kldownload";
}

void PasteboardFileInformation::CreateFileStructureAtFolder(
    const std::string& folder, std::vector<std::shared_ptr<PasteboardFileInformation>>& files)
{
    if (IsUnsafeName(m_name) || IsUnsafeName(m_pathExtension) || IsUnsafeName(GetFullName()))
    {
        return;
    }
    switch (m_type)
    {
        case Type::File:
        {
            // Exclusively and without following a link: the first free
            // temporary name.
            const std::string base = TemporaryName();
            std::string candidate = Joined(folder, base);
            for (unsigned number = 2; number < 10000; ++number)
            {
                const int fd = ::open(candidate.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (fd >= 0)
                {
                    ::close(fd);
                    m_filePath = candidate;
                    files.push_back(shared_from_this());
                    break;
                }
                if (errno != EEXIST)
                {
                    break;
                }
                candidate =
                    Joined(folder, GetFullName() + " " + std::to_string(number) + ".kldownload");
            }
            break;
        }
        case Type::Folder:
            m_filePath = AvailableFilePath(folder, m_name, m_pathExtension);
            ::mkdir(m_filePath.c_str(), 0755);
            for (const auto& child : m_contents)
            {
                child->CreateFileStructureAtFolder(m_filePath, files);
            }
            break;
        default:
            m_filePath.clear();
            break;
    }
}

}  // namespace kldatatransceiver
