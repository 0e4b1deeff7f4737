// The picture service's processing results as they reach the interface:
// each command record of the input is a message of the service, relayed by
// the network side (type 80) to the uploader's class-30 receiver. Bit 0 of
// the first byte gives every record class 30, so that most reach the
// uploader. No upload is waiting, so no message may end a job, reach the
// master or be acknowledged as handled: every acknowledgement goes back
// unhandled (result 6) and without reply bytes.
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "gui/contacts/pictures/upload/AccountPictureUpload.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/gui/FakeSecureNetworkSide.h"

namespace
{

class PictureResultProxyListener : public klclientbase::WorkingProxy::Listener
{
public:
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

struct PictureResultReceiver
{
    PictureResultReceiver()
    {
        klgui::AccountPictureUpload::Environment environment;
        environment.secureNetwork = side->Network();
        environment.workingProxy = std::make_shared<klclientbase::WorkingProxy>(
            std::make_shared<PictureResultProxyListener>());
        environment.timers = timers;
        upload = klgui::AccountPictureUpload::Create(environment);
    }

    std::shared_ptr<kltest::FakeSecureNetworkSide> side = kltest::FakeSecureNetworkSide::Create();
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<klgui::AccountPictureUpload> upload;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    static PictureResultReceiver receiver;
    if (size == 0)
    {
        return 0;
    }
    const bool pictureClass = (data[0] & 1) != 0;
    const std::size_t repliesBefore = receiver.side->Replies().size();
    std::size_t delivered = 0;
    klfuzz::ForEachCommandRecord(
        data + 1, size - 1, 8,
        [&](klhelper::BCommand command)
        {
            if (pictureClass)
            {
                klhelper::AddParamUInt8(command, klhelper::BCommand::kParamCommandClass, 30);
            }
            if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == 30)
            {
                ++delivered;
            }
            receiver.side->Deliver(command);
        });
    const auto replies = receiver.side->Replies();
    // Each message of the class reached the uploader and had its answer.
    klfuzz::Require(replies.size() - repliesBefore == delivered);
    for (std::size_t index = repliesBefore; index < replies.size(); ++index)
    {
        klfuzz::Require(replies[index].result == 6 && replies[index].bytes.Empty());
    }
    klfuzz::Require(receiver.timers->Pending() == 0);
    return 0;
}
