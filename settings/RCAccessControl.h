#pragma once

namespace klclientbase
{

// The remote-control access profile: a profile number (3 custom, 10 denies
// everything), one access value per subject (0 Allowed, 1 After
// confirmation, 2 Denied) and the flag "disable remote input at start". The
// item setters act only in the custom profile.
//
// The smallest form that the settings converters need; the session framework
// owns the record and its preset profiles. Here profile 0 allows every
// subject, profile 1 asks for confirmation of every subject and every other
// profile denies every subject.
class RCAccessControl
{
public:
    static constexpr int kCustomProfile = 3;
    static constexpr int kDenyAllProfile = 10;

    enum Access : int
    {
        Allowed = 0,
        AfterConfirmation = 1,
        Denied = 2
    };

    explicit RCAccessControl(int profile);

    int GetProfile() const { return m_profile; }
    void SetProfile(int profile) { m_profile = profile; }

    int GetFileTransfer() const { return m_fileTransfer; }
    int GetRemoteControl() const { return m_remoteControl; }
    int GetAllowDisableRemoteInput() const { return m_disableRemoteInput; }
    int GetSwitchSides() const { return m_switchSides; }
    int GetControlRemoteKL() const { return m_controlRemoteKL; }
    int GetAllowVPN() const { return m_vpn; }
    int GetAllowPartnerViewDesktop() const { return m_partnerViewDesktop; }
    int GetShareMyFiles() const { return m_shareMyFiles; }
    int GetShareFilesWithMe() const { return m_shareFilesWithMe; }
    int GetPrintOnMyPrinters() const { return m_printOnMyPrinters; }
    int GetPrintOnRemotePrinters() const { return m_printOnRemotePrinters; }
    bool GetFlag() const { return m_flag; }

    void SetFileTransfer(int value) { SetIfCustom(m_fileTransfer, value); }
    void SetRemoteControl(int value) { SetIfCustom(m_remoteControl, value); }
    void SetAllowDisableRemoteInput(int value) { SetIfCustom(m_disableRemoteInput, value); }
    void SetSwitchSides(int value) { SetIfCustom(m_switchSides, value); }
    void SetControlRemoteKL(int value) { SetIfCustom(m_controlRemoteKL, value); }
    void SetAllowVPN(int value) { SetIfCustom(m_vpn, value); }
    void SetAllowPartnerViewDesktop(int value) { SetIfCustom(m_partnerViewDesktop, value); }
    void SetShareMyFiles(int value) { SetIfCustom(m_shareMyFiles, value); }
    void SetShareFilesWithMe(int value) { SetIfCustom(m_shareFilesWithMe, value); }
    void SetPrintOnMyPrinters(int value) { SetIfCustom(m_printOnMyPrinters, value); }
    void SetPrintOnRemotePrinters(int value) { SetIfCustom(m_printOnRemotePrinters, value); }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    void SetIfCustom(int& field, int value)
    {
        if (m_profile == kCustomProfile)
        {
            field = value;
        }
    }

    int m_profile;
    int m_fileTransfer;
    int m_remoteControl;
    int m_disableRemoteInput;
    int m_switchSides;
    int m_controlRemoteKL;
    int m_vpn;
    int m_partnerViewDesktop;
    int m_shareMyFiles;
    int m_shareFilesWithMe;
    int m_printOnMyPrinters;
    int m_printOnRemotePrinters;
    bool m_flag = false;
};

}  // namespace klclientbase
