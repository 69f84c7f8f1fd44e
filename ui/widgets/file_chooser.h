#pragma once
// The open and save file choosers of the auxiliary windows and the MIDI file commands. Tests
// replace the dialog by a hook that answers with a chosen path (or with none, as Cancel).

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

struct FileChoice {
    bool save = false;         // a save chooser (else open)
    QString title;             // "Save MIDI File", "View a Librarian", ...
    QString filterName;        // "Standard MIDI files (*.mid) "
    QString pattern;           // "*.mid"
    QString defaultExtension;  // "mid"
    bool askBeforeOverwrite = false;
};

// The chosen full path, or nothing when the user cancelled.
using FileChooserHook = std::function<std::optional<std::string>(const FileChoice&)>;

std::optional<std::string> chooseFile(QWidget* owner, const FileChoice& choice);

// Installs a hook in place of the dialog and gives back the previous one (empty: the dialog).
FileChooserHook setFileChooserHook(FileChooserHook hook);
