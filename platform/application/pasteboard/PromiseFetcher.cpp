#include "platform/application/pasteboard/PromiseFetcher.h"

#include <string>
#include <vector>

#include "platform/machine/DesktopLog.h"

namespace klplatform
{

PromiseFetcher::~PromiseFetcher()
{
    std::vector<std::shared_ptr<Job>> jobs;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool ended = m_changed.wait_for(lock, kJoinNotice,
                                              [this]
                                              {
                                                  for (const auto& [key, job] : m_jobs)
                                                  {
                                                      if (!job->done)
                                                      {
                                                          return false;
                                                      }
                                                  }
                                                  return true;
                                              });
        if (!ended)
        {
            WriteDesktopLog(DesktopLogLevel::Warning,
                            "PromiseFetcher: a paste's promise has not answered for " +
                                std::to_string(kJoinNotice.count()) + " s; waiting for it to end");
        }
        for (auto& [key, job] : m_jobs)
        {
            jobs.push_back(job);
        }
    }
    for (const auto& job : jobs)
    {
        if (job->thread.joinable())
        {
            job->thread.join();
        }
    }
}

std::optional<PasteboardBytes> PromiseFetcher::Fetch(const std::string& key, const Ask& ask,
                                                     std::chrono::milliseconds limit,
                                                     bool& timedOut)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::shared_ptr<Job>& slot = m_jobs[key];
    if (slot && slot->done && !slot->data)
    {
        // The last ask gave nothing: its thread has ended, and the promise
        // is asked again.
        slot->thread.join();
        slot.reset();
    }
    if (!slot)
    {
        slot = std::make_shared<Job>();
        const std::shared_ptr<Job> job = slot;
        job->thread = std::thread(
            [this, job, ask]
            {
                std::optional<PasteboardBytes> data;
                try
                {
                    data = ask();
                }
                catch (...)
                {
                    // A promise that throws gave nothing; the thread must
                    // not end the process.
                }
                std::lock_guard<std::mutex> done(m_mutex);
                job->data = std::move(data);
                job->done = true;
                m_changed.notify_all();
            });
    }
    const std::shared_ptr<Job> job = slot;
    timedOut = !m_changed.wait_for(lock, limit, [&job] { return job->done; });
    return job->done ? job->data : std::nullopt;
}

void PromiseFetcher::DropFinished()
{
    std::vector<std::shared_ptr<Job>> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto found = m_jobs.begin(); found != m_jobs.end();)
        {
            if (found->second->done)
            {
                finished.push_back(found->second);
                found = m_jobs.erase(found);
            }
            else
            {
                ++found;
            }
        }
    }
    // Their threads have returned, or are about to after setting `done`.
    for (const auto& job : finished)
    {
        job->thread.join();
    }
}

}  // namespace klplatform
