#include "platform/application/services/LaunchJobsRecorder.h"

#include "platform/process/SharedSlot.h"

namespace klplatform
{
namespace
{
SharedSlot<LaunchJobs>& JobsHolder()
{
    static SharedSlot<LaunchJobs> jobs;
    return jobs;
}

std::shared_ptr<LaunchJobs> NewRecorder()
{
    return std::make_shared<LaunchJobsRecorder>();
}
}  // namespace

std::shared_ptr<LaunchJobs> GetLaunchJobs()
{
    return JobsHolder().GetOrCreate(NewRecorder);
}

void SetLaunchJobs(std::shared_ptr<LaunchJobs> jobs)
{
    JobsHolder().Set(jobs ? std::move(jobs) : NewRecorder());
}

bool LaunchJobsRecorder::WriteLaunchDaemonPropertyLists(bool launchPropertyListValue, bool isHost)
{
    Record record(Request::WriteLaunchDaemonPropertyLists);
    record.launchPropertyListValue = launchPropertyListValue;
    record.isHost = isHost;
    return Answer(record);
}

bool LaunchJobsRecorder::LaunchPrivilegedHelper(const HelperArgumentFlags& arguments)
{
    Record record(Request::LaunchPrivilegedHelper);
    record.helperArguments = arguments;
    return Answer(record);
}

bool LaunchJobsRecorder::RemoveAuthPluginMechanism()
{
    return Answer(Record(Request::RemoveAuthPluginMechanism));
}

bool LaunchJobsRecorder::UnloadServiceDaemon()
{
    return Answer(Record(Request::UnloadServiceDaemon));
}

bool LaunchJobsRecorder::UnloadLaunchAgent(const std::string& propertyListPath, bool wait)
{
    Record record(Request::UnloadLaunchAgent);
    record.propertyListPath = propertyListPath;
    record.wait = wait;
    return Answer(record);
}

bool LaunchJobsRecorder::LoadLaunchAgent(const std::string& propertyListPath)
{
    Record record(Request::LoadLaunchAgent);
    record.propertyListPath = propertyListPath;
    return Answer(record);
}

void LaunchJobsRecorder::SetAnswer(Request request, bool succeeds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[request] = succeeds;
}

std::vector<LaunchJobsRecorder::Record> LaunchJobsRecorder::GetRecords() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

void LaunchJobsRecorder::ClearRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

bool LaunchJobsRecorder::Answer(Record record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto configured = m_answers.find(record.request);
    record.answer = configured != m_answers.end() && configured->second;
    m_records.push_back(record);
    return record.answer;
}

}  // namespace klplatform
