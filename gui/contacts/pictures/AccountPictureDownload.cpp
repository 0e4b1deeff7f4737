/*
 * Downloads account pictures and decides for each whether to go out directly, wait for the working
 * proxy or fail. The public class is a thin handle: its calls post to a strand, where a shared
 * internal state keeps the queue and starts the requests. A first attempt that gets no answer is
 * queued; the proxy's answer, the timeout or any direct answer from a host then releases the whole
 * queue. From then on a download is one plain request whose result is final. Destroying the handle
 * posts a stop that fails what is queued and cancels what runs.
 */
#include "gui/contacts/pictures/AccountPictureDownload.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "transport/http/HttpClient.h"
#include "transport/http/HttpParameters.h"
#include "transport/http/HttpRequest.h"
#include "transport/http/HttpRequestStatus.h"
#include "transport/http/HttpResponseBuffer.h"

namespace klgui
{
// Named, not anonymous: the layer is compiled in unity batches.
namespace picturedownload
{
using klasiolib::HttpRequestStatus;

// A request's outcome and its status, for the callers that tell a failed
// transfer from an error answer.
using RequestCompletion =
    std::function<void(bool success, const klhelper::ByteArrayTuple& data,
                       const std::string& contentType, HttpRequestStatus status)>;

// One GET of the address; the completion runs on the client's strand when
// the request is final. Success is a finished transfer with a 2xx answer.
void PictureRequestStart(const klasiolib::HttpClient& client, const std::string& address,
                         RequestCompletion completion)
{
    // The finished handler captures the buffer too, so the received bytes stay available until the
    // completion has been given them.
    const auto buffer = klasiolib::HttpResponseBuffer::Create();
    auto request = std::make_shared<klasiolib::HttpRequest>(client.CreateRequest());
    klasiolib::HttpRequestCallbacks callbacks;
    callbacks.receive = buffer->ResponseReceiveCallback();
    // The handler holds the request: it runs until it is final.
    callbacks.finished = [request, buffer, completion = std::move(completion)](
                             std::uint64_t, std::uint64_t, bool, bool&, const std::wstring&)
    {
        const HttpRequestStatus status = request->GetStatus();
        const std::int32_t code = request->GetResponseCode();
        // Both tests are needed: a 404 is a finished transfer but no picture. It is reported as a
        // failure with the status Finished, which lets OnFirstAttemptFinished tell it from a
        // broken connection.
        if (status == HttpRequestStatus::Finished && code >= 200 && code <= 299)
        {
            const std::vector<std::string> types = request->GetResponseHeader("Content-Type");
            completion(true, buffer->GetData(), types.empty() ? std::string() : types.front(),
                       status);
            return;
        }
        // The body of an error answer is dropped; the caller gets empty data.
        completion(false, klhelper::ByteArrayTuple(), std::string(), status);
    };
    request->Get(address, callbacks);
}

void Fail(const PictureDownloadCompletion& completion)
{
    completion(false, klhelper::ByteArrayTuple(), std::string());
}

}  // namespace picturedownload

// Tasks and request handlers that need the state hold it by shared pointer, so it outlives the
// handle until they are done. The timer and the proxy listener hold it only weakly and so cannot
// keep a dropped downloader alive.
class AccountPictureDownload::InternalState : public std::enable_shared_from_this<InternalState>
{
public:
    explicit InternalState(const Environment& environment)
        : m_strand(std::make_shared<klhelper::IOStrand>()),
          m_client(klasiolib::HttpClient::Create(m_strand,
                                                 ClientParameters(environment.caCertificateFile))),
          m_timers(environment.timers ? environment.timers : GuiTimerSource::IOService()),
          m_proxySource(environment.proxySource)
    {
    }

    // On the constructing thread, before any other use: the wait starts
    // with the downloader, not with its first download.
    void Init()
    {
        // This is why Init is not part of the constructor: the weak pointer is empty until a
        // shared pointer owns the object.
        const std::weak_ptr<InternalState> weak = weak_from_this();
        {
            std::lock_guard<std::mutex> lock(m_timerMutex);
            if (m_timers)
            {
                m_proxyTimer =
                    m_timers->Start(std::chrono::seconds(kProxyWaitSeconds),
                                    [weak] { PostTo(weak, &InternalState::ProxyTimeoutCallback); });
            }
        }
        // The member must be set before the request below, since the answer may reach the strand
        // at once and OnProxyResult does nothing without it.
        m_proxy = m_proxySource ? m_proxySource() : WorkingProxyGUI::GetListener();
        if (m_proxy)
        {
            m_proxy->RequestWorkingProxy([weak] { PostTo(weak, &InternalState::OnProxyResult); });
        }
    }

    void DownloadPicture(const std::string& address, PictureDownloadCompletion completion)
    {
        m_strand->Post(
            [self = shared_from_this(), address, completion = std::move(completion)]
            {
                klhelper::LogThreadName(L"AccountPictureDownload");
                // The state is judged when the task runs, not when the caller asked, so a download
                // posted in Direct may still be queued or failed here.
                switch (self->m_state.load())
                {
                    case State::Direct:
                        self->StartFirstAttempt(address, completion);
                        break;
                    case State::WaitingForProxy:
                        self->m_queue.push_back({address, completion});
                        break;
                    case State::ProxyKnown:
                        self->StartPlain(address, completion);
                        break;
                    case State::Stopped:
                        picturedownload::Fail(completion);
                        break;
                }
            });
    }

    void Stop()
    {
        m_strand->Post(
            [self = shared_from_this()]
            {
                // Set before the cancellation: a request that ends afterwards finds Stopped, so it
                // is neither queued nor tried again, and ProcessQueue starts nothing more.
                self->m_state = State::Stopped;
                self->CancelProxyWait();
                std::vector<Queued> queue;
                queue.swap(self->m_queue);
                for (const Queued& entry : queue)
                {
                    picturedownload::Fail(entry.completion);
                }
                self->m_client.CancelAllRequests();
                // The handle's subscription would outlive nothing useful.
                self->m_proxy.reset();
            });
    }

    State GetState() const { return m_state.load(); }

private:
    struct Queued
    {
        std::string address;
        PictureDownloadCompletion completion;
    };

    // Runs the member on the strand while the state lives.
    static void PostTo(const std::weak_ptr<InternalState>& weak, void (InternalState::*member)())
    {
        // Callers are on foreign threads, so this first lock only reaches the strand. The posted
        // task holds the state weakly again and checks it a second time, because the state may be
        // gone by the time the task runs.
        if (const auto self = weak.lock())
        {
            self->m_strand->Post(
                [weak, member]
                {
                    if (const auto alive = weak.lock())
                    {
                        ((*alive).*member)();
                    }
                });
        }
    }

    // The handler keeps the address as well as the completion, because a failed first attempt may
    // have to be sent again.
    void StartFirstAttempt(const std::string& address, const PictureDownloadCompletion& completion)
    {
        picturedownload::PictureRequestStart(
            m_client, address,
            [self = shared_from_this(), address, completion](
                bool success, const klhelper::ByteArrayTuple& data, const std::string& contentType,
                klasiolib::HttpRequestStatus status) {
                self->OnFirstAttemptFinished(address, completion, success, data, contentType,
                                             status);
            });
    }

    // Ends a first attempt in one of three ways. A cancelled one fails, and an answered one
    // completes, be it with 200 or 404. One that got no answer, such as a refused connection, is
    // queued or sent again depending on the state by now.
    void OnFirstAttemptFinished(const std::string& address,
                                const PictureDownloadCompletion& completion, bool success,
                                const klhelper::ByteArrayTuple& data,
                                const std::string& contentType, klasiolib::HttpRequestStatus status)
    {
        if (status == klasiolib::HttpRequestStatus::Cancelled)
        {
            picturedownload::Fail(completion);
            return;
        }
        if (status == klasiolib::HttpRequestStatus::Finished)
        {
            // The host answered without a proxy: an error answer is the
            // host's final word, not a reason to retry.
            completion(success, data, contentType);
            // Any answer proves that the direct way works, so the waiting downloads start now
            // without a proxy. The state becomes ProxyKnown although no proxy was set.
            ProcessQueue();
            return;
        }
        // The state may have moved on while the request ran. If A and B both start in Direct and A
        // fails first, A switches to WaitingForProxy and B merely joins the queue. If the proxy
        // answered in between, B is sent again at once through it.
        switch (m_state.load())
        {
            case State::Direct:
                m_state = State::WaitingForProxy;
                m_queue.push_back({address, completion});
                break;
            case State::WaitingForProxy:
                m_queue.push_back({address, completion});
                break;
            case State::ProxyKnown:
                StartPlain(address, completion);
                break;
            case State::Stopped:
                picturedownload::Fail(completion);
                break;
        }
    }

    // Hands whatever comes back to the completion and never queues, so a download makes at most
    // two requests: its first attempt and this one.
    void StartPlain(const std::string& address, const PictureDownloadCompletion& completion)
    {
        picturedownload::PictureRequestStart(
            m_client, address,
            [completion](bool success, const klhelper::ByteArrayTuple& data,
                         const std::string& contentType, klasiolib::HttpRequestStatus)
            { completion(success, data, contentType); });
    }

    void ProxyTimeoutCallback()
    {
        // The timer may have fired just before the proxy's answer cancelled
        // it; the cancellation wins.
        if (m_waitEnded)
        {
            return;
        }
        m_waitEnded = true;
        // The warning is for downloads that really waited; a timeout with an empty queue passes
        // silently.
        if (!m_queue.empty())
        {
            klhelper::Log(
                L"AccountPictureDownload::InternalState::ProxyTimeoutCallback: time out on "
                L"wait for proxy setting",
                klhelper::LogLevelWarning);
        }
        // This also runs from Direct with nothing queued: after the timeout there are no first
        // attempts any more, and a failed download is final.
        ProcessQueue();
    }

    void OnProxyResult()
    {
        // Stop drops the proxy handle, so an answer that was posted before it ends here.
        if (!m_proxy)
        {
            return;
        }
        // Set before the queue is released, so that the waiting downloads go through the proxy. An
        // answer after the timeout also gets here and serves the downloads that start later.
        m_client.SetProxy(m_proxy->GetProxyOptions());
        CancelProxyWait();
        ProcessQueue();
    }

    void ProcessQueue()
    {
        // Without this check a late answer or timer would turn Stopped back into ProxyKnown, and
        // downloads would start again.
        if (m_state.load() == State::Stopped)
        {
            return;
        }
        m_state = State::ProxyKnown;
        std::vector<Queued> queue;
        // The entries are moved to a local list first, so the loop cannot be disturbed by a change
        // to the member; they start in the order they were queued.
        queue.swap(m_queue);
        for (const Queued& entry : queue)
        {
            StartPlain(entry.address, entry.completion);
        }
    }

    // May be called repeatedly: the proxy's answer and Stop both come here, and the second finds
    // no timer. The flag covers a timeout already posted to the strand, which cancelling the timer
    // cannot take back.
    void CancelProxyWait()
    {
        m_waitEnded = true;
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (m_proxyTimer)
        {
            m_proxyTimer->Cancel();
            m_proxyTimer.reset();
        }
    }

    // Declared before the client because members are initialised in this order and the client is
    // created on the strand.
    const std::shared_ptr<klhelper::IOStrand> m_strand;
    const klasiolib::HttpClient m_client;
    const std::shared_ptr<GuiTimerSource> m_timers;
    const ProxySource m_proxySource;
    // Written by Init before any strand work, then only on the strand.
    std::shared_ptr<klclientbase::WorkingProxy> m_proxy;
    // Set on the strand; read by GetState from any thread.
    std::atomic<State> m_state{State::Direct};
    // On the strand.
    std::vector<Queued> m_queue;
    // Strand only. True once the answer, the timeout or Stop has ended the wait; it is not set
    // back.
    bool m_waitEnded = false;
    // Init starts the timer on the constructing thread; the strand cancels it.
    std::mutex m_timerMutex;
    std::unique_ptr<GuiTimer> m_proxyTimer;
};

AccountPictureDownload::AccountPictureDownload() : AccountPictureDownload(Environment()) {}

AccountPictureDownload::AccountPictureDownload(Environment environment)
    : m_state(std::make_shared<InternalState>(environment))
{
    m_state->Init();
}

AccountPictureDownload::~AccountPictureDownload()
{
    // Only posts; the posted task owns the state, so it stays valid after the handle is gone.
    m_state->Stop();
}

void AccountPictureDownload::DownloadPicture(const std::string& address,
                                             PictureDownloadCompletion completion)
{
    // Nobody would receive the picture, so no request is made.
    if (!completion)
    {
        return;
    }
    if (!m_state || address.empty())
    {
        // This failure is reported on the caller's thread before the call returns, so the caller
        // must not hold a lock that its completion takes.
        picturedownload::Fail(completion);
        return;
    }
    m_state->DownloadPicture(address, std::move(completion));
}

AccountPictureDownload::State AccountPictureDownload::GetState() const
{
    return m_state->GetState();
}

klasiolib::HttpClientParameters AccountPictureDownload::ClientParameters(
    const std::string& caCertificateFile)
{
    // The service preset: the client never repeats a request itself, and
    // redirects are not followed (a picture comes only from the host whose
    // address the cache checked).
    klasiolib::HttpClientParameters parameters = klasiolib::ServiceClientParameters();
    parameters.caCertificateFile = caCertificateFile;
    return parameters;
}

}  // namespace klgui
