// Legacy-encrypted contact data as the contact-list server hands it on: the
// first four bytes (little-endian) are the account ID whose key reads it,
// the rest the encrypted bytes. The text read must hold no NUL, and written
// again for that account it must be read back unchanged.
#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/tree/CBListRoot.h"

namespace fuzzcontactdata
{

klgui::CBListRoot& LegacyRoot()
{
    static const std::shared_ptr<klgui::CBListRoot> root = klgui::CBListRoot::Create(nullptr);
    return *root;
}

}  // namespace fuzzcontactdata

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size < 4 || size > 4096)
    {
        return 0;
    }
    const std::uint32_t accountID =
        static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
        static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    const auto encrypted =
        klhelper::ByteArrayTuple::Copy(data + 4, static_cast<std::uint32_t>(size - 4));
    const std::wstring text = klgui::CBListRoot::DecryptStringFromByteArray(encrypted, accountID);
    klfuzz::Require(text.find(L'\0') == std::wstring::npos);
    if (encrypted.Length() % 16 != 0)
    {
        klfuzz::Require(text.empty());
        return 0;
    }

    auto& root = fuzzcontactdata::LegacyRoot();
    klbuddytypes::tAccountProperties account;
    account.accountID = accountID;
    root.SetAccountProperties(account);
    const klhelper::ByteArrayTuple written = root.EncryptString(text, 0);
    klfuzz::Require(root.DecryptString(written, 0) == text);
    return 0;
}
