#include "ipc/desktop/input/PartnerInputGate.h"

#include <gtest/gtest.h>

#include "participants/AccessControlCommandHelpers.h"

namespace klshared
{
namespace
{

using klclientbase::RCAccessControl;

klhelper::BCommand PartnerRecordCommand(const RCAccessControl& record)
{
    klhelper::BCommand command(klclientbase::KLCommandAccessControlHelper::kCommandType,
                               klhelper::ParticipantIdentifier(7, 1));
    klclientbase::KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(record, command);
    return command;
}

TEST(PartnerInputGateTest, ThePartnersRecordNarrowsButNeverWidensWhatThisSideAllows)
{
    RCAccessControl viewOnly(RCAccessControl::kCustomProfile);
    viewOnly.SetRemoteControl(klclientbase::AccessDenied);
    const struct
    {
        RCAccessControl local;
        RCAccessControl partner;
        bool allows;
    } cases[] = {
        {RCAccessControl(0), RCAccessControl(0), true},  {RCAccessControl(0), viewOnly, false},
        {RCAccessControl(0), RCAccessControl(1), false},  // nobody here confirms
        {RCAccessControl(2), RCAccessControl(0), false}, {viewOnly, RCAccessControl(0), false},
    };
    for (const auto& c : cases)
    {
        PartnerInputGate gate(c.local);
        EXPECT_EQ(gate.AllowsInput(), c.local.GetRemoteControl() == 0);
        EXPECT_TRUE(gate.TakePartnerRecord(PartnerRecordCommand(c.partner)));
        EXPECT_EQ(gate.AllowsInput(), c.allows) << c.partner.ToString();
    }
    // A later record of the partner may give back what this side allows.
    PartnerInputGate gate{RCAccessControl(0)};
    gate.TakePartnerRecord(PartnerRecordCommand(viewOnly));
    gate.TakePartnerRecord(PartnerRecordCommand(RCAccessControl(0)));
    EXPECT_TRUE(gate.AllowsInput());
}

TEST(PartnerInputGateTest, OnlyAccessRecordsAreTakenAndTheOfferCarriesThisSidesRecord)
{
    RCAccessControl local(RCAccessControl::kCustomProfile);
    local.SetRemoteControl(klclientbase::AccessDenied).SetFileTransfer(1);
    PartnerInputGate gate(local);
    EXPECT_FALSE(gate.TakePartnerRecord(klhelper::BCommand(8)));
    // A record command without a profile changes nothing.
    EXPECT_TRUE(gate.TakePartnerRecord(
        klhelper::BCommand(klclientbase::KLCommandAccessControlHelper::kCommandType)));
    EXPECT_EQ(gate.GetSessionRecord(), local);

    const klhelper::BCommand offer = gate.OfferCommand(klhelper::ParticipantIdentifier(7, 1));
    RCAccessControl read(0);
    EXPECT_EQ(
        klclientbase::KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(read, offer),
        RCAccessControl::kCustomProfile);
    EXPECT_EQ(read.GetRemoteControl(), klclientbase::AccessDenied);
    EXPECT_EQ(read.GetFileTransfer(), 1);
}

}  // namespace
}  // namespace klshared
