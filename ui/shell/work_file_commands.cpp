/*
 * Opens and saves work files, by dialog or by a known path. ShowWarning steers each command: when
 * it returns true, the command ends before the path, the saved mark or the recent list is touched.
 * The results of the save commands tell AskSaveChanges whether the changes may be let go.
 */
#include "ui/shell/work_file_commands.h"

#include <QString>

#include <algorithm>
#include <cctype>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/session.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "ui/shell/recent_files.h"
#include "ui/shell/shell_context.h"
#include "ui/widgets/file_chooser.h"

namespace {

FileChoice openChoice()
{
    FileChoice choice;
    choice.title = QStringLiteral("Open a File");
    choice.filterName = QStringLiteral("Tarvenoli files ");
    choice.pattern = QStringLiteral("*.rvx");
    choice.defaultExtension = QStringLiteral("rvx");
    return choice;
}

FileChoice saveAsChoice()
{
    FileChoice choice;
    choice.save = true;
    choice.title = QStringLiteral("Save As File");
    choice.filterName = QStringLiteral("Tarvenoli files (*.rvx) ");
    choice.pattern = QStringLiteral("*.rvx");
    choice.defaultExtension = QStringLiteral("rvx");
    choice.askBeforeOverwrite = true;
    return choice;
}
}  // namespace

bool hasWorkFileExtension(std::string_view path)
{
    // Without a separator, npos + 1 wraps to 0 and the whole text is the name. Cutting the folders
    // off first keeps their dots from counting: "a.rvx/song" has no extension.
    const std::string_view name = path.substr(std::min(path.size(), path.find_last_of("\\/") + 1));
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    // The size is compared first, so that equal never reads past the three letters.
    return extension.size() == 3 && std::equal(extension.begin(), extension.end(), "rvx", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

void openDocumentCommand()
{
    if (!AskSaveChanges(theFrame())) return;
    if (const auto path = chooseFile(theFrame(), openChoice())) openWorkFile(*path);
}

void openWorkFile(const std::string& path)
{
    Document& d = theDocument();
    // Refused before loading, so the current document stays as it is.
    if (!hasWorkFileExtension(path)) {
        ShowWarning(d, WarningWrongExtension);
        return;
    }
    WarningReport notice;
    if (ShowWarning(d, LoadWorkFile(d, path, &notice))) return;
    ShowLoadedDocument();
    ShowWarning(d, notice);
}

bool saveDocumentCommand()
{
    Document& d = theDocument();
    if (d.session.DocumentPath.empty()) return saveDocumentAsCommand();
    if (ShowWarning(d, SaveWorkFile(d, d.session.DocumentPath))) return false;
    markDocumentSaved(d);
    return true;
}

bool saveDocumentAsCommand()
{
    const auto path = chooseFile(theFrame(), saveAsChoice());
    // A cancelled dialog counts as not saved.
    if (!path) return false;
    Document& d = theDocument();
    if (ShowWarning(d, SaveWorkFile(d, *path))) return false;
    // Set only after the write succeeded: a failed Save As leaves the earlier path as the target
    // of the next Save.
    setDocumentPath(d, *path);
    markDocumentSaved(d);
    UpdateFrameTitle();
    rememberRecentFile(*path);
    return true;
}
