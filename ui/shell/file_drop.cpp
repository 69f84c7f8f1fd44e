/*
 * Picks the first usable local file out of a drag by its extension, then opens or imports it after
 * the save question, so that accepting a drag and acting on the drop are separate steps.
 */
#include "ui/shell/file_drop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "document/document.h"
#include "ui/shell/midi_commands.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"

namespace {
// Lower-cased first, so "SONG.MID" is accepted too; the content is not read.
bool isMidiFileName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mid") || suffix == QLatin1String("midi");
}
}  // namespace

std::optional<DroppedFile> droppableFile(const QMimeData* data)
{
    if (!data || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls()) {
        // Web addresses are passed over, and a later local file can still be taken.
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (hasWorkFileExtension(path.toStdString())) return DroppedFile{DroppedFileKind::WorkFile, path.toStdString()};
        if (isMidiFileName(path)) return DroppedFile{DroppedFileKind::MidiFile, path.toStdString()};
    }
    return std::nullopt;
}

void takeDroppedFile(const DroppedFile& file)
{
    // "&Open" is ignored while playing; the import is not.
    if (file.kind == DroppedFileKind::WorkFile && theDocument().session.IsPlaying) return;
    // A false answer leaves the current document in place and drops the file.
    if (!AskSaveChanges(theFrame())) return;
    if (file.kind == DroppedFileKind::WorkFile)
        openWorkFile(file.path);
    else
        importMidiFileOf(theFrame(), file.path);
}
