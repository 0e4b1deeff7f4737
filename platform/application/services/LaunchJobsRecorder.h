#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application/services/LaunchJobs.h"

namespace klplatform
{

// The stand-in for the job launcher: it keeps every request with its
// arguments and answers as configured per kind of request. Unconfigured
// requests answer false (nothing was done). Any thread.
class LaunchJobsRecorder : public LaunchJobs
{
public:
    enum class Request
    {
        WriteLaunchDaemonPropertyLists,
        LaunchPrivilegedHelper,
        RemoveAuthPluginMechanism,
        UnloadServiceDaemon,
        UnloadLaunchAgent,
        LoadLaunchAgent
    };

    struct Record
    {
        explicit Record(Request kind) : request(kind) {}

        Request request;
        // The two flags of WriteLaunchDaemonPropertyLists.
        bool launchPropertyListValue = false;
        bool isHost = false;
        // The arguments of LaunchPrivilegedHelper.
        HelperArgumentFlags helperArguments;
        // The arguments of UnloadLaunchAgent (LoadLaunchAgent: the path).
        std::string propertyListPath;
        bool wait = false;
        bool answer = false;
    };

    bool WriteLaunchDaemonPropertyLists(bool launchPropertyListValue, bool isHost) override;
    bool LaunchPrivilegedHelper(const HelperArgumentFlags& arguments) override;
    bool RemoveAuthPluginMechanism() override;
    bool UnloadServiceDaemon() override;
    bool UnloadLaunchAgent(const std::string& propertyListPath, bool wait) override;
    bool LoadLaunchAgent(const std::string& propertyListPath) override;

    void SetAnswer(Request request, bool succeeds);
    std::vector<Record> GetRecords() const;
    void ClearRecords();

private:
    bool Answer(Record record);

    mutable std::mutex m_mutex;
    std::map<Request, bool> m_answers;
    std::vector<Record> m_records;
};

}  // namespace klplatform
