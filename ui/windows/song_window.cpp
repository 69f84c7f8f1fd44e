/*
 * Edits and plays the song, shown as a list of measures beside the list of patterns that can fill
 * them. The edit handlers read the selected rows, let the song operations change the document and
 * then select the entry they report. The lists are refilled from the document by refresh, which
 * also resets both selections, so rows are read before an edit and set again after it. During
 * playback songPosition_ counts the measures and moves the selection along, independently of what
 * the user clicks.
 */
#include "ui/windows/song_window.h"

#include <algorithm>

#include <QLabel>
#include <QListWidget>
#include <QMdiArea>

#include "document/document.h"
#include "document/playback.h"
#include "document/song_operations.h"
#include "document/warnings.h"
#include "ui/widgets/glimbutton.h"

namespace {

using platform::ControlSpec;
using namespace platform;

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;
constexpr uint32_t SunkenList = Child | WS_BORDER | WS_VSCROLL | WS_TABSTOP;

constexpr ControlSpec SongControls[] = {
    {"", SongWindow::SongListId, ListBoxClass, SunkenList | LBS_USETABSTOPS, 12, 36, 78, 73, WS_EX_CLIENTEDGE},
    {"", SongWindow::PatternSelectionId, ListBoxClass, SunkenList, 109, 69, 73, 40, WS_EX_CLIENTEDGE},
    {"Add", SongWindow::AddId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 113, 5, 34, 10},
    {"Insert", SongWindow::InsertId, ButtonClass, Child | WS_GROUP | WS_TABSTOP | BS_PUSHBUTTON, 113, 21, 34, 10},
    {"Delete", SongWindow::DeleteId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 150, 5, 34, 10},
    {"ClipCopy", SongWindow::ClipCopyId, ButtonClass, Child | WS_TABSTOP | BS_PUSHBUTTON, 150, 21, 34, 10},
    {"Song Vector:", 11000, StaticClass, Child | SS_LEFT, 13, 25, 71, 8},
    {"Pattern Selection:", 11001, StaticClass, Child | SS_LEFT, 110, 60, 71, 8},
    {"", SongWindow::PlayId, "Glimbutton", Child | WS_TABSTOP, 15, 5, 14, 13},
    {"", SongWindow::StopId, "Glimbutton", Child | WS_TABSTOP, 29, 5, 14, 13},
    {"", SongWindow::FirstMeasureId, "Glimbutton", Child | WS_TABSTOP, 43, 5, 14, 13},
    {"Filled Measures:", SongWindow::FilledMeasuresId, StaticClass, Child | SS_LEFT, 110, 38, 71, 8},
    {"Free  Measures:", SongWindow::FreeMeasuresId, StaticClass, Child | SS_LEFT, 110, 44, 71, 8},
};

constexpr ButtonHint SongButtonHints[] = {
    {SongWindow::PlayId, "Play the song"},
    {SongWindow::StopId, "Stop"},
    {SongWindow::FirstMeasureId, "Go to the first measure"},
};

// Layout units, scaled to pixels in createSongWindow.
constexpr int WindowWidthUnits = 190;
constexpr int WindowHeightUnits = 130;

// A song entry may name a pattern the document has no title for (a byte above 100).
QString titleOfPatternNumber(const Document& d, int patternNumber)
{
    // Pattern numbers count from 1 and titles from 0, so number 5 reads title 4. The range check
    // keeps 0 and numbers above MaxPatterns from indexing outside the titles.
    if (patternNumber < 1 || patternNumber > MaxPatterns) return QString::fromLatin1(UntitledTitle);
    return latin1(patternTitle(d, patternNumber - 1));
}

// A title with the number of its pattern before it, so that equal titles can be told apart and a
// long title cut off at the list's edge keeps its number.
QString withPatternNumber(const QString& title, int patternNumber)
{
    // The number is filled in before the title is appended, so a title that itself contains "%1"
    // stays as it is.
    return QStringLiteral("#%1 ").arg(patternNumber) + title;
}

// A row outside the list clears the selection, so callers may pass -1 or a position past the end
// without checking.
void selectRow(QListWidget* list, int row)
{
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else
        list->setCurrentRow(-1);
}

}  // namespace

SongWindow::SongWindow(WindowContext context, QWidget* parent)
    : AuxWindowContent(context, parent), listening_(document().listeners, [this](const DocumentChange& change) {
          // The lists show titles, the song and the pattern count, whether the window is active or not.
          if (change.has(SongChanged | TitlesChanged | PatternCountChanged | DocumentReplaced)) refresh();
      })
{
    buildControls(SongControls);
    setButtonHints(this, SongButtonHints);
    songList_ = controlById<QListWidget>(this, SongListId);
    patternSelection_ = controlById<QListWidget>(this, PatternSelectionId);
    setListTabStops(songList_, {4, 20});
    refresh();
}

void SongWindow::refresh()
{
    const Document& d = document();
    patternSelection_->clear();
    // NextPatternNumber is one above the last number in use: at 4, patterns 1 to 3 exist and the
    // loop runs over indices 0 to 2. The second test keeps it within the titles.
    for (int pattern = 0; pattern <= d.session.NextPatternNumber - 2 && pattern < MaxPatterns; ++pattern)
        patternSelection_->addItem(withPatternNumber("<" + latin1(patternTitle(d, pattern)) + ">", pattern + 1));
    selectRow(patternSelection_, 0);

    songList_->clear();
    setListTabStops(songList_, {4, 20});
    // Entries beyond this length are not part of the song and are not shown.
    const int entries = SongLength(d);
    for (int i = 0; i < entries; ++i) {
        const int patternNumber = d.tables.songVector[i];
        // The third measure playing pattern 5 reads "3." and then "#5" with its title.
        songList_->addItem(QString::asprintf("\t%3d.", i + 1) +
                           withPatternNumber(titleOfPatternNumber(d, patternNumber), patternNumber));
    }
    selectRow(songList_, 0);
    // Index of the last filled entry: 7 for eight measures and -1 for an empty song. The edit
    // handlers test it for a full or empty song.
    lastMeasure_ = entries - 1;

    controlById<QLabel>(this, FilledMeasuresId)->setText(QString::asprintf("Filled Measures: %d", entries));
    controlById<QLabel>(this, FreeMeasuresId)->setText(QString::asprintf("Free  Measures: %d", SongEntries - entries));
}

void SongWindow::handleCommand(int commandId)
{
    switch (commandId) {
        case AddId:
            addMeasure();
            break;
        case InsertId:
            insertMeasure();
            break;
        case DeleteId:
            deleteMeasure();
            break;
        case ClipCopyId:
            // Copying is not done here; the command is passed on for its receiver to carry out.
            context_.commands.postCommand(ClipCopyId);
            break;
        case PlayId:
            play();
            break;
        case StopId:
            stop();
            break;
        case FirstMeasureId:
            // Moves the selection only. Playback that is running keeps its own count, so the next
            // advance selects the measure after the one playing.
            selectRow(songList_, 0);
            break;
        // Playback progress comes through the same switch as the buttons, once for each measure to
        // step.
        case WM_SONG_ADVANCE:
            advance();
            break;
        case CMD_REFRESH_LIST:
            refresh();
            break;
        default:
            break;
    }
}

// Selects the edited entry and puts the pattern selection back to the row the user had, since a
// refresh sets both lists to row 0. Repeated adds therefore keep using the same pattern.
void SongWindow::showEdit(const SongEdit& edit, int patternRow)
{
    if (edit.warning) ShowWarning(context_.document, edit.warning);
    // A negative entry means there is nothing to select. This is tested apart from the warning, so
    // an edit may bring both a warning and an entry.
    if (edit.entry < 0) return;
    const int entry = edit.entry;
    selectRow(songList_, entry);
    selectRow(patternSelection_, patternRow);
}

void SongWindow::addMeasure()
{
    const int patternRow = patternSelection_->currentRow();
    // While there is room, a pattern must be selected. A full song goes on even without one, so
    // that songAddMeasure can answer with its warning.
    if (lastMeasure_ < SongEntries - 1 && patternRow < 0) return;
    showEdit(songAddMeasure(context_.document, patternRow + 1), patternRow);
}

void SongWindow::insertMeasure()
{
    const int patternRow = patternSelection_->currentRow();
    if (lastMeasure_ < SongEntries - 1 && patternRow < 0) return;
    // The measure is passed as a row from 0 and the pattern as a number from 1, so pattern row 2
    // is sent as 3.
    showEdit(songInsertMeasure(context_.document, songList_->currentRow(), patternRow + 1), patternRow);
}

void SongWindow::deleteMeasure()
{
    // lastMeasure_ is -1 for an empty song, which has nothing to delete.
    if (lastMeasure_ < 0) return;
    const int entry = songDeleteMeasure(context_.document, songList_->currentRow());
    if (entry < 0) return;
    selectRow(songList_, entry);
}

void SongWindow::play()
{
    Document& d = context_.document;
    // With no entry selected the song starts at its first measure, never before the buffer.
    const int from = std::max(songList_->currentRow(), 0);
    // On a warning songPosition_ keeps its old value, as no new playback began.
    if (const Warning warning = playSong(d, from)) {
        ShowWarning(d, warning);
        return;
    }
    songPosition_ = from;
}

void SongWindow::stop() { stopPlayback(context_.document); }

// Sets the position and the selection without starting playback, so that the following advance
// steps on from this entry.
void SongWindow::showPlayingFrom(int entry)
{
    songPosition_ = entry;
    selectRow(songList_, entry);
}

void SongWindow::advance()
{
    // Started at row 4, the first advance selects row 5. In a song of six entries the next one
    // gives 6, which is past the end and clears the selection.
    ++songPosition_;
    selectRow(songList_, songPosition_);
}

QMdiSubWindow* createSongWindow(QMdiArea* client, const WindowContext& context)
{
    const int width = WindowWidthUnits * LayoutUnitX();
    const int height = WindowHeightUnits * LayoutUnitY();
    // Places the window at the right edge with a gap of 5: with right 1000 and width 380, x is
    // 615.
    const int x = recordedClientRect().right - width - 5;
    return createAuxSubWindow(client, "Song", new SongWindow(context), QStringLiteral("Song"), x, 0, width, height);
}
