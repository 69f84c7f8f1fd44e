// What a user sees at the common screen sizes, kept as images of the run under
// <build>/tests/gui/screens/ (name@1x.png, or @2x under QT_SCALE_FACTOR=2): the frame and a
// pattern window at Division 16 while a pattern plays, in the light and a dark palette. Checks
// the playing band at the current step, a filled cell's colour, the control bar's controls
// inside the bar, and every window's title bar inside the client after the frame shrank.

#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyleFactory>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_painter.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/workspace_fit.h"

namespace {
constexpr int PlayingStep = 5;
constexpr int FilledLine = 2, FilledStep = 9;

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QPalette darkPalette()
{
    QPalette dark;
    const QColor face(0x35, 0x35, 0x35), text(0xe6, 0xe6, 0xe6);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base}) dark.setColor(role, face);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, text);
    dark.setColor(QPalette::Light, face.lighter(150));
    dark.setColor(QPalette::Mid, face.darker(120));
    dark.setColor(QPalette::Dark, face.darker(150));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}
}  // namespace

class ScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

    PatternWindow* playingPattern()
    {
        Document& d = program->document();
        d.values.Division = 16;
        d.values.BeatsPerMeasure = 4;
        for (int line = 0; line < LinesPerPattern; line += 3)
            for (int step = line % 4; step < 64; step += 4)
                setCellAt(d, 0, line, step, uint8_t(LoudnessValues[(line + step) % 6]));
        setCellAt(d, 0, FilledLine, FilledStep, 127);
        PatternWindow* window = program->pattern(1);
        window->update();
        MovePlayCursor(PlayingStep, 0);
        QCoreApplication::processEvents();
        return window;
    }

    // The band is at the playing step, the filled cell in its colour, on the image of the window.
    void checkPattern(PatternWindow* window, const QImage& shot, bool dark)
    {
        const Document& d = program->document();
        const GridGeometry g = window->ComputeGridGeometry();
        QVERIFY(g.cellWidth >= 10);
        QCOMPARE(pixelAt(shot, g.cellRect(FilledLine, FilledStep, d.values.Division).center()),
                 velocityColor(127, dark));
        const QColor highlight = window->palette().color(QPalette::Highlight);
        const QPoint band = g.cellRect(1, PlayingStep, d.values.Division).center();
        const QPoint beside = g.cellRect(1, PlayingStep + 2, d.values.Division).center();
        QVERIFY(cellAt(d, 0, 1, PlayingStep) == 0 && cellAt(d, 0, 1, PlayingStep + 2) == 0);
        QVERIFY2(distance(pixelAt(shot, band), highlight) * 3 < distance(pixelAt(shot, beside), highlight) * 2,
                 qPrintable(pixelAt(shot, band).name() + " " + pixelAt(shot, beside).name()));
        // Empty cells and grid lines follow the palette.
        QCOMPARE(pixelAt(shot, beside), QColor(cellFace(window->palette().color(QPalette::Button).rgb())));
        QCOMPARE(pixelAt(shot, QPoint(g.stepLeft(PlayingStep + 2, d.values.Division), beside.y())),
                 window->palette().color(QPalette::WindowText));
    }

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }
    void cleanup()
    {
        ErasePlayCursor();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void frameAndPatternAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("800x560") << QSize(800, 560);
    }
    void frameAndPatternAtEverySize()
    {
        QFETCH(QSize, size);
        FrameWindow* frame = program->frame();
        frame->resize(size);
        QCoreApplication::processEvents();
        PatternWindow* window = playingPattern();
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const QImage frameShot = shotOf(frame);
        keepScreenshot(frameShot, QStringLiteral("frame-") + name);
        checkPattern(window, shotOf(window), false);

        // Maximised in that frame: the grid fills the client, and still shows the band and colours.
        window->subWindow()->showMaximized();
        QCoreApplication::processEvents();
        const QImage maximised = shotOf(window);
        keepScreenshot(maximised, QStringLiteral("pattern-") + name);
        checkPattern(window, maximised, false);
        // The line names follow the line height up to a third above the control bar's text,
        // and the buttons grow with them, never below their own size.
        const GridGeometry g = window->ComputeGridGeometry();
        const int barText = theControlBar()->fontMetrics().height();
        const int nameText = QFontMetrics(g.font).height();
        QVERIFY2(nameText * 3 <= barText * 4, qPrintable(QStringLiteral("%1 against %2").arg(nameText).arg(barText)));
        auto* play = platform::controlById<QWidget>(window, CMD_PLAY);
        QVERIFY(play);
        QVERIFY(play->height() >= 16 + 2);
        if (nameText > barText) QVERIFY(play->height() > 16 + 2);
        window->subWindow()->showNormal();
        QCoreApplication::processEvents();
    }

    void controlBarFitsEveryControl_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x560") << QSize(800, 560);
        QTest::newRow("640x480: the slider narrower") << QSize(640, 480);
        QTest::newRow("560x400: no caption") << QSize(560, 400);
    }
    void controlBarFitsEveryControl()
    {
        QFETCH(QSize, size);
        FrameWindow* frame = program->frame();
        frame->resize(size);
        QCoreApplication::processEvents();
        ControlBar* bar = theControlBar();
        QVERIFY(bar);
        QCOMPARE(bar->width(), frame->centralWidget()->width());
        keepScreenshot(shotOf(bar), QStringLiteral("control-bar-%1x%2").arg(size.width()).arg(size.height()));
        for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) continue;
            QVERIFY2(bar->rect().contains(child->geometry()),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in a bar %6 wide")
                                    .arg(child->objectName() + child->property("controlClass").toString())
                                    .arg(child->x())
                                    .arg(child->y())
                                    .arg(child->width())
                                    .arg(child->height())
                                    .arg(bar->width())));
            // Labels show their whole text.
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }

    void titleBarsStayInsideWhenTheFrameShrinks()
    {
        FrameWindow* frame = program->frame();
        frame->resize(1920, 1080);
        QCoreApplication::processEvents();
        QMdiArea* client = theMdiClient();
        // Windows spread over the large client: every auxiliary one shown, one near each far edge.
        for (QMdiSubWindow* window : client->subWindowList())
            if (window->isMinimized()) window->showNormal();
        DispatchCommand(CMD_CREATE_PATTERN);
        DispatchCommand(CMD_CREATE_PATTERN);
        program->pattern(2)->subWindow()->move(client->width() - 200, 100);
        program->pattern(3)->subWindow()->move(300, client->height() - 40);
        auxWindow(AuxWindow::Song)->showMinimized();
        QCoreApplication::processEvents();

        frame->resize(800, 560);
        QCoreApplication::processEvents();
        keepScreenshot(shotOf(frame), QStringLiteral("frame-shrunk-800x560"));
        for (QMdiSubWindow* window : client->subWindowList())
            QVERIFY2(titleBarVisible(window), qPrintable(window->windowTitle()));
        // The client can be scrolled to a window that lies partly outside.
        program->pattern(2)->subWindow()->move(client->viewport()->width() - 100, 20);
        QTRY_VERIFY(client->horizontalScrollBar()->isVisible());
    }

    // A repaint of the whole window, strips of it and a grab all show the same pixels, scrolled
    // or not, with every cell colour and the band.
    void wholeRepaintShowsWhatStripsShow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("800x560, scrolled") << QSize(800, 560);
    }
    void wholeRepaintShowsWhatStripsShow()
    {
        QFETCH(QSize, size);
        program->frame()->resize(size);
        QCoreApplication::processEvents();
        PatternWindow* window = playingPattern();
        window->subWindow()->showMaximized();
        Document& d = program->document();
        for (int step = 0; step < 64; ++step)
            setCellAt(d, 0, 1, step, uint8_t(step % 7 ? LoudnessValues[step % 6] : 0));
        if (QScrollBar* scroll = window->gridScrollBar(); scroll->isVisible()) scroll->setValue(scroll->maximum() / 3);
        QCoreApplication::processEvents();

        // The line names and the grid, not the buttons above them.
        const GridGeometry g = window->ComputeGridGeometry();
        const QRect grid(QPoint(0, g.gridTop) * window->devicePixelRatioF(),
                         QSize(window->width(), LinesPerPattern * g.cellHeight + 1) * window->devicePixelRatioF());
        window->repaint();
        const QImage whole = shownOf(window).copy(grid);
        // Strips that end on a step's left grid line, narrow (drawn straight in) and wide (drawn
        // once a row and streamed), over a backing store spoiled first: a pixel no strip paints
        // shows.
        const int steps = d.values.Division * d.values.BeatsPerMeasure;
        for (const int stepsPerStrip : {1, steps / 2}) {
            static_cast<QImage*>(window->window()->backingStore()->paintDevice())->fill(Qt::magenta);
            int x = 0;
            for (int step = stepsPerStrip; step < steps; step += stepsPerStrip) {
                const int edge = g.stepLeft(step, d.values.Division);
                if (edge < x || edge >= window->width()) continue;
                window->repaint(QRect(x, 0, edge - x + 1, window->height()));
                x = edge + 1;
            }
            window->repaint(QRect(x, 0, window->width() - x, window->height()));
            QCOMPARE(shownOf(window).copy(grid), whole);
        }
        // A grab draws the grid alike (the toolkit places the names' glyphs its own way there).
        const QRect cells = grid.adjusted(qRound(g.gridLeft * window->devicePixelRatioF()), 0, 0, 0);
        QCOMPARE(shotOf(window).convertToFormat(QImage::Format_RGB32).copy(cells),
                 whole.copy(cells.translated(0, -grid.top())));
        window->subWindow()->showNormal();
    }

    void darkPaletteGivesADarkGrid()
    {
        QApplication::setPalette(darkPalette());
        program->frame()->resize(1280, 720);
        QCoreApplication::processEvents();
        PatternWindow* window = playingPattern();
        QVERIFY(isDarkColour(window->palette().color(QPalette::Button).rgb()));
        const QImage shot = shotOf(window);
        keepScreenshot(shot, QStringLiteral("pattern-dark-1280x720"));
        keepScreenshot(shotOf(program->frame()), QStringLiteral("frame-dark-1280x720"));
        checkPattern(window, shot, true);
        // The auxiliary windows take the dark face too.
        for (AuxWindow which : {AuxWindow::DrumKit, AuxWindow::Song, AuxWindow::PatternList, AuxWindow::Librarian}) {
            auxWindow(which)->showNormal();
            QCoreApplication::processEvents();
            QWidget* content = auxWindow(which)->widget();
            const QImage aux = shotOf(content);
            keepScreenshot(aux, QStringLiteral("aux-dark-%1").arg(int(which)));
            QVERIFY(isDarkColour(pixelAt(aux, QPoint(1, content->height() - 2)).rgb()));
        }
    }
};

VAMELKO_GUI_TEST_MAIN(ScreensTest)
#include "screens_test.moc"
