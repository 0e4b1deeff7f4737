#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klasiolib
{
struct HttpClientParameters;
}
namespace klclientbase
{
class WorkingProxy;
}

namespace klgui
{

class GuiTimerSource;

// Fetches account pictures with one GET each, through an HTTP client of its
// own. While the working proxy is unknown a download is tried at once
// without one; when such a first attempt fails, it and every later download
// wait until the working-proxy listener answers or 30 seconds after
// construction have passed, and then start with that proxy (or still
// without). From then on downloads start at once.
//
// Threads: DownloadPicture from any thread (it only posts). All state, the
// queue and the requests live on one strand of the process-wide I/O
// service; completions run there, exactly once per download, and must take
// their own locks. Destroying the handle stops the downloader: queued
// downloads fail in queue order and running requests are cancelled (their
// completions report failure), all on the strand after the destructor
// returned. A completion may destroy the handle.
class AccountPictureDownload : public PictureDownloader
{
public:
    enum class State : int
    {
        Direct = 0,           // new downloads start at once, a failure waits for the proxy
        WaitingForProxy = 1,  // downloads are queued
        ProxyKnown = 2,       // downloads start at once, no retry; final until stopped
        Stopped = 3,          // downloads fail at once
    };

    using ProxySource = std::function<std::shared_ptr<klclientbase::WorkingProxy>()>;

    // What the program takes by default; tests replace them.
    struct Environment
    {
        // The working-proxy handle; empty: the interface's listener. A source
        // that gives none leaves only the 30-second wait.
        ProxySource proxySource;
        // Where the proxy wait's timer comes from; empty: the I/O service.
        std::shared_ptr<GuiTimerSource> timers;
        // The authorities a picture host's certificate is checked against (a
        // PEM file); empty: the system's.
        std::string caCertificateFile;
    };

    // How long new downloads wait for the working proxy at most.
    static constexpr int kProxyWaitSeconds = 30;

    AccountPictureDownload();
    explicit AccountPictureDownload(Environment environment);
    ~AccountPictureDownload() override;
    AccountPictureDownload(const AccountPictureDownload&) = delete;
    AccountPictureDownload& operator=(const AccountPictureDownload&) = delete;

    void DownloadPicture(const std::string& address, PictureDownloadCompletion completion) override;

    // The state as the strand last set it; any thread.
    State GetState() const;

    // The client's configuration: the same as the picture upload's.
    static klasiolib::HttpClientParameters ClientParameters(const std::string& caCertificateFile);

    class InternalState;

private:
    std::shared_ptr<InternalState> m_state;
};

}  // namespace klgui
