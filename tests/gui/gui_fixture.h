#pragma once
// The running program for GUI tests: private settings, the test MIDI devices as the chosen
// ones, a manual engine timer, and the frame with its windows as start-up builds them.

#include <QPoint>
#include <QRegion>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

class FrameWindow;
class PatternWindow;
struct Document;

// The program started as at start-up, with private settings that choose the test recorder as
// output device (and the test input as input device when asked) unless it is a first start,
// stopped again at the end.
class RunningProgram {
public:
    struct Options {
        bool manualTimer = true;  // the test ticks the engine itself
        bool testInput = true;
        bool devicesChosen = true;  // false: a first start, no MIDI settings stored
    };
    explicit RunningProgram(Options options);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    FrameWindow* frame() const { return frame_; }
    // Ends the program and starts it again on the same settings, as a user restarting it.
    void restart();

private:
    testing_support::PrivateSettings settings_;
    FrameWindow* frame_ = nullptr;
};

class ProgramFixture {
public:
    ProgramFixture();
    ~ProgramFixture();

    FrameWindow* frame() const { return program_.frame(); }
    Document& document() const;
    // The open window of a pattern number, or nullptr.
    PatternWindow* pattern(int number) const;

    // Back to one empty pattern window, nothing modified, not playing.
    void reset();
    // The program ended and started again on the same settings.
    void restart();

    // Answers the file choosers in place of the dialogs; counts how often they were asked.
    void answerFileChooser(std::optional<std::string> path);
    int fileChooserCalls() const { return fileChooserCalls_; }

private:
    void showFrame();
    void activateFrame();

    RunningProgram program_{RunningProgram::Options{}};
    std::optional<std::string> chooserAnswer_;
    int fileChooserCalls_ = 0;
};

// The colour shown at a point of a grab, in the widget's own coordinates at any pixel ratio.
QColor pixelAt(const QImage& shot, QPoint logical);
QColor pixelAt(QWidget* widget, QPoint logical);

// The image of a widget as it paints itself now.
QImage shotOf(QWidget* widget);
// The widget's pixels as the backing store holds them for the screen (a grab paints anew);
// null when the backing store is not an image.
QImage shownOf(QWidget* widget);
// Keeps an image under <build>/tests/gui/screens/<name>@<pixel ratio>x.png for a reviewer to
// open; the path it was written to.
QString keepScreenshot(const QImage& image, const QString& name);

// Client point in the middle of cell (line, step) of the window.
QPoint cellCentre(PatternWindow* window, int line, int step);
void clickWindow(PatternWindow* window, QPoint point, Qt::MouseButton button = Qt::LeftButton);

// Records the regions the window paints from now on.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget);
    const std::vector<QRegion>& regions() const { return regions_; }
    void clear() { regions_.clear(); }
    QRegion united() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QRegion> regions_;
};

// Runs the dialog that the next modal exec opens through `action` (then closes it by `done`).
void onNextModalDialog(std::function<void(QDialog*)> action);

// main() of a GUI test program: offscreen, no splash, outside any session, then the Qt Test class.
#define VAMELKO_GUI_TEST_MAIN(TestClass)               \
    int main(int argc, char* argv[])                   \
    {                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");       \
        qputenv("TARVENOLI_NO_SPLASH", "1");           \
        qunsetenv("NSM_URL"); /* no session manager */ \
        QApplication application(argc, argv);          \
        TestClass test;                                \
        return QTest::qExec(&test, argc, argv);        \
    }
