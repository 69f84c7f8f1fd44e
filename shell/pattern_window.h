#pragma once
// The pattern window "Pattern child": one pattern's grid of 25 lines against the steps of a
// measure, the line names, and the rename, play, record and stop buttons.

#include <QFont>
#include <QStaticText>
#include <QMdiSubWindow>
#include <QWidget>

#include <array>
#include <cstdint>

#include "document/document_change.h"
#include "shell/pattern_painter.h"
#include "shell/shell_context.h"

class QDialog;

constexpr const char* PatternCaption = "Pattern #";
constexpr int PatternWindowHeight = 370;

// Pattern window button commands.
constexpr int CMD_PLAY = 50;
constexpr int CMD_RECORD = 51;
constexpr int CMD_STOP = 52;
constexpr int CMD_RENAME = 53;

struct GridGeometry {
    int gridTop = 0;
    int cellHeight = 0;
    int gridLeft = 0;
    int cellWidth = 0;
    int averageCharWidth = 0;
    QFont font;

    bool usable() const { return cellHeight >= 1 && cellWidth >= 1; }
    int stepLeft(int step, int division) const { return gridLeft + (step / division) * BeatGap + step * cellWidth; }
    int lineTop(int line) const { return gridTop + line * cellHeight; }
    // Cell (line, step), right and bottom exclusive, inside its grid lines.
    QRect cellRect(int line, int step, int division) const;
};

class PatternWindow : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    PatternWindow(int patternIndex, QWidget* parent = nullptr);
    ~PatternWindow() override;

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

    // The play cursor's column in this window (x 0: none).
    void showCursorAt(int x);
    int cursorX() const { return cursorX_; }

    // The hit test of a left click: true with line and step when it lies on a cell.
    bool hitCell(QPoint point, int& line, int& step) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void leftClick(QPoint point);
    void rightClick(QPoint point);
    PatternLayout pictureLayout(const GridGeometry& geometry) const;
    void paintLineNames(QPainter& painter, const GridGeometry& geometry, const QRect& area);

    int patternIndex_;
    int cursorX_ = 0;
    // The grid and cells as last painted; every paint first brings it up to date with the
    // document, so whatever changed the cells only has to ask for a repaint.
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
void ToggleCell(int line, int step);
void AuditionLine(int line);
void RecordNote(int line, int step, int velocity);
void MovePlayCursor(int step, int patternIndex);
void ErasePlayCursor();

// The armed click modes of "Clear beat", "Clear a line" and "Auto Generator", with their prompts.
enum class ClickMode { ClearBeat, ClearLine, AutoFill };
void armClickMode(ClickMode mode, QDialog* prompt);
bool clickModeArmed(ClickMode mode);
