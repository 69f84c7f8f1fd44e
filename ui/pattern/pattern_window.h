#pragma once
// The pattern window "Pattern child": one pattern's grid of 25 lines against the steps of a
// measure, the line names, and the rename, play, record and stop buttons.

#include <QFont>
#include <QMdiSubWindow>
#include <QStaticText>
#include <QWidget>

#include <array>
#include <cstdint>

#include "document/document_change.h"
#include "ui/pattern/groove_painting.h"
#include "ui/pattern/pattern_painter.h"
#include "ui/widgets/window_context.h"

class QDialog;
class QHelpEvent;
class QMouseEvent;
class QScrollBar;
class QWheelEvent;
enum class SelectionCommand;

constexpr const char* PatternCaption = "Pattern #";
constexpr int PatternWindowHeight = 370;
// The ruler above the grid marks the sounding step in a strip this high above the top line.
constexpr int RulerMarkHeight = 5;

// Pattern window button commands.
constexpr int CMD_PLAY = 50;
constexpr int CMD_RECORD = 51;
constexpr int CMD_STOP = 52;
constexpr int CMD_RENAME = 53;

// In window coordinates: the grid scrolls by scrollX under the fixed line-name column, which
// ends at gridLeft, and by scrollY (lines and names together) under the fixed strip above
// gridTop.
struct GridGeometry {
    int gridTop = 0;
    int cellHeight = 0;
    int gridLeft = 0;
    int cellWidth = 0;
    int averageCharWidth = 0;
    int scrollX = 0;
    int scrollRange = 0;      // how far the grid can scroll sideways (0: it fits)
    int scrollBarHeight = 0;  // the room the scroll bar takes below the grid, while it shows
    int scrollY = 0;
    int scrollRangeY = 0;    // how far the lines can scroll up (0: all 25 fit)
    int scrollBarWidth = 0;  // the room the upright scroll bar takes right of the grid
    QFont font;

    bool operator==(const GridGeometry&) const = default;
    bool usable() const { return cellHeight >= 1 && cellWidth >= 1; }
    int stepLeft(int step, int division) const
    {
        return gridLeft - scrollX + (step / division) * BeatGap + step * cellWidth;
    }
    int lineTop(int line) const { return gridTop - scrollY + line * cellHeight; }
    // The line at a height of the window, or -1 above the lines and below the last.
    int lineAt(int y) const;
    // The step at a distance right of the grid's left edge; a gap after a beat counts to the next.
    int stepAt(int x, int division) const;
    // Cell (line, step), right and bottom exclusive, inside its grid lines.
    QRect cellRect(int line, int step, int division) const;
};

class PatternWindow : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    PatternWindow(WindowContext context, int patternIndex, QWidget* parent = nullptr);
    ~PatternWindow() override;

    const WindowContext& windowContext() const { return context_; }
    int patternIndex() const { return patternIndex_; }
    // A deleted pattern below this one moved it down one place.
    void setPatternIndex(int patternIndex);
    int patternNumber() const { return patternIndex_ + 1; }
    QMdiSubWindow* subWindow() const;

    GridGeometry ComputeGridGeometry() const;
    void handleCommand(int commandId) override;

    // "Pattern #" n "  - " title.
    QString caption() const;
    void updateCaption();
    // Repaints the cell (line, step), or the line-name column.
    void repaintCell(int line, int step);
    void repaintLineNames();
    // Repaints what a change of the document names in this window, and only that.
    void documentChanged(const DocumentChange& change);

    // The playing step shown in this window (-1: none), and the left edge of its column (0: none).
    void showPlayStep(int step);
    int playStep() const { return playStep_; }
    int cursorX() const;
    // The playing band's strip of a step with its mark in the ruler, in window coordinates.
    QRect playBandRect(int step) const;
    // The ruler above the grid: the beats' numbers and the steps' ticks (window coordinates).
    QRect rulerRect(const GridGeometry& geometry) const;

    // The hit test of a left click: true with line and step when it lies on a cell.
    bool hitCell(QPoint point, int& line, int& step) const;

    // The keyboard's focus cell and the selected rectangle of cells (x steps, y lines; empty:
    // none).
    QPoint focusCell() const { return focusCell_; }
    QRect selectedCells() const { return selection_; }
    QScrollBar* gridScrollBar() const { return scrollBar_; }
    // Acts on the selected rectangle, or on the focus cell when none is selected
    // (selection_input.cpp).
    void runSelectionCommand(SelectionCommand command);
    QScrollBar* lineScrollBar() const { return lineScrollBar_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const Document& document() const { return context_.document; }
    void leftClick(QPoint point);
    void rightClick(QPoint point);
    // The groove's clicks, wheel and tips (cell_groove_input.cpp); true when they took the event.
    bool grooveClick(QMouseEvent* event);
    bool grooveWheel(QWheelEvent* event);
    bool grooveToolTip(QHelpEvent* event);
    PatternLayout pictureLayout(const GridGeometry& geometry) const;
    void paintLineNames(QPainter& painter, const GridGeometry& geometry, const QRect& area);
    void paintKeyboardMarks(QPainter& painter, const GridGeometry& geometry);
    void paintRuler(QPainter& painter, const GridGeometry& geometry, const QRect& area);
    // Scroll bar, buttons: follow the geometry of the window's present size and Division.
    void fitToGeometry(const GridGeometry& geometry);

    // Keyboard and wheel editing.
    bool editKey(QKeyEvent* event);
    void moveFocusCell(int dLine, int dStep, bool select);
    // Shift+drag, the selection's keys and the grid's tooltip; true when it took the event.
    bool selectionEvent(QEvent* event);
    // The focus cell := focus; with `select` the rectangle from anchor to focus is selected,
    // otherwise nothing is.
    void selectCells(QPoint anchor, QPoint focus, bool select);
    // The cell under a point, or the nearest one when the point is outside the grid.
    QPoint cellNear(QPoint point) const;
    void showSelectionStatus();
    void paintSelection(QPainter& painter);
    void revealFocusCell();
    void updateCells(const QRect& cells);
    QRect cellsRect(const QRect& cells) const;
    // One edit of the document: every cell of the rectangle set to the velocity.
    void setCells(const QRect& cells, uint8_t velocity);

    WindowContext context_;
    int patternIndex_;
    int playStep_ = -1;
    QPoint focusCell_{0, 0};
    QPoint selectionAnchor_{0, 0};
    bool dragging_ = false;  // a Shift+drag is drawing the selection
    QRect selection_;
    bool keyboardInUse_ = false;  // the focus cell shows once the keys have moved or used it
    int wheelTurn_ = 0;           // the wheel's rotation not yet turned into steps
    int grooveWheelTurn_ = 0;     // the same, turned with a modifier over a cell
    QScrollBar* scrollBar_ = nullptr;
    QScrollBar* lineScrollBar_ = nullptr;
    qreal buttonScale_ = 1.0;
    // What the scroll bar and buttons were last fitted to: a paint refits only after a change.
    GridGeometry fittedGeometry_;
    QSize fittedSize_;
    // Paints the grid from the document's cells, so whatever changed them only has to ask for a
    // repaint.
    PatternPicture picture_;
    struct LineNameText {
        QStaticText name;
        QStaticText key;
        QFont font;
        int nameWidth = 0;
    };
    std::array<LineNameText, 25> lineNames_;
    ScopedListener listening_;
};

// The pattern window's MDI frame: switches the menus and the current pattern on activation.
class PatternSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit PatternSubWindow(PatternWindow* content);
    ~PatternSubWindow() override;
    PatternWindow* content() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void activationChanged(bool active);
    PatternWindow* content_;
};

PatternWindow* patternContentOf(int patternNumber);
// Moves the open window of one pattern number to another (Delete Pattern), renumbering it.
void movePatternWindowSlot(int fromNumber, int toNumber);

// The engine's view of the window set.
void AuditionLine(int line);
void RecordNote(int line, int step, int velocity);
void MovePlayCursor(int step, int patternIndex);
void ErasePlayCursor();

// The armed click modes of "Clear beat", "Clear a line" and "Auto Generator", with their prompts.
enum class ClickMode { ClearBeat, ClearLine, AutoFill };
void armClickMode(ClickMode mode, QDialog* prompt);
bool clickModeArmed(ClickMode mode);
// Escape: every armed mode disarmed and its prompt closed, nothing changed; true if one was.
bool cancelClickModes();
