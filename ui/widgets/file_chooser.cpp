/*
 * Answers a request for a file path either from an installed hook or from a modal Qt file dialog
 * set up from the request.
 */
#include "ui/widgets/file_chooser.h"

#include <QFileDialog>

namespace {
// A static inside the function is created at first use, so it does not depend on the start-up
// order of other files.
FileChooserHook& installedHook()
{
    static FileChooserHook hook;
    return hook;
}
}  // namespace

// The caller can keep the returned hook and install it again afterwards.
FileChooserHook setFileChooserHook(FileChooserHook hook) { return std::exchange(installedHook(), std::move(hook)); }

std::optional<std::string> chooseFile(QWidget* owner, const FileChoice& choice)
{
    if (installedHook()) return installedHook()(choice);
    // The filter names carry their pattern already, as "Drum Kit file (*.kbr)".
    const QString filter =
        choice.filterName.contains('(') ? choice.filterName.trimmed() : choice.filterName + " (" + choice.pattern + ")";
    // "Drum Kit file" with "*.kbr" becomes "Drum Kit file (*.kbr)", the form in which Qt finds the
    // pattern.
    QFileDialog dialog(owner, choice.title, QString(), filter);
    dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet.
    dialog.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(choice.defaultExtension);
    if (!choice.askBeforeOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}
