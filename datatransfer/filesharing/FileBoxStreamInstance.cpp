/*
 * Passes the file box's calls on to one stream object that is made in the constructor and kept for
 * this object's whole life. The work done here is adaptation: command pointers are checked and
 * dereferenced, file groups become plain lists, and the count becomes an int. The event callback
 * installed through SetFileEventCallback is taken out again on destruction.
 */
#include "datatransfer/filesharing/FileBoxStreamInstance.h"

#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"

namespace kldatatransceiver
{
namespace
{
// Copies the entries in index order; an empty group gives an empty list. Files that join the group
// later do not appear in a list already returned.
LegacyFileInfoList EntriesOf(const LegacyFileInfoGroup& group)
{
    LegacyFileInfoList entries;
    for (std::size_t index = 0; index < group.Size(); ++index)
    {
        entries.push_back(group.GetAt(index));
    }
    return entries;
}
}  // namespace

FileBoxStreamInstance::FileBoxStreamInstance(
    const DataTransceiverFileBox::InstanceParameters& parameters)
    : m_streams(std::make_shared<DataTransceiverInstanceKLStreams>(
          parameters.dataTransceiverId, parameters.socket, nullptr, parameters.kind,
          parameters.secondKind, parameters.connectParam, parameters.maxFileSize))
{
    // Has to follow construction, because the shared_ptr that owns the stream object does not
    // exist while its constructor runs.
    m_streams->SetWeakSelf(m_streams);
}

FileBoxStreamInstance::~FileBoxStreamInstance()
{
    // The stream object is shared and may outlive this one if something else holds it, so the
    // callback must not stay installed in it.
    m_streams->SetGuiCallback(nullptr);
}

std::shared_ptr<IDataTransceiverInstanceFileBox> FileBoxStreamInstance::Create(
    const DataTransceiverFileBox::InstanceParameters& parameters)
{
    // The signature fits InstanceFactory, which lets the file box use this function as its
    // default. make_shared throws on failure and does not return null.
    return std::make_shared<FileBoxStreamInstance>(parameters);
}

bool FileBoxStreamInstance::SendInit(bool withParameter244)
{
    return m_streams->Init(withParameter244);
}

bool FileBoxStreamInstance::AddFile(const std::wstring& path, bool queueOnly)
{
    return m_streams->AddFile(path, queueOnly);
}

bool FileBoxStreamInstance::RemoveFile(std::uint32_t fileId)
{
    return m_streams->RemoveLocalFile(fileId);
}

bool FileBoxStreamInstance::RequestFile(std::uint32_t fileId, const std::wstring& targetFolder,
                                        std::uint32_t mode)
{
    return m_streams->RequestFile(fileId, targetFolder, mode);
}

bool FileBoxStreamInstance::CancelReception(std::uint32_t fileId)
{
    return m_streams->CancelReception(fileId);
}

bool FileBoxStreamInstance::StopReceiving()
{
    return m_streams->CancelAllReceptions();
}

void FileBoxStreamInstance::ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command)
{
    // The stream object takes a reference, so a null command has to be dropped before the
    // dereference.
    if (command)
    {
        m_streams->ProcessInfos(*command);
    }
}

void FileBoxStreamInstance::ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (command)
    {
        m_streams->ProcessChunks(*command);
    }
}

LegacyFileInfoList FileBoxStreamInstance::GetRemoteFileInfos()
{
    return EntriesOf(m_streams->GetRemoteFileInfos());
}

LegacyFileInfoList FileBoxStreamInstance::GetLocalFileInfos()
{
    return EntriesOf(m_streams->GetLocalFileInfos());
}

int FileBoxStreamInstance::GetSharedFileCount()
{
    // The interface declares an int, so the count has to stay within the int range to come through
    // unchanged.
    return static_cast<int>(m_streams->GetFileCount());
}

void FileBoxStreamInstance::SetFileEventCallback(const FileEventCallback& callback)
{
    m_streams->SetGuiCallback(callback);
}

std::uint64_t FileBoxStreamInstance::GetMaxFileSize()
{
    return m_streams->GetMaxFileSize();
}

bool FileBoxStreamInstance::IsInitialised()
{
    return m_streams->IsInitialized();
}

std::uint32_t FileBoxStreamInstance::GetDataTransceiverId()
{
    return m_streams->GetDataTransceiverId();
}

void FileBoxStreamInstance::SetDataTransceiverId(std::uint32_t id)
{
    // When the file box makes the id itself, it calls this before SendInit.
    m_streams->SetDataTransceiverId(id);
}

}  // namespace kldatatransceiver
