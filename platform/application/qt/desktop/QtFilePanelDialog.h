#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/application/windows/panels/FilePanelWindow.h"

class QFileDialog;
class QWidget;

namespace klplatform
{

// The desktop view of a waiting file panel (FilePanelWindow.h): a Qt file
// dialog set up as the panel is (open or save, files or folders, one or
// several, its start folder and proposed name), application-modal like the
// system's panel; its confirm button is the model's "OK" and the prompt
// stands in its title. Its answer goes back through AnswerFilePanel,
// the entry point the verbs' OK and Cancel share: the chosen paths or a
// cancel. A choice the panel refused leaves it waiting: the dialog opens
// again with the panel's notice in its title.
//
// Threads: main thread only (the Qt application's, the main loop's).
class QtFilePanelDialog
{
public:
    QtFilePanelDialog(std::int64_t windowNumber, const FilePanelSetup& setup);
    ~QtFilePanelDialog();
    QtFilePanelDialog(const QtFilePanelDialog&) = delete;
    QtFilePanelDialog& operator=(const QtFilePanelDialog&) = delete;

    // The model's window was shown or changed while it waits: the dialog
    // shows, titled `title` and, after a refused choice, its notice.
    void Apply(const std::string& title, const std::string& notice);
    // The model's window went away: the dialog hides without answering.
    void HideForModel();
    QWidget* Widget() const;

private:
    void Finished(int result);

    const std::int64_t m_windowNumber;
    const std::string m_prompt;
    std::unique_ptr<QFileDialog> m_dialog;
    bool m_hidingForModel = false;
};

}  // namespace klplatform
