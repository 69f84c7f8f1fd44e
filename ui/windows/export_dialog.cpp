/*
 * Exports the song as a MIDI file or to the clipboard. Both ways first refuse an empty song, then
 * ask the user, and return 1 only when the export went through; cancelling and failures give 0.
 * The clipboard always gets format 0, while the file's format is the caller's choice.
 */
#include "ui/windows/export_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <new>

#include "document/document.h"
#include "document/warnings.h"
#include "midifile/song_export.h"
#include "ui/widgets/file_chooser.h"

namespace {

using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr int NoId = -1;

constexpr ControlSpec SaveClipControls[] = {
    {"", 101, ButtonClass, Child | BS_GROUPBOX, 20, 6, 99, 30},
    {"Save Song to Clipboard", NoId, StaticClass, Child | SS_CENTER, 22, 13, 95, 8},
    {"for export?", NoId, StaticClass, Child | SS_CENTER, 23, 23, 95, 8},
    {"Yes", SaveClipDialog::YesId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 21, 65, 41, 14},
    {"No", SaveClipDialog::NoId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 78, 65, 41, 14},
};

const FileChoice MidiSaveChoice{true, "Save MIDI File", "Standard MIDI files (*.mid) ", "*.mid", "mid", true};

// A zero in the first song entry means there is no song. The warning is shown here, so callers
// just return.
bool songIsEmpty(Document& d)
{
    if (d.tables.songVector[0] != 0) return false;
    ShowWarning(d, WarningNoSong);
    return true;
}

}  // namespace

SaveClipDialog::SaveClipDialog(QWidget* owner)
    : TableDialog(owner, SaveClipControls, QStringLiteral("Copy Song"), 140, 88)
{
}

// NoId here is the class's button id, which hides the -1 constant above. Escape arrives as
// IDCANCEL and counts as No.
void SaveClipDialog::command(int id)
{
    if (id == YesId)
        done(1);
    else if (id == NoId || id == IDCANCEL)
        done(0);
}

int saveSongAsMidiFile(QWidget* owner, Document& d, int format)
{
    if (songIsEmpty(d)) return 0;
    const auto path = chooseFile(owner, MidiSaveChoice);
    if (!path) return 0;
    // Any format other than 0 is written as format 1.
    return ShowWarning(d, format == 0 ? WriteSongFormat0(d, *path) : WriteSongFormat1(d, *path)) ? 0 : 1;
}

// Offers the same bytes under two type names, so a reader of either finds the song. The caller
// owns the returned object.
QMimeData* songMimeData(const QByteArray& format0)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(SongClipboardFormat), format0);
    data->setData(QString::fromLatin1(MidiMimeType), format0);
    return data;
}

int CopySongToClipboard(QWidget* owner, Document& d)
{
    if (songIsEmpty(d)) return 0;
    SaveClipDialog question(owner);
    if (question.exec() != 1) return 0;
    QByteArray bytes;
    // Running out of memory while building the stream becomes a warning, and the clipboard keeps
    // its old content.
    try {
        const std::vector<uint8_t> stream = songFormat0Bytes(d);
        bytes = QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size()));
    } catch (const std::bad_alloc&) {
        ShowWarning(d, WarningNoTrackBuffer);
        return 0;
    }
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(songMimeData(bytes));
    return 1;
}
