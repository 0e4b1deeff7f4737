#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace kldatatransceiver
{

class DataTransceiverManager;
class IDataTransceiverInstanceFileBox;

// The file box: the data-transceiver feature that carries the participants'
// offered files inside a session. It owns at most one instance, chooses the
// data-transceiver id (the presenter or organizer side makes it, the other
// side adopts it from the partner's Init command) and hands the file box's
// Infos and Chunks commands to the instance, dropping them while there is
// none.
//
// Threads: the interface thread creates the instance, the session's command
// thread adopts ids and delivers commands; one mutex serialises them. The
// manager is called under it (its registry has its own lock).
class DataTransceiverFileBox
{
public:
    // The data-transceiver kind of the file box in the manager's registry
    // and in the Init command.
    static constexpr std::uint32_t kInstanceClass = 1;
    // The only instance kind CreateInstance makes.
    static constexpr std::uint32_t kInstanceKind = 2;
    // 25 MiB: the largest file the interface offers.
    static constexpr std::uint64_t kMaxFileSize = 26214400;

    // What an instance is made from, in the order the stream instance takes.
    struct InstanceParameters
    {
        std::uint32_t dataTransceiverId = 0;
        std::shared_ptr<klshared::CPseudoSocket> socket;
        std::function<void()> completion;
        std::uint32_t kind = kInstanceClass;
        std::uint32_t secondKind = 2;
        std::weak_ptr<klshared::CConnectParam> connectParam;
        std::uint64_t maxFileSize = 0;
    };
    using InstanceFactory =
        std::function<std::shared_ptr<IDataTransceiverInstanceFileBox>(const InstanceParameters&)>;

    explicit DataTransceiverFileBox(const std::weak_ptr<DataTransceiverManager>& manager);
    virtual ~DataTransceiverFileBox();
    DataTransceiverFileBox(const DataTransceiverFileBox&) = delete;
    DataTransceiverFileBox& operator=(const DataTransceiverFileBox&) = delete;

    // The maker of the instances; by default (and after an empty factory)
    // the instance over session streams, FileBoxStreamInstance. Tests
    // install their own.
    static void SetInstanceFactory(const InstanceFactory& factory);

    // The kind is not used.
    std::shared_ptr<IDataTransceiverInstanceFileBox> GetInstance(std::uint32_t kind) const;
    // Kind 2 only; replaces an earlier instance.
    bool CreateInstance(std::uint32_t kind, const std::shared_ptr<klshared::CPseudoSocket>& socket,
                        const std::shared_ptr<klshared::CConnectParam>& connectParam,
                        std::uint64_t maxFileSize, const std::function<void()>& completion);
    // The partner's Init command of kind 1.
    void SetDataTransceiverId(std::uint32_t id);
    std::uint32_t GetDataTransceiverId() const;
    void ProcessInfos(const std::shared_ptr<klhelper::BCommand>& command);
    void ProcessChunks(const std::shared_ptr<klhelper::BCommand>& command);

    // Whether this side makes the session's id.
    static bool CanInitiate(const std::shared_ptr<klshared::CConnectParam>& connectParam);

private:
    const std::weak_ptr<DataTransceiverManager> m_manager;
    mutable std::mutex m_mutex;
    std::shared_ptr<IDataTransceiverInstanceFileBox> m_instance;
    std::uint32_t m_dataTransceiverId = 0;
};

}  // namespace kldatatransceiver
