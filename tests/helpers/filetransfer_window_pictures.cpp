// Draws the file-transfer windows through the desktop view, offscreen, and
// writes each as a PNG into the folder named on the command line: the
// file-transfer window with both panes listed, a transfer running and a few
// log lines, the progress window of a download and the server's transfer
// log. For a person who looks at the windows' layout; the tests check what
// they do.
//
// Usage: kl_filetransfer_window_pictures FOLDER RESOURCES_FOLDER

#include <QApplication>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/text/TranslateStringID.h"
#include "datatransfer/gui/FileTransferClientMediator.h"
#include "datatransfer/gui/FileTransferProcessDialog.h"
#include "datatransfer/gui/FiletransferController.h"
#include "datatransfer/gui/transferlog/FiletransferLogController.h"
#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"

namespace
{
using klgui::FileTableEntry;

FileTableEntry Entry(const wchar_t* name, bool folder, std::uint64_t size, std::int64_t date)
{
    FileTableEntry entry;
    entry.name = name;
    entry.type = folder ? TranslateStringID(L"IDS_FT_STRING_FOLDER") : L"File";
    entry.directory = folder;
    entry.hasSize = !folder;
    entry.size = size;
    entry.modified = date;
    return entry;
}

bool WritePicture(klplatform::QtWindowView& view, const klplatform::HeadlessWindow& window,
                  const std::string& path)
{
    view.Flush();
    QApplication::processEvents();
    QWidget* widget = view.WidgetOf(window.GetNumber());
    if (!widget)
    {
        std::fprintf(stderr, "no widget shows %s\n", window.GetTitle().c_str());
        return false;
    }
    if (!widget->grab().toImage().save(QString::fromStdString(path), "PNG"))
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s FOLDER RESOURCES_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    setenv("KL_RESOURCES_DIR", argv[2], 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SetAppDelegateInitialized(true);
    QApplication application(argc, argv);
    const auto view = std::make_shared<klplatform::QtWindowView>();
    klplatform::AddWindowView(view);
    klplatform::SetWindowPrinting(false);

    const auto controller = klgui::FiletransferController::Create(
        "File transfer with Ada",
        std::make_shared<klgui::FileTransferClientMediator>(
            std::weak_ptr<klgui::IFileTransferClientWindowOperations>()),
        {});
    controller->LocalFindStart();
    for (const auto& entry :
         {Entry(L"Documents", true, 0, 1714560000), Entry(L"Pictures", true, 0, 1714570000),
          Entry(L"report.pdf", false, 482113, 1714580000),
          Entry(L"notes.txt", false, 2210, 1714590000)})
    {
        controller->FoundLocalFileItem(entry);
    }
    controller->LocalFindEnd("/home/bob");
    controller->FoundRemoteFiles(
        {FileTableEntry::NavigateUpwardsEntry(), Entry(L"backup", true, 0, 1714500000),
         Entry(L"fetched.bin", false, 8388625, 1714510000),
         Entry(L"readme.md", false, 912, 1714520000)},
        "/home/ada/transfers/");
    controller->SelectRow("Remote", "fetched.bin", false);
    controller->ShowProgress(37);
    controller->WriteToLog(L"10:41:02 Connection to the partner established.\n");
    controller->WriteToLog(L"10:41:09 Downloading /home/ada/transfers/fetched.bin\n");
    controller->GetWindow()->Show();
    bool written = WritePicture(*view, *controller->GetWindow(), folder + "/filetransfer.png");

    const auto progress = klgui::CFileTransferProcessDialog::factory(
        L"Ada", klgui::CFileTransferProcessDialog::DirectionDownload,
        klgui::CFileTransferProcessDialog::OperationCopy, {}, false);
    progress->Show();
    progress->fileCount = 3;
    progress->currentFileNumber = 2;
    progress->currentPath = L"/home/ada/transfers/fetched.bin";
    progress->fileBytesTotal = 8388625;
    progress->fileBytesDone = 3100000;
    progress->totalBytesTotal = 9000000;
    progress->totalBytesDone = 3600000;
    progress->Update();
    written = WritePicture(*view, *progress->GetWindow(), folder + "/filetransfer-progress.png") &&
              written;

    const auto log = klgui::FiletransferLogController::Create(false);
    log->WriteToLog(L"10:40:58 - The file transfer server started.\n");
    log->WriteToLog(L"10:41:02 - Folder listed: /home/ada/transfers\n");
    log->WriteToLog(L"10:41:09 - Sending file: /home/ada/transfers/fetched.bin\n");
    log->GetWindow()->Show();
    written = WritePicture(*view, *log->GetWindow(), folder + "/filetransfer-log.png") && written;

    progress->Close();
    controller->GetWindow()->Hide();
    log->GetWindow()->Hide();
    view->Flush();
    klplatform::RemoveWindowView(view);
    klplatform::EndQtPoolThreads();
    return written ? 0 : 1;
}
