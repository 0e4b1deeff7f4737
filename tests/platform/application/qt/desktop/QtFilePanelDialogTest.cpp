#include "platform/application/qt/desktop/QtFilePanelDialog.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/MainLoopQt.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/FilePanelWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "tests/platform/application/qt/QtViewFixture.h"
#include "tests/support/TempDir.h"

namespace klplatform
{
namespace
{

// The panels wait in a Qt main loop of the test's own; the desktop view
// draws them as file dialogs, which the test answers as a person would.
class QtFilePanelDialogTest : public QtViewFixture
{
protected:
    QtFilePanelDialogTest()
    {
        OpenPanel::Shared().ClearAnswers();
        SavePanel::Shared().ClearAnswers();
        OpenPanel::Shared().SetModalLoop(loop.get());
        SavePanel::Shared().SetModalLoop(loop.get());
        std::ofstream(folder.File("a.txt")) << "a";
        std::ofstream(folder.File("b.txt")) << "b";
        ::mkdir(folder.File("sub").c_str(), 0700);
    }
    ~QtFilePanelDialogTest() override
    {
        OpenPanel::Shared().SetModalLoop(nullptr);
        SavePanel::Shared().SetModalLoop(nullptr);
    }

    // Runs `run` on the loop while `person` acts on the shown dialog.
    void RunWithDialog(const std::function<void()>& run,
                       const std::function<void(QFileDialog&)>& person)
    {
        loop->Post(
            [&]
            {
                run();
                loop->Stop(0);
            });
        loop->Post(
            [&]
            {
                QFileDialog* dialog = ShownDialog();
                ASSERT_NE(dialog, nullptr);
                person(*dialog);
            });
        loop->Run();
    }

    QFileDialog* ShownDialog()
    {
        view->Flush();
        for (const auto& window : HeadlessWindow::All())
        {
            if (window->IsVisible() && FindFilePanel(window->GetNumber()))
            {
                return qobject_cast<QFileDialog*>(view->WidgetOf(window->GetNumber()));
            }
        }
        return nullptr;
    }

    std::unique_ptr<MainLoop> loop = CreateQtMainLoop();
    kltest::TempDir folder;
};

TEST_F(QtFilePanelDialogTest, TheOpenPanelIsAFileDialogSetUpAsThePanelIs)
{
    struct Case
    {
        const char* name;
        bool files;
        bool folders;
        bool multiple;
        QFileDialog::FileMode mode;
    };
    const std::vector<Case> cases = {
        {"a file", true, false, false, QFileDialog::ExistingFile},
        {"files", true, false, true, QFileDialog::ExistingFiles},
        {"a folder", false, true, false, QFileDialog::Directory},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        OpenPanel::Options options;
        options.canChooseFiles = each.files;
        options.canChooseDirectories = each.folders;
        options.allowsMultipleSelection = each.multiple;
        options.directory = folder.Path();
        options.prompt = L"Share";
        std::vector<std::string> chosen;
        int result = 99;
        RunWithDialog([&] { result = OpenPanel::Shared().RunModal(options, chosen); },
                      [&](QFileDialog& dialog)
                      {
                          EXPECT_EQ(dialog.windowTitle(), "Open (Share)");
                          EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
                          EXPECT_EQ(dialog.fileMode(), each.mode);
                          EXPECT_EQ(QFileInfo(dialog.directory().absolutePath()),
                                    QFileInfo(QString::fromStdString(folder.Path())));
                          EXPECT_EQ(dialog.labelText(QFileDialog::Accept), "OK");
                          EXPECT_TRUE(dialog.isModal());
                          dialog.selectFile(
                              QString::fromStdString(folder.File(each.folders ? "sub" : "a.txt")));
                          static_cast<QDialog&>(dialog).accept();
                      });
        EXPECT_EQ(result, OpenPanel::kOK);
        EXPECT_EQ(chosen, (std::vector<std::string>{folder.File(each.folders ? "sub" : "a.txt")}));
        EXPECT_EQ(ShownDialog(), nullptr) << "the dialog goes with the panel's answer";
    }
}

TEST_F(QtFilePanelDialogTest, ClosingTheDialogCancelsThePanel)
{
    std::vector<std::string> chosen;
    int result = 99;
    RunWithDialog([&] { result = OpenPanel::Shared().RunModal(OpenPanel::Options(), chosen); },
                  [](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(result, OpenPanel::kCancel);
    EXPECT_TRUE(chosen.empty());
}

TEST_F(QtFilePanelDialogTest, TheSaveDialogProposesTheNameAndAsksBeforeAReplacement)
{
    SavePanel::Options options;
    options.directory = folder.Path();
    options.fileName = "a.txt";
    std::string chosen;
    int result = 99;
    QString titleAfterFirstOK;
    RunWithDialog([&] { result = SavePanel::Shared().RunModal(options, chosen); },
                  [&](QFileDialog& dialog)
                  {
                      EXPECT_EQ(dialog.windowTitle(), "Save");
                      EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
                      static_cast<QDialog&>(dialog).accept();
                      // The model asked about the replacement; the dialog is
                      // up again, saying so.
                      QFileDialog* again = ShownDialog();
                      ASSERT_NE(again, nullptr);
                      titleAfterFirstOK = again->windowTitle();
                      static_cast<QDialog*>(again)->accept();
                  });
    EXPECT_TRUE(titleAfterFirstOK.contains("OK again replaces it"))
        << titleAfterFirstOK.toStdString();
    EXPECT_EQ(result, SavePanel::kOK);
    EXPECT_EQ(chosen, folder.File("a.txt"));
}

}  // namespace
}  // namespace klplatform
