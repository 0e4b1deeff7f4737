// The contact list's download as the receiver applies it to the contact
// tree: the input's list data go through UpdateBuddylist into a fresh tree,
// for an account with the legacy cipher or with group keys. Whatever the
// data, the list is applied between exactly one BC_BLOCK_REFRESH true and
// one false, and every entry the tree holds sits in the group its record
// named.
//
// Input: an options byte (bit 0: group keys; bit 1: select the last entry),
// then the list data (parameter 15).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "crypto/account/BuddyDataEncryption.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/support/gui/BuddyListDataWriter.h"

namespace fuzzbuddylistdownload
{

constexpr const wchar_t* kPassword = L"fuzz-list-password";

// One signed-in key chain for the run: making one costs an RSA key and the
// password's key derivation. The group keys that inputs import or make stay
// in it from one input to the next; no check depends on them.
std::shared_ptr<klencrypt::BuddyDataEncryption> SignedInEncryption()
{
    static const std::shared_ptr<klencrypt::BuddyDataEncryption> encryption = []
    {
        const auto keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kPassword, 0);
        auto made = std::make_shared<klencrypt::BuddyDataEncryption>(kPassword);
        made->SetEncryptedAccountKey(keys.keyWrappedByPassword);
        return made;
    }();
    return encryption;
}

}  // namespace fuzzbuddylistdownload

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using klgui::CBuddyClientReceive;
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();
    const bool groupKeys = (options & 1) != 0;
    const std::string list = input.TakeRestAsText();

    const auto root = klgui::CBListRoot::Create(nullptr);
    klbuddytypes::tAccountProperties account;
    account.accountID = 4711;
    account.encryptionMode = groupKeys ? 1 : 0;
    root->SetAccountProperties(account);
    if (groupKeys)
    {
        root->SetEncryption(fuzzbuddylistdownload::SignedInEncryption());
    }
    klgui::CBListRoot::SetInstance(root);

    std::vector<bool> blocks;
    auto connection = CBuddyClientReceive::ConnectBuddyCommandReceived(
        [&blocks](CBuddyClientReceive::eCmd event, const klgui::BuddyEventPayload& payload)
        {
            if (event == CBuddyClientReceive::BC_BLOCK_REFRESH)
            {
                blocks.push_back(payload.As<bool>());
            }
        });
    CBuddyClientReceive::UpdateBuddylist(kltest::ListDataCommand(8, list), true,
                                         (options & 2) != 0);
    connection.disconnect();
    klgui::CBListRoot::SetInstance(nullptr);

    klfuzz::Require(blocks == std::vector<bool>{true, false});
    for (std::uint32_t g = 0; g < root->GetChildCount(); ++g)
    {
        const auto group = root->GetChild(g);
        for (std::uint32_t e = 0; e < group->GetChildCount(); ++e)
        {
            klfuzz::Require(root->GetGroupIDByBuddyID(group->GetChild(e)->GetID()) ==
                            group->GetID());
        }
    }
    return 0;
}
