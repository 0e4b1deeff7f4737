#pragma once

#include <string>

#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// A progress bar of the transfer windows, set in percent. It prints the
// whole percent with a blank before the sign ("42 %"), the form the
// transfer windows have always printed.
//
// Threads: as a progress view (changes from the window logic's thread, reads
// from any).
class FileTransferPercentBar : public klplatform::ProgressView
{
public:
    explicit FileTransferPercentBar(std::string name = "");

    // From 0 to 100.
    void SetPercent(double percent);

protected:
    std::string PrintedValue() const override;

private:
    double m_percent = 0;
};

}  // namespace klgui
