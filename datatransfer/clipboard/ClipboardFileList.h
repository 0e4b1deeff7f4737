#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace kldatatransceiver
{

// One copied file or folder and what lies below it, on both sides: the
// sending side builds it from the local file system, the receiving side from
// the partner's file list. Paths are UTF-8. Not shared between threads
// while it is changed.
class PasteboardFileInformation : public std::enable_shared_from_this<PasteboardFileInformation>
{
public:
    enum class Type
    {
        File,
        Folder,
        Link,
        Other,
    };

    // The tree of a local file, folder or link (hidden entries of a folder
    // are left out); null when the item cannot be read.
    static std::shared_ptr<PasteboardFileInformation> ForPath(const std::string& path);

    // The file list of the copied items: a serialised file-group descriptor,
    // depth first, a folder before its contents; links and other kinds are
    // left out with everything below them.
    static klhelper::ByteArrayTuple DataWithPasteboardInformation(
        const std::vector<std::shared_ptr<PasteboardFileInformation>>& items);
    // The top-level entries of a partner's file list; a list that does not
    // parse gives none. An entry whose folder is not listed before it, or
    // lies below something other than a folder, is dropped, and so is an
    // entry whose name holds a control character (logged, escaped), with
    // everything below it.
    static std::vector<std::shared_ptr<PasteboardFileInformation>> PasteboardInformationWithData(
        const klhelper::ByteArrayTuple& data);

    const std::string& GetName() const { return m_name; }
    const std::string& GetPathExtension() const { return m_pathExtension; }
    // The name with its extension.
    std::string GetFullName() const;
    Type GetType() const { return m_type; }
    std::uint64_t GetFileSize() const { return m_size; }
    std::uint32_t GetIndex() const { return m_index; }
    const std::string& GetFilePath() const { return m_filePath; }
    const std::vector<std::shared_ptr<PasteboardFileInformation>>& GetContents() const
    {
        return m_contents;
    }

    // Index to local path over the whole tree.
    void FlattenFileStructure(std::map<std::uint32_t, std::string>& files) const;
    // "<name>.<extension>.kldownload".
    std::string TemporaryName() const;
    // Creates the tree below `folder`: folders under the first free name,
    // each regular file as an empty file under its temporary name, collected
    // in `files`. An entry named "." or "..", or holding "/" or a control
    // character, is skipped with everything below it. Creation errors are not reported.
    void CreateFileStructureAtFolder(
        const std::string& folder, std::vector<std::shared_ptr<PasteboardFileInformation>>& files);

private:
    void FillFileDescriptors(std::vector<std::shared_ptr<class ClipboardFileDescriptor>>& list,
                             bool isRoot, const std::wstring& relativePath) const;

    std::string m_name;
    std::string m_pathExtension;
    Type m_type = Type::Other;
    std::uint64_t m_size = 0;
    std::int64_t m_creationTime = 0;
    std::int64_t m_modificationTime = 0;
    std::uint32_t m_index = 0;
    std::string m_filePath;
    std::vector<std::shared_ptr<PasteboardFileInformation>> m_contents;
};

// The folder joined with the name and extension when nothing exists there,
// else the first of "name 2", "name 3" … that is free.
std::string AvailableFilePath(const std::string& folder, const std::string& name,
                              const std::string& extension);

// Splits the last path component into name and extension ("a.tar.gz" gives
// "a.tar" and "gz"; ".profile" has no extension).
void SplitFileName(const std::string& fileName, std::string& name, std::string& extension);

}  // namespace kldatatransceiver
