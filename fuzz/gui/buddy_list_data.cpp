// The contact list's download form as the contact-list server sends it in
// parameter 15 and its continuation 94 of a list command, read by the
// list-data reader. Whatever the data, the reading ends at their end or with
// the reader's own exception; a machine is never handed over in state 0 and
// carries the complete-list flag it was read with.
//
// Input: an options byte (bit 0: a complete list; bits 1 to 7: where the
// data are split between the two parameters, in 127ths of their length),
// then the data.
#include <cstdint>
#include <string>

#include "core/errors/CException.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/receive/BuddyListDataReader.h"
#include "tests/support/gui/BuddyListDataWriter.h"

namespace fuzzbuddylistdata
{

class CheckingVisitor : public klgui::BuddyListDataVisitor
{
public:
    explicit CheckingVisitor(bool completeList) : m_completeList(completeList) {}

    void OnGroup(const klbuddytypes::GroupRecord& group) override
    {
        klfuzz::Require(group.groupKey.Empty() || group.groupKey.Data() != nullptr);
    }
    void OnEntry(const klbuddytypes::EntryRecord& entry) override
    {
        klfuzz::Require(entry.password.Empty() || entry.password.Data() != nullptr);
        klfuzz::Require(entry.note.Empty() || entry.note.Data() != nullptr);
    }
    void OnMachine(const klbuddytypes::MachineRecord& machine) override
    {
        klfuzz::Require(machine.state != 0);
        klfuzz::Require(machine.completeList == m_completeList);
    }

private:
    bool m_completeList;
};

}  // namespace fuzzbuddylistdata

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();
    const bool completeList = (options & 1) != 0;
    const std::string list = input.TakeRestAsText();
    const std::size_t split = list.size() * (options >> 1) / 127;

    const klhelper::BCommand command = kltest::ListDataCommand(8, list, split);
    const klhelper::ByteArrayTuple listData = klgui::BuddyListDataReader::ListData(command);
    klfuzz::Require(listData.Length() == list.size());
    fuzzbuddylistdata::CheckingVisitor visitor(completeList);
    try
    {
        klgui::BuddyListDataReader::Read(listData, completeList, visitor);
    }
    catch (const klhelper::CException&)
    {
        // Malformed data end the reading; what came before was handed over.
    }
    return 0;
}
