#include "platform/application/qt/desktop/QtFilePanelDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QStringList>

#include <optional>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

// Qt's dialog keeps its confirm button disabled until something is chosen:
// while it is, its tool tip says what to do first.
void ExplainDisabledConfirm(QFileDialog& dialog, const QString& reason)
{
    const auto* box = dialog.findChild<QDialogButtonBox*>();
    if (!box)
    {
        return;
    }
    for (QAbstractButton* button : box->buttons())
    {
        if (box->buttonRole(button) != QDialogButtonBox::AcceptRole)
        {
            continue;
        }
        // After the dialog's own update of the button, which the same
        // signals start.
        const auto explain = [button, reason]
        {
            QMetaObject::invokeMethod(
                button,
                [button, reason] { button->setToolTip(button->isEnabled() ? QString() : reason); },
                Qt::QueuedConnection);
        };
        QObject::connect(&dialog, &QFileDialog::currentChanged, button, explain);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, button, explain);
        if (auto* name = dialog.findChild<QLineEdit*>())
        {
            QObject::connect(name, &QLineEdit::textChanged, button, explain);
        }
        button->setToolTip(button->isEnabled() ? QString() : reason);
        explain();
    }
}

}  // namespace

QtFilePanelDialog::QtFilePanelDialog(std::int64_t windowNumber, const FilePanelSetup& setup)
    : m_windowNumber(windowNumber),
      m_prompt(setup.prompt),
      m_dialog(std::make_unique<QFileDialog>())
{
    QFileDialog& dialog = *m_dialog;
    // Qt's own dialog, not the desktop's: the same on every desktop, drawn
    // offscreen for the screenshots, and answering through this object.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (setup.kind == FilePanelSetup::Kind::kSave)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The panel asks about a replacement itself (a second OK), so that
        // the verbs and the dialog agree.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    else if (setup.canChooseDirectories && !setup.canChooseFiles)
    {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    }
    else
    {
        // Qt's dialog picks files or folders, not both; a panel that may
        // take either offers files, and a folder's path typed in the
        // model's field.
        dialog.setFileMode(setup.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                         : QFileDialog::ExistingFile);
    }
    dialog.setDirectory(setup.directory.empty() ? QDir::homePath()
                                                : QString::fromStdString(setup.directory));
    if (!setup.fileName.empty())
    {
        dialog.selectFile(QString::fromStdString(setup.fileName));
    }
    // The confirm button is the model's "OK", whatever the prompt: the verbs
    // and the dialog name it alike. The prompt goes into the title (Apply).
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("OK"));
    ExplainDisabledConfirm(dialog, setup.kind == FilePanelSetup::Kind::kSave
                                       ? QStringLiteral("Type a name for the file first")
                                   : dialog.fileMode() == QFileDialog::Directory
                                       ? QStringLiteral("Choose a folder first")
                                       : QStringLiteral("Choose a file first"));
    QObject::connect(&dialog, &QDialog::finished, [this](int result) { Finished(result); });
}

QtFilePanelDialog::~QtFilePanelDialog()
{
    HideForModel();
}

void QtFilePanelDialog::Apply(const std::string& title, const std::string& notice)
{
    std::string shown = m_prompt.empty() ? title : title + " (" + m_prompt + ")";
    if (!notice.empty())
    {
        shown += ": " + notice;
    }
    m_dialog->setWindowTitle(QString::fromStdString(shown));
    if (!m_dialog->isVisible())
    {
        m_dialog->show();
        m_dialog->raise();
        m_dialog->activateWindow();
    }
}

void QtFilePanelDialog::HideForModel()
{
    m_hidingForModel = true;
    m_dialog->hide();
    m_hidingForModel = false;
}

QWidget* QtFilePanelDialog::Widget() const
{
    return m_dialog->isVisible() ? m_dialog.get() : nullptr;
}

void QtFilePanelDialog::Finished(int result)
{
    if (m_hidingForModel)
    {
        return;
    }
    if (result != QDialog::Accepted)
    {
        AnswerFilePanel(m_windowNumber, std::nullopt);
        return;
    }
    std::vector<std::string> paths;
    for (const QString& path : m_dialog->selectedFiles())
    {
        paths.push_back(path.toStdString());
    }
    if (AnswerFilePanel(m_windowNumber, paths) || !FindFilePanel(m_windowNumber))
    {
        return;
    }
    // Refused: the panel goes on waiting, and the dialog opens again with
    // the reason.
    const auto window = HeadlessWindow::FindByNumber(m_windowNumber);
    if (window)
    {
        Apply(window->GetTitle(), window->GetLabel("Notice").value_or(""));
    }
}

}  // namespace klplatform
