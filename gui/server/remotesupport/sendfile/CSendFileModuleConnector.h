#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow/TrayNotification.h"
#include "core/logging/Logging.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/sendfile/CSendFileModule_Base.h"
#include "gui/server/remotesupport/sendfile/ISendFileModuleUIReceiver.h"
#include "settings/records/IMessageBox.h"

namespace klgui
{

// The interface's side of one module type of a remote-support session: it
// listens to the session's module states and forwards those of its own
// module type. The module itself is fetched by the connector class.
template <typename Connector, klremotesupport::RSModuleType ModuleType, typename Module>
class CRSModuleConnectorBase : public klremotesupport::IModuleStateListener
{
public:
    // The state before and after the connector registered as a listener.
    static constexpr int kStateCreated = 0;
    static constexpr int kStateRegistered = 2;

    CRSModuleConnectorBase(int sessionID, bool registerListener)
        : m_sessionID(sessionID), m_registerListener(registerListener)
    {
    }

    void OnModuleStateChanged(klremotesupport::RSModuleType type, int state) override
    {
        if (type == ModuleType)
        {
            OnConnectedModuleStateChanged(state);
        }
    }
    virtual void OnConnectedModuleStateChanged(int /*state*/) {}

    int GetSessionID() const { return m_sessionID; }
    int GetState() const { return m_state; }

protected:
    // The module of this connector's type from the session's manager; empty
    // (and logged) when there is no manager or no such module.
    std::shared_ptr<Module> GetModuleObject() const
    {
        const auto manager =
            klremotesupport::RSModuleManager_Server::GetOrCreateForSession(m_sessionID);
        if (!manager)
        {
            klhelper::Log(
                L"CRSModuleConnectorBase::GetModuleObject: call to getInstance() "
                L"returned NULL",
                klhelper::LogLevelError);
            return nullptr;
        }
        auto module = std::dynamic_pointer_cast<Module>(manager->GetModule(ModuleType));
        if (!module)
        {
            klhelper::Log(klhelper::LogFormat(L"CRSModuleConnectorBase::GetModuleObject: Module "
                                              L"is not available (Module-Type = %1%)") %
                              static_cast<int>(ModuleType),
                          klhelper::LogLevelInfo);
        }
        return module;
    }

    const int m_sessionID;
    const bool m_registerListener;
    std::atomic<int> m_state{kStateCreated};
};

// What the connector uses of the interface; an empty member takes the
// process's own (see CreateSendFileModuleConnector).
struct SendFileConnectorEnvironment
{
    // The localised text of a string ID.
    std::function<std::wstring(const wchar_t*)> translate;
    // A new message box; null when the interface cannot show one.
    std::function<std::shared_ptr<klshared::IMessageBox>()> createBox;
    std::function<void(std::function<void()>)> postToMainThread;
    std::function<bool()> isMainThread;
    std::function<void(const std::shared_ptr<TrayNotificationData>&)> showNotification;
    // Shows a folder, or the folder of a file, in the file manager.
    std::function<void(const std::wstring& path)> showInFileManager;
};

// The interface's side of a session's send-file module: once the module is
// initialised the connector becomes its receiver, shows the transfer's
// progress and result in one notification updated in place, asks whether
// to take offered files and what to do with existing ones, shows the
// module's errors and lets the user abort a running transfer by closing
// the notification.
//
// Threads: UpdateStatus and the two questions run on the module's thread
// (the questions modally, blocking it); the error box and the abort
// question run on the main thread. The notification record and the list of
// boxes are guarded by one mutex, never held while a box is shown. The
// module and the manager hold the connector weakly; destroying it closes
// every box it showed.
class CSendFileModuleConnector
    : public CRSModuleConnectorBase<CSendFileModuleConnector,
                                    klremotesupport::RSModuleType::SendFile,
                                    klremotesupport::CSendFileModule_Base>,
      public klremotesupport::ISendFileModuleUIReceiver,
      public std::enable_shared_from_this<CSendFileModuleConnector>
{
public:
    static constexpr std::uint32_t kSucceededTimeoutMilliseconds = 60000;
    static constexpr std::uint32_t kFailedTimeoutMilliseconds = 20000;
    // The abort question answers "continue" when left alone this long.
    static constexpr int kAbortQuestionSeconds = 20;

    CSendFileModuleConnector(int sessionID, SendFileConnectorEnvironment environment);
    ~CSendFileModuleConnector() override;
    CSendFileModuleConnector(const CSendFileModuleConnector&) = delete;
    CSendFileModuleConnector& operator=(const CSendFileModuleConnector&) = delete;

    // State 2 (initialised): fetches the module and becomes its receiver.
    void OnConnectedModuleStateChanged(int state) override;

    void UpdateStatus(const klremotesupport::SendFileStatus& status) override;
    void DisplayError(const std::wstring& text) override;
    std::pair<ConflictResolutionChoice, bool> AskFileAlreadyExists(const std::wstring& fileName,
                                                                   int conflictCount) override;
    std::pair<ReceiveFilesChoice, bool> AskReceiveOfferedFiles(
        const std::wstring& firstFileName, int fileCount, const std::wstring& senderName) override;
    void CloseAllDialogs() override;

    virtual void RegisterModuleStateListener() = 0;
    virtual void FetchModule() = 0;

    // The one notification record of the transfer.
    std::shared_ptr<TrayNotificationData> GetNotification() const { return m_notification; }
    std::shared_ptr<klremotesupport::CSendFileModule_Base> GetModule() const;

protected:
    void SetModule(std::shared_ptr<klremotesupport::CSendFileModule_Base> module);
    void SetReceiverInModule();

private:
    // The notification was closed while the transfer could be aborted.
    static void AbortSendFileCallback(const std::weak_ptr<CSendFileModuleConnector>& weak);
    // The index of the pressed button of the abort question.
    int AskAbortQuestion();
    // A new box with the product title, kept in the list of open boxes;
    // null (logged) when no box can be shown.
    std::shared_ptr<klshared::IMessageBox> NewBox();
    std::wstring Translate(const wchar_t* stringId) const;

    const SendFileConnectorEnvironment m_environment;
    mutable std::mutex m_mutex;
    std::shared_ptr<klremotesupport::CSendFileModule_Base> m_module;
    std::vector<std::shared_ptr<klshared::IMessageBox>> m_openBoxes;
    const std::shared_ptr<TrayNotificationData> m_notification;
};

// The connector of an incoming session, the one that is created.
class CSendFileModuleConnector_Server : public CSendFileModuleConnector
{
public:
    using CSendFileModuleConnector::CSendFileModuleConnector;

    // Listens to the session's module manager (logged when it has none);
    // the state is 2 afterwards either way.
    void RegisterModuleStateListener() override;
    void FetchModule() override;
};

// The connector of a send-file session, registered as a listener of the
// session's module states. Empty members of the environment take the
// process's own: the string table, the incoming side's message boxes, the
// main-thread dispatcher, the main window's notifications and the
// desktop's file manager. A `createBox` that answers no box makes the
// questions answer as a closed box does (logged).
std::shared_ptr<CSendFileModuleConnector> CreateSendFileModuleConnector(
    int sessionID, SendFileConnectorEnvironment environment = {});

}  // namespace klgui
