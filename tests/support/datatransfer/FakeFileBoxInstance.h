#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <filesystem>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/IDataTransceiverInstanceFileBox.h"

namespace kltest
{

class FakeFileBoxInstance;

// The participants' file boxes of one session, joined in memory: what one
// instance offers appears in the others' remote lists (event 2), and a
// requested file is copied from the owner's disk in blocks, with the events
// of a real transfer (4, 5 per block, 9). With `holdTransfers` a transfer
// stops after its start until FinishTransfers. Everything runs on the
// calling thread.
class FakeFileBoxLink : public std::enable_shared_from_this<FakeFileBoxLink>
{
public:
    static constexpr std::size_t kBlockSize = 65536;

    // The factory for the file box: each new instance joins the link as the
    // participant `owner` names for its connect parameters.
    kldatatransceiver::DataTransceiverFileBox::InstanceFactory Factory(
        std::function<klhelper::ParticipantIdentifier(
            const kldatatransceiver::DataTransceiverFileBox::InstanceParameters&)>
            owner);

    void Join(const std::shared_ptr<FakeFileBoxInstance>& instance)
    {
        m_instances.push_back(instance);
    }
    std::vector<std::shared_ptr<FakeFileBoxInstance>> Instances() const;
    std::shared_ptr<FakeFileBoxInstance> Find(const klhelper::ParticipantIdentifier& owner) const;
    void FinishTransfers();

    bool holdTransfers = false;

private:
    friend class FakeFileBoxInstance;
    std::vector<std::weak_ptr<FakeFileBoxInstance>> m_instances;
};

class FakeFileBoxInstance : public kldatatransceiver::IDataTransceiverInstanceFileBox
{
public:
    FakeFileBoxInstance(
        const std::weak_ptr<FakeFileBoxLink>& link, const klhelper::ParticipantIdentifier& owner,
        const kldatatransceiver::DataTransceiverFileBox::InstanceParameters& parameters)
        : m_link(link),
          m_owner(owner),
          m_parameters(parameters),
          m_dataTransceiverId(parameters.dataTransceiverId)
    {
    }

    bool SendInit(bool) override
    {
        calls.push_back(L"SendInit");
        m_initialised = true;
        return true;
    }
    bool AddFile(const std::wstring& path, bool) override
    {
        const std::string local = klhelper::WStringToUtf8(path);
        std::error_code error;
        if (std::filesystem::is_directory(local, error))
        {
            Raise(Event(15));
            return false;
        }
        if (!std::filesystem::is_regular_file(local, error))
        {
            Raise(Event(20));
            return false;
        }
        if (m_parameters.maxFileSize != 0 &&
            std::filesystem::file_size(local, error) > m_parameters.maxFileSize)
        {
            Raise(Event(16));
            return false;
        }
        LegacyFileInfo info(local, 0);
        info.SetOwner(m_owner);
        m_local.push_back(info);
        m_sources[info.GetId()] = local;
        ListChanged();
        return true;
    }
    bool RemoveFile(std::uint32_t fileId) override
    {
        calls.push_back(L"RemoveFile " + std::to_wstring(fileId));
        const auto found =
            std::find_if(m_local.begin(), m_local.end(),
                         [fileId](const LegacyFileInfo& info) { return info.GetId() == fileId; });
        if (found == m_local.end())
        {
            return false;
        }
        m_local.erase(found);
        ListChanged();
        return true;
    }
    bool RequestFile(std::uint32_t fileId, const std::wstring& folder, std::uint32_t) override
    {
        calls.push_back(L"RequestFile " + std::to_wstring(fileId));
        const auto link = m_link.lock();
        const std::string target = klhelper::WStringToUtf8(folder);
        std::error_code error;
        if (!std::filesystem::is_directory(target, error))
        {
            auto event = Event(14);
            event.SetParam2(fileId);
            Raise(event);
            return false;
        }
        for (const auto& owner : link ? link->Instances() : decltype(link->Instances()){})
        {
            const auto source = owner->m_sources.find(fileId);
            if (owner.get() != this && source != owner->m_sources.end() && owner->Offers(fileId))
            {
                m_pending.push_back({fileId, source->second, target});
                auto started = Event(4);
                started.SetFileId(fileId);
                started.SetSize(std::filesystem::file_size(source->second, error));
                Raise(started);
                if (!link->holdTransfers)
                {
                    FinishTransfers();
                }
                return true;
            }
        }
        auto missing = Event(20);
        missing.SetParam2(fileId);
        Raise(missing);
        return false;
    }
    bool CancelReception(std::uint32_t fileId) override
    {
        calls.push_back(L"CancelReception " + std::to_wstring(fileId));
        return Abort([fileId](const Pending& pending) { return pending.fileId == fileId; });
    }
    bool StopReceiving() override
    {
        calls.push_back(L"StopReceiving");
        Abort([](const Pending&) { return true; });
        return true;
    }
    void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        calls.push_back(L"ProcessInfos " + std::to_wstring(command->GetCommandType()));
    }
    void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        calls.push_back(L"ProcessChunks " + std::to_wstring(command->GetCommandType()));
    }
    kldatatransceiver::LegacyFileInfoList GetRemoteFileInfos() override
    {
        kldatatransceiver::LegacyFileInfoList remote;
        if (const auto link = m_link.lock())
        {
            for (const auto& other : link->Instances())
            {
                if (other.get() != this)
                {
                    remote.insert(remote.end(), other->m_local.begin(), other->m_local.end());
                }
            }
        }
        return remote;
    }
    kldatatransceiver::LegacyFileInfoList GetLocalFileInfos() override { return m_local; }
    int GetSharedFileCount() override
    {
        return static_cast<int>(m_local.size() + GetRemoteFileInfos().size());
    }
    void SetFileEventCallback(const FileEventCallback& callback) override { m_callback = callback; }
    std::uint64_t GetMaxFileSize() override { return m_parameters.maxFileSize; }
    bool IsInitialised() override { return m_initialised; }
    std::uint32_t GetDataTransceiverId() override { return m_dataTransceiverId; }
    void SetDataTransceiverId(std::uint32_t id) override { m_dataTransceiverId = id; }

    const kldatatransceiver::DataTransceiverFileBox::InstanceParameters& Parameters() const
    {
        return m_parameters;
    }
    // Runs the held transfers to their end.
    void FinishTransfers()
    {
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (const Pending& transfer : pending)
        {
            std::ifstream in(transfer.source, std::ios::binary);
            const std::string name = std::filesystem::path(transfer.source).filename().string();
            std::ofstream out((std::filesystem::path(transfer.folder) / name).string(),
                              std::ios::binary | std::ios::trunc);
            std::vector<char> block(FakeFileBoxLink::kBlockSize);
            while (in.read(block.data(), static_cast<std::streamsize>(block.size())) ||
                   in.gcount() > 0)
            {
                out.write(block.data(), in.gcount());
                auto data = Event(5);
                data.SetParam1(static_cast<std::uint32_t>(in.gcount()));
                data.SetFileId(transfer.fileId);
                Raise(data);
            }
            auto finished = Event(9);
            finished.SetFileId(transfer.fileId);
            finished.SetPath(klhelper::Utf8ToWString(transfer.folder));
            Raise(finished);
        }
    }

    const klhelper::ParticipantIdentifier& Owner() const { return m_owner; }

    std::vector<std::wstring> calls;

private:
    struct Pending
    {
        std::uint32_t fileId;
        std::string source;
        std::string folder;
    };

    static kldatatransceiver::LegacyFileEventObject Event(std::uint32_t type)
    {
        return kldatatransceiver::LegacyFileEventObject(type);
    }
    void Raise(const kldatatransceiver::LegacyFileEventObject& event)
    {
        if (m_callback)
        {
            m_callback(event);
        }
    }
    bool Offers(std::uint32_t fileId) const
    {
        return std::any_of(m_local.begin(), m_local.end(),
                           [fileId](const LegacyFileInfo& info) { return info.GetId() == fileId; });
    }
    void ListChanged()
    {
        Raise(Event(3));
        if (const auto link = m_link.lock())
        {
            for (const auto& other : link->Instances())
            {
                if (other.get() != this)
                {
                    auto arrived = Event(2);
                    arrived.SetParticipant(m_owner);
                    other->Raise(arrived);
                }
            }
        }
    }
    template <typename Match>
    bool Abort(Match match)
    {
        bool aborted = false;
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            if (!match(*it))
            {
                ++it;
                continue;
            }
            auto event = Event(11);
            event.SetFileId(it->fileId);
            it = m_pending.erase(it);
            Raise(event);
            aborted = true;
        }
        return aborted;
    }

    const std::weak_ptr<FakeFileBoxLink> m_link;
    const klhelper::ParticipantIdentifier m_owner;
    const kldatatransceiver::DataTransceiverFileBox::InstanceParameters m_parameters;
    std::uint32_t m_dataTransceiverId;
    bool m_initialised = false;
    FileEventCallback m_callback;
    kldatatransceiver::LegacyFileInfoList m_local;
    std::map<std::uint32_t, std::string> m_sources;
    std::vector<Pending> m_pending;
};

inline kldatatransceiver::DataTransceiverFileBox::InstanceFactory FakeFileBoxLink::Factory(
    std::function<klhelper::ParticipantIdentifier(
        const kldatatransceiver::DataTransceiverFileBox::InstanceParameters&)>
        owner)
{
    const std::weak_ptr<FakeFileBoxLink> weak = shared_from_this();
    return [weak,
            owner](const kldatatransceiver::DataTransceiverFileBox::InstanceParameters& parameters)
               -> std::shared_ptr<kldatatransceiver::IDataTransceiverInstanceFileBox>
    {
        const auto link = weak.lock();
        if (!link)
        {
            return nullptr;
        }
        auto instance = std::make_shared<FakeFileBoxInstance>(weak, owner(parameters), parameters);
        link->Join(instance);
        return instance;
    };
}

inline std::vector<std::shared_ptr<FakeFileBoxInstance>> FakeFileBoxLink::Instances() const
{
    std::vector<std::shared_ptr<FakeFileBoxInstance>> alive;
    for (const auto& weak : m_instances)
    {
        if (const auto instance = weak.lock())
        {
            alive.push_back(instance);
        }
    }
    return alive;
}

inline std::shared_ptr<FakeFileBoxInstance> FakeFileBoxLink::Find(
    const klhelper::ParticipantIdentifier& owner) const
{
    for (const auto& instance : Instances())
    {
        if (instance->Owner() == owner)
        {
            return instance;
        }
    }
    return nullptr;
}

inline void FakeFileBoxLink::FinishTransfers()
{
    for (const auto& instance : Instances())
    {
        instance->FinishTransfers();
    }
}

}  // namespace kltest
