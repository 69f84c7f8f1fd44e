/*
 * Shows and edits patterns in MDI windows, at most one registered per pattern, and keeps the state
 * those windows share: the slot table, the last click activation, the armed click modes and the
 * play cursor's pattern. Mouse and key input becomes calls on the document; the document's change
 * notices come back through documentChanged, which invalidates only what the change touches, and
 * paintEvent then reads the cells afresh. Grid geometry is computed from the window size whenever
 * it is needed. The slot table is indexed by pattern number from 1, while PatternWindow and the
 * cursor use an index from 0.
 */
#include "shell/pattern_window.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStaticText>

#include <array>

#include "document/document.h"
#include "document/document_edit.h"
#include "document/pattern_operations.h"
#include "document/playback.h"
#include "platform/control_table.h"
#include "shell/pattern_dialogs.h"
#include "widgets/resource_icons.h"

namespace {

constexpr int GridTopBorders = 30;     // x the border height
constexpr int GridLeftChars = 18;      // x the grid font's average character width
// Three of the 18 widths at the left remain for the key after this stop.
constexpr int NameTabStopChars = 15;
constexpr int BorderHeight = 1;

using platform::ControlSpec;
constexpr uint32_t ButtonStyle = platform::WS_CHILD | platform::WS_VISIBLE;
constexpr ControlSpec PatternButtons[] = {
    {"", CMD_RENAME, "Glimbutton", ButtonStyle, 3, 1, 32, 16},
    {"", CMD_PLAY, "Glimbutton", ButtonStyle, 20, 1, 16, 16},
    {"", CMD_RECORD, "Glimbutton", ButtonStyle, 29, 1, 16, 16},
    {"", CMD_STOP, "Glimbutton", ButtonStyle, 38, 1, 16, 16},
};

// PatternWindows: the open window of each pattern number 1..100.
std::array<PatternSubWindow*, MaxPatterns + 1> openWindows{};
// It does not own the window; the window's destructor clears it, or the next click would be
// compared with a dead pointer.
PatternWindow* clickActivated = nullptr;  // the window that last took a client-area mouse activation
// An index from 0, with -1 for none; add 1 to look up the window.
int cursorPattern = -1;  // the pattern whose window shows the play cursor

// The flag alone decides whether a click is taken. The prompt is a QPointer because the dialog can
// be deleted elsewhere, which turns it null.
struct ArmedMode {
    bool armed = false;
    QPointer<QDialog> prompt;
};
std::array<ArmedMode, 3> armedModes;

// The enum's value is the array index, so the ClickMode values must stay within 0 to 2.
ArmedMode& modeOf(ClickMode mode) { return armedModes[size_t(mode)]; }

// Hides the prompt at once but deletes it from the event loop, so code still running inside the
// dialog does not lose its object. Null is accepted.
void closePrompt(QDialog* prompt)
{
    if (prompt) {
        prompt->hide();
        prompt->deleteLater();
    }
}

// Disarms the mode and closes its prompt; true when it was armed.
bool takeMode(ClickMode mode)
{
    ArmedMode& armed = modeOf(mode);
    if (!armed.armed)
        return false;
    // Cleared before the caller acts, so an armed mode serves exactly one click.
    armed.armed = false;
    closePrompt(armed.prompt);
    // deleteLater leaves the QPointer set until the dialog is really gone, so it is emptied by
    // hand.
    armed.prompt = nullptr;
    return true;
}

// The used steps of a line: a division of 4 with 4 beats gives 16.
int patternLength(const Document& d) { return d.state.Division * d.state.BeatsPerMeasure; }

// The grid font: "Arial" whose whole character cell (ascent and descent) is one line high,
// with its average character width. Kept for the last height, as every window shares it.
struct GridFont {
    int cellHeight = -1;
    QFont font;
    int averageCharWidth = 0;
};

const GridFont& gridFont(int cellHeight)
{
    static GridFont cached;
    if (cellHeight == cached.cellHeight)
        return cached;
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    // A very low window gives a height of zero or less, which setPixelSize does not accept.
    const int height = std::max(1, cellHeight);
    font.setPixelSize(height);
    // Scales the size down when ascent plus descent exceed the line: at height 20 with a measured
    // cell of 23, 20 * 20 / 23 gives 17 pixels.
    if (const int cell = QFontMetrics(font).height(); cell > height)
        font.setPixelSize(std::max(1, height * height / cell));
    cached = {cellHeight, font, QFontMetrics(font).averageCharWidth()};
    return cached;
}

}  // namespace

// Leaves the grid lines out: with a cell width of 20 and a step starting at x 100, the cell covers
// 101 to 119, between the lines at 100 and 120.
QRect GridGeometry::cellRect(int line, int step, int division) const
{
    const int x = stepLeft(step, division);
    const int y = lineTop(line);
    return QRect(x + 1, y + 1, cellWidth - 1, cellHeight - 1);
}

// --- the window ---

PatternWindow::PatternWindow(int patternIndex, QWidget* parent)
    : QWidget(parent),
      patternIndex_(patternIndex),
      listening_(theDocument().listeners, [this](const DocumentChange& change) { documentChanged(change); })
{
    // The window colour is set to the button face, and pictureLayout reads it back as the
    // picture's background.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so paintEvent has to cover every pixel of the region it
    // is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    platform::createControls(this, PatternButtons, {LayoutUnitX(), LayoutUnitY()});
}

// Takes this window out of the shared state, which outlives it.
PatternWindow::~PatternWindow()
{
    if (clickActivated == this)
        clickActivated = nullptr;
    if (cursorPattern == patternIndex_)
        cursorPattern = -1;
}

void PatternWindow::setPatternIndex(int patternIndex)
{
    // The cursor mark names the old pattern, so it is dropped before the index changes; the next
    // cursor move sets it again.
    if (cursorPattern == patternIndex_) {
        cursorPattern = -1;
        cursorX_ = 0;
    }
    patternIndex_ = patternIndex;
    updateCaption();
    update();
}

// Null while the widget has no MDI frame around it, so callers test the result.
QMdiSubWindow* PatternWindow::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

GridGeometry PatternWindow::ComputeGridGeometry() const
{
    const Document& d = theDocument();
    GridGeometry g;
    g.gridTop = GridTopBorders * BorderHeight;
    // Integer division: the pixels left over stay empty below the last line.
    g.cellHeight = (height() - g.gridTop) / LinesPerPattern;
    const GridFont& font = gridFont(g.cellHeight);
    g.font = font.font;
    g.averageCharWidth = font.averageCharWidth;
    g.gridLeft = GridLeftChars * g.averageCharWidth;
    const int steps = patternLength(d);
    // The gaps between beats are taken off before the division. With a width of 700, an average
    // character width of 6 and 4 beats of 4 steps, gridLeft is 108 and each cell gets (700 - 108 -
    // 30) / 16 = 35 pixels.
    g.cellWidth = steps > 0 ? (width() - g.gridLeft - (d.state.BeatsPerMeasure - 1) * BeatGap) / steps : 0;
    return g;
}

QString PatternWindow::caption() const
{
    const std::string_view title = patternTitle(theDocument(), patternIndex_);
    return QStringLiteral("%1%2  - %3")
        .arg(QString::fromLatin1(PatternCaption))
        .arg(patternNumber())
        .arg(QString::fromLatin1(title.data(), qsizetype(title.size())));
}

void PatternWindow::updateCaption()
{
    QMdiSubWindow* frame = subWindow();
    const QString text = caption();
    // This runs on every paint, so an unchanged title is not set again.
    if (frame && frame->windowTitle() != text)
        frame->setWindowTitle(text);
}

void PatternWindow::repaintCell(int line, int step)
{
    const GridGeometry g = ComputeGridGeometry();
    if (g.usable())
        update(g.cellRect(line, step, theDocument().state.Division));
}

void PatternWindow::repaintLineNames()
{
    const GridGeometry g = ComputeGridGeometry();
    update(QRect(0, g.gridTop, g.gridLeft, LinesPerPattern * g.cellHeight));
}

void PatternWindow::documentChanged(const DocumentChange& change)
{
    // A new document or meter can change the number and size of the cells, so the whole window is
    // redrawn and the finer cases below are skipped.
    if (change.has(DocumentReplaced | MeterChanged)) {
        updateCaption();
        update();
        return;
    }
    if (change.has(TitlesChanged) && change.touchesPattern(patternIndex_))
        updateCaption();
    // Not tied to a pattern: the instrument names appear in every pattern window.
    if (change.has(KitChanged))
        repaintLineNames();
    if (!change.has(CellsChanged) || !change.touchesPattern(patternIndex_))
        return;
    // A cellLine of 0 or more names one changed cell; a negative one means the change is wider, so
    // the whole window is repainted.
    if (change.cellLine >= 0)
        repaintCell(change.cellLine, change.cellStep);
    else
        update();
}

// An x of 0 stands for no cursor. Both the old and the new one-pixel column are invalidated, so
// the old mark is painted over; the extra pixel of height takes in the bottom grid line.
void PatternWindow::showCursorAt(int x)
{
    const GridGeometry g = ComputeGridGeometry();
    const int height = LinesPerPattern * g.cellHeight + 1;
    if (cursorX_ != 0)
        update(QRect(cursorX_, g.gridTop, 1, height));
    cursorX_ = x;
    if (cursorX_ != 0)
        update(QRect(cursorX_, g.gridTop, 1, height));
}

// Finds the cell under a point, false outside the grid. The line may already be written when the
// result is false, so callers use the outputs only on true.
bool PatternWindow::hitCell(QPoint point, int& line, int& step) const
{
    const Document& d = theDocument();
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || point.x() < g.gridLeft || point.y() < g.gridTop)
        return false;
    line = (point.y() - g.gridTop) / g.cellHeight;
    if (line > LinesPerPattern - 1)
        return false;
    const int division = d.state.Division;
    // The beat is found first, because the gaps before it must come off the x. With a division of
    // 4 and cells 10 wide, a beat spans 50 pixels: at 63 from the grid's left the beat is 1 and
    // the step is (63 - 10) / 10 = 5.
    const int beat = (point.x() - g.gridLeft) / (division * g.cellWidth + BeatGap);
    step = (point.x() - g.gridLeft - beat * BeatGap) / g.cellWidth;
    return step <= patternLength(d) - 1;
}

PatternLayout PatternWindow::pictureLayout(const GridGeometry& g) const
{
    const Document& d = theDocument();
    const qreal ratio = devicePixelRatioF();
    const QPalette& colours = palette();
    PatternLayout layout;
    layout.pixels = (QSizeF(size()) * ratio).toSize();
    layout.ratio = ratio;
    layout.usable = g.usable();
    layout.background = colours.color(QPalette::Window).rgb();
    // Without a usable grid these fields keep their defaults, so layouts that differ only in
    // meaningless cell sizes still compare equal.
    if (layout.usable) {
        layout.gridTop = g.gridTop;
        layout.cellHeight = g.cellHeight;
        layout.gridLeft = g.gridLeft;
        layout.cellWidth = g.cellWidth;
        layout.division = d.state.Division;
        layout.beats = d.state.BeatsPerMeasure;
        layout.light = colours.color(QPalette::Light).rgb();
        layout.shadow = colours.color(QPalette::Mid).rgb();
        layout.darkShadow = colours.color(QPalette::Shadow).rgb();
    }
    return layout;
}

void PatternWindow::paintEvent(QPaintEvent* event)
{
    updateCaption();
    const Document& d = theDocument();
    const GridGeometry g = ComputeGridGeometry();
    PatternCells cells;
    for (int line = 0; line < LinesPerPattern; ++line)
        for (int step = 0; step < StepsPerLine; ++step)
            cells[size_t(line * StepsPerLine + step)] = cellAt(d, patternIndex_, line, step);
    picture_.refresh(pictureLayout(g), cells);
    QPainter painter(this);
    // Copies each exposed part by itself rather than their bounding rectangle, which matters when
    // two distant narrow columns changed.
    for (const QRect& part : event->region())
        picture_.copyTo(painter, part, cursorX_);
    // Names go on after the picture, which covers the left margin as well.
    if (g.usable() && event->rect().left() < g.gridLeft)
        paintLineNames(painter, g, event->rect());
}

void PatternWindow::paintLineNames(QPainter& painter, const GridGeometry& g, const QRect& area)
{
    // "name \tkey" with one tab stop: the name at x 0, the key (at least two wide) at the stop,
    // or after the name and its blank when the name reaches past it. Laid out once per text.
    const Document& d = theDocument();
    painter.setFont(g.font);
    painter.setPen(palette().color(QPalette::ButtonText));
    const int tabStop = NameTabStopChars * g.averageCharWidth;
    const QFontMetrics metrics(g.font);
    for (int line = 0; line < LinesPerPattern; ++line) {
        const QRect row(0, g.lineTop(line), g.gridLeft, g.cellHeight);
        if (!row.intersects(area))
            continue;
        const std::string_view name = instrumentName(d, line);
        const QString nameText = QString::fromLatin1(name.data(), qsizetype(name.size())) + QLatin1Char(' ');
        const QString keyText = QStringLiteral("%1").arg(kitKey(d, line), 2);
        LineNameText& cached = lineNames_[size_t(line)];
        // The font is part of the check because the prepared text and its measured width hold for
        // one font only.
        if (cached.name.text() != nameText || cached.key.text() != keyText || cached.font != g.font) {
            cached.name.setText(nameText);
            cached.key.setText(keyText);
            for (QStaticText* text : {&cached.name, &cached.key}) {
                text->setTextFormat(Qt::PlainText);
                text->prepare(QTransform(), g.font);
            }
            cached.font = g.font;
            cached.nameWidth = metrics.horizontalAdvance(nameText);
        }
        painter.save();
        // Keeps a long name from running into the grid; intersecting preserves the clip already
        // set on the painter.
        painter.setClipRect(row, Qt::IntersectClip);
        painter.drawStaticText(0, row.top(), cached.name);
        // With an average character width of 6 the stop is at 90: a name 50 wide puts its key at
        // 90, one 110 wide at 110.
        painter.drawStaticText(std::max(tabStop, cached.nameWidth), row.top(), cached.key);
        painter.restore();
    }
}

void PatternWindow::resizeEvent(QResizeEvent*) { update(); }

void PatternWindow::mousePressEvent(QMouseEvent* event)
{
    // The first click into a window that did not take the last click only activates it.
    if (clickActivated != this) {
        // The activation signals that follow leave this value alone: the window gaining activation
        // finds itself here, and the one losing it clears only its own entry.
        clickActivated = this;
        if (QMdiSubWindow* frame = subWindow(); frame && frame->mdiArea())
            frame->mdiArea()->setActiveSubWindow(frame);
        setFocus();
        return;
    }
    if (event->button() == Qt::LeftButton)
        leftClick(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        rightClick(event->position().toPoint());
}

void PatternWindow::leftClick(QPoint point)
{
    Document& d = theDocument();
    // Done even when the click misses the cells, and needed before ToggleCell, which edits the
    // current pattern rather than this window's.
    setCurrentPattern(d, patternIndex_);
    int line = 0, step = 0;
    if (!hitCell(point, line, step))
        return;
    // Modes are taken only after a hit, so a click beside the cells leaves them armed. One click
    // uses up one mode, in this order; a second armed mode waits for the next click.
    if (takeMode(ClickMode::ClearBeat)) {
        ClearBeat(d, patternIndex_, step);
    } else if (takeMode(ClickMode::ClearLine)) {
        ClearLine(d, patternIndex_, line);
    } else if (takeMode(ClickMode::AutoFill)) {
        runAutoFillDialog(this, line);
        markDocumentModified(d);  // whichever button ended the dialog
    } else {
        ToggleCell(line, step);
    }
}

// Only the height of the click counts, so a right click on an instrument's name sounds its line
// too.
void PatternWindow::rightClick(QPoint point)
{
    const GridGeometry g = ComputeGridGeometry();
    if (!g.usable() || point.y() < g.gridTop)
        return;
    const int line = (point.y() - g.gridTop) / g.cellHeight;
    if (line <= LinesPerPattern - 1)
        AuditionLine(line);
}

void PatternWindow::keyPressEvent(QKeyEvent* event)
{
    // Key repeat is left out, or holding the space bar would switch between play and stop.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        handleCommand(theDocument().state.IsPlaying ? CMD_STOP : CMD_PLAY);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PatternWindow::handleCommand(int commandId)
{
    Document& d = theDocument();
    switch (commandId) {
    case CMD_PLAY: playPattern(d, patternIndex_); break;
    case CMD_RECORD: playPattern(d, patternIndex_, true); break;
    case CMD_STOP:
        // Stopping from a window also makes its pattern the current one, whichever was playing.
        setCurrentPattern(d, patternIndex_);
        stopPlayback(d);
        break;
    case CMD_RENAME: runRenameDialog(this); break;
    default:
        break;
    }
    // Brings the focus back after a button or dialog, so the space bar reaches keyPressEvent
    // again.
    setFocus();
}

// --- the MDI frame of a pattern window ---

PatternSubWindow::PatternSubWindow(PatternWindow* content) : content_(content)
{
    setWidget(content);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(resourceIcon("PATTERN"));
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        // Other state changes, such as minimising, arrive through the same signal and are ignored.
        if ((before & Qt::WindowActive) != (now & Qt::WindowActive))
            activationChanged(now & Qt::WindowActive);
    });
}

PatternSubWindow::~PatternSubWindow()
{
    // Destroyed with the frame at the end of the run: the slot must not outlive the window.
    const int number = content_->patternNumber();
    // The slot is compared first because a closed window is deleted later, from the event loop; by
    // then its pattern may have been opened again in a new window.
    if (openWindows[size_t(number)] == this)
        openWindows[size_t(number)] = nullptr;
}

void PatternSubWindow::activationChanged(bool active)
{
    // Only a switch to another MDI window forgets the last click activation. The whole frame
    // losing activation to a dialog or prompt (the MDI area keeps this window current) does not,
    // or the next click after the dialog would only activate again.
    if (active) {
        // A window activated without a click takes the mark from the former one, so its own first
        // click only activates.
        if (clickActivated && clickActivated != content_)
            clickActivated = nullptr;
    } else if (clickActivated == content_ && !(mdiArea() && mdiArea()->currentSubWindow() == this)) {
        clickActivated = nullptr;
    }
}

void PatternSubWindow::closeEvent(QCloseEvent* event)
{
    const int number = content_->patternNumber();
    // The slot is emptied and the window counted out together, so a second close event cannot
    // lower the count again.
    if (openWindows[size_t(number)] == this) {
        openWindows[size_t(number)] = nullptr;
        --theDocument().state.OpenPatternWindows;
    }
    QMdiSubWindow::closeEvent(event);
}

// --- the window set ---

QMdiSubWindow* patternWindowOf(int patternNumber)
{
    // Slot 0 exists only so that numbers can index directly; it is never handed out.
    if (patternNumber < 1 || patternNumber > MaxPatterns)
        return nullptr;
    return openWindows[size_t(patternNumber)];
}

PatternWindow* patternContentOf(int patternNumber)
{
    auto* window = static_cast<PatternSubWindow*>(patternWindowOf(patternNumber));
    return window ? window->content() : nullptr;
}

// Opens the window of a pattern, or activates the one already open. Returns nullptr without an MDI
// client or for a number outside 1 to MaxPatterns.
QMdiSubWindow* CreatePatternWindow(int patternNumber)
{
    QMdiArea* client = theMdiClient();
    if (!client || patternNumber < 1 || patternNumber > MaxPatterns)
        return nullptr;
    if (PatternSubWindow* open = openWindows[size_t(patternNumber)]) {
        client->setActiveSubWindow(open);
        return open;
    }
    auto* content = new PatternWindow(patternNumber - 1);
    auto* window = new PatternSubWindow(content);
    window->setWindowTitle(QStringLiteral("%1%2").arg(QString::fromLatin1(PatternCaption)).arg(patternNumber));
    client->addSubWindow(window);
    // Three quarters of the client, held between 320 and 720: a client 800 wide gives 600, one
    // 1200 wide gives 720 and one 300 wide gives 320.
    const int width = std::max(320, std::min(client->width() * 3 / 4, 720));
    window->resize(width, PatternWindowHeight);
    if (patternNumber == 1) {
        window->move(0, 0);
    } else {
        // The default place of a new MDI window: cascaded by a title bar, always inside the client.
        const int step = std::max(1, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window));
        // The number of cascade places that fit. With a client 800 wide, a window 600 wide and a
        // title bar of 20, the width allows 200 / 20 + 1 = 11; if the height allows as many,
        // pattern 12 starts again at the top left.
        const int room = std::max(1, std::min((client->width() - width) / step, (client->height() - PatternWindowHeight) / step) + 1);
        const int place = (patternNumber - 1) % room;
        window->move(place * step, place * step);
    }
    openWindows[size_t(patternNumber)] = window;
    ++theDocument().state.OpenPatternWindows;
    // Marked as already clicked, so the first click in a new window edits a cell instead of only
    // activating.
    clickActivated = content;
    window->show();
    client->setActiveSubWindow(window);
    content->setFocus();
    return window;
}

// Each slot is emptied before its window is deleted, so the destructor finds nothing to clear.
// Deleting does not run closeEvent, which is why the count is set to zero here instead of going
// down window by window.
void CloseAllPatternWindows()
{
    for (int number = 1; number <= MaxPatterns; ++number)
        if (PatternSubWindow* window = std::exchange(openWindows[size_t(number)], nullptr))
            delete window;
    theDocument().state.OpenPatternWindows = 0;
}

// Both numbers must be valid slots, as nothing is checked here. Whatever the target slot held is
// overwritten, also with null when the source has no window, so its window must have been moved or
// closed before.
void movePatternWindowSlot(int fromNumber, int toNumber)
{
    PatternSubWindow* window = std::exchange(openWindows[size_t(fromNumber)], nullptr);
    openWindows[size_t(toNumber)] = window;
    // The window shows the pattern of its slot, so it follows its pattern's new number.
    if (window)
        window->content()->setPatternIndex(toNumber - 1);
}

// --- cells, audition, recording and the play cursor ---

void ToggleCell(int line, int step)
{
    Document& d = theDocument();
    toggleCell(d, currentPattern(d), line, step);
}

void AuditionLine(int line) { auditionLine(theDocument(), line); }

void RecordNote(int line, int step, int velocity)
{
    Document& d = theDocument();
    // Tested ahead of the range check, so a key without a line raises the flag whatever its
    // velocity or step.
    if (line == NoLine) {
        d.state.UnknownKeyFlag = true;
        return;
    }
    // A velocity of 0 is the value of an empty cell, so recording it would erase a note.
    if (velocity == 0 || line < 0 || line >= LinesPerPattern || step < 0 || step >= StepsPerLine)
        return;
    editCell(d, currentPattern(d), line, step, uint8_t(velocity));
}

// Moves the cursor to a step of a pattern given by its index from 0. When that pattern has no
// window or the step is out of range, nothing changes and a cursor shown elsewhere stays.
void MovePlayCursor(int step, int patternIndex)
{
    PatternWindow* window = patternContentOf(patternIndex + 1);
    if (!window || step < 0 || step >= StepsPerLine)
        return;
    // Only one window shows the cursor, so the former one is cleared first.
    if (cursorPattern >= 0 && cursorPattern != patternIndex)
        if (PatternWindow* other = patternContentOf(cursorPattern + 1))
            other->showCursorAt(0);
    const GridGeometry g = window->ComputeGridGeometry();
    window->showCursorAt(g.stepLeft(step, theDocument().state.Division));
    cursorPattern = patternIndex;
}

// The mark is reset even if the window has been closed meanwhile; calling this with no cursor
// shown does nothing.
void ErasePlayCursor()
{
    if (cursorPattern >= 0)
        if (PatternWindow* window = patternContentOf(cursorPattern + 1))
            window->showCursorAt(0);
    cursorPattern = -1;
}

// Arms a mode for the next click on a cell, which takeMode then uses up. Arming again with the
// same prompt leaves that prompt open.
void armClickMode(ClickMode mode, QDialog* prompt)
{
    ArmedMode& armed = modeOf(mode);
    // One prompt per mode: a second arming replaces the first prompt.
    if (armed.prompt != prompt)
        closePrompt(armed.prompt);
    armed.armed = true;
    armed.prompt = prompt;
}

// Only looks; unlike takeMode it leaves the mode and its prompt as they are.
bool clickModeArmed(ClickMode mode) { return modeOf(mode).armed; }
