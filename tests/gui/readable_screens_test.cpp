// What a new user reads at a glance, on images of the real windows (kept under
// <build>/tests/gui/screens/, @2x under QT_SCALE_FACTOR=2): every velocity colour against an
// empty cell, the song window's pattern numbers, and the first pattern window, the minimised
// windows and the control bar in small frames.

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include <cmath>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_painter.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/aux_windows.h"
#include "ui/shell/command_table.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/work_file_commands.h"
#include "ui/shell/workspace_fit.h"
#include "ui/windows/song_window.h"

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(QColor colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString sizeName(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

class ReadableScreensTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init()
    {
        program->reset();
        program->frame()->resize(1024, 768);
        QCoreApplication::processEvents();
    }

    // Each Loudness step on line 0, an empty cell after them; the cell colours on the window's image.
    void everyVelocityStandsOutFromAnEmptyCell()
    {
        Document& d = program->document();
        d.values.Division = 4;
        d.values.BeatsPerMeasure = 4;
        const int classes = int(std::size(LoudnessValues));
        for (int step = 0; step < classes; ++step) setCellAt(d, 0, 0, step, uint8_t(LoudnessValues[step]));
        PatternWindow* window = program->pattern(1);
        window->subWindow()->resize(900, 640);  // cells large enough for their edges
        QCoreApplication::processEvents();
        const QImage shot = shotOf(window);
        keepScreenshot(shot, QStringLiteral("grid-velocities"));
        const GridGeometry g = window->ComputeGridGeometry();
        QVERIFY(g.cellWidth >= 12 && g.cellHeight >= 12);
        const QRect emptyCell = g.cellRect(0, classes + 1, d.values.Division);
        const QColor empty = pixelAt(shot, emptyCell.center());
        // An empty cell is flat: one colour from its corner to its middle.
        QCOMPARE(pixelAt(shot, emptyCell.topLeft() + QPoint(1, 1)), empty);
        QCOMPARE(pixelAt(shot, emptyCell.bottomRight() - QPoint(1, 1)), empty);
        for (int step = 0; step < classes; ++step) {
            const QRect cell = g.cellRect(0, step, d.values.Division);
            const QColor fill = pixelAt(shot, cell.center());
            QCOMPARE(fill, velocityColor(uint8_t(LoudnessValues[step])));
            // A filled cell is raised: its edges differ from its face.
            const QColor topLeft = pixelAt(shot, cell.topLeft()), bottomRight = pixelAt(shot, cell.bottomRight());
            QVERIFY2(topLeft != fill || bottomRight != fill,
                     qPrintable(fill.name() + topLeft.name() + bottomRight.name() + QString::number(g.cellHeight)));
            QVERIFY2(bottomRight != empty, qPrintable(fill.name()));
            if (step > 0) QVERIFY(fill != pixelAt(shot, g.cellRect(0, step - 1, d.values.Division).center()));
        }
        const QColor lightest = velocityColor(uint8_t(LoudnessValues[0]));
        QVERIFY2(contrast(lightest, empty) >= 1.5,
                 qPrintable(
                     QStringLiteral("%1 on %2: %3").arg(lightest.name(), empty.name()).arg(contrast(lightest, empty))));
    }

    // Both lists of the song window show each pattern's number beside its title, in view even
    // beside the longest title.
    void songListsShowPatternNumbersInView()
    {
        Document& d = program->document();
        DispatchCommand(CMD_CREATE_PATTERN);
        DispatchCommand(CMD_CREATE_PATTERN);
        setPatternTitle(d, 1, "Fill");
        setPatternTitle(d, 2, std::string(TitleSize - 1, 'W'));
        const uint8_t song[] = {2, 1, 3, 2};
        std::copy(std::begin(song), std::end(song), d.tables.songVector);
        QMdiSubWindow* sub = auxWindow(AuxWindow::Song);
        sub->showNormal();
        auto* window = qobject_cast<SongWindow*>(sub->widget());
        QVERIFY(window);
        window->refresh();
        QCoreApplication::processEvents();
        keepScreenshot(shotOf(sub), QStringLiteral("song-window"));
        for (const int id : {SongWindow::PatternSelectionId, SongWindow::SongListId}) {
            auto* list = platform::controlById<QListWidget>(window, id);
            QVERIFY(list->count() >= 3);
            for (int row = 0; row < list->count(); ++row) {
                const QString text = list->item(row)->text();
                const QString number = QStringLiteral("#%1 ").arg(id == SongWindow::SongListId ? song[row] : row + 1);
                QVERIFY2(text.contains(number), qPrintable(text));
                // Everything up to the number lies inside the list, after the tab stops there are.
                const QString upToNumber = text.left(text.indexOf(number) + number.size());
                const int tabs = int(upToNumber.count(QLatin1Char('\t')));
                const int reach =
                    (tabs ? 20 * LayoutUnitX() : 0) + list->fontMetrics().horizontalAdvance(upToNumber.mid(tabs));
                QVERIFY2(reach < list->viewport()->width(), qPrintable(text));
            }
        }
        sub->showMinimized();
    }

    // A first start: the first pattern window takes the workspace the minimised windows leave.
    void firstStartFillsTheFreeWorkspace()
    {
        program->restart();
        QCoreApplication::processEvents();
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        QMdiArea* client = theMdiClient();
        const QRect free = freeWorkspace(client);
        QCOMPARE(window->subWindow()->geometry(), free);
        // Readable: the line names at least as large as the system's text when the lines allow.
        const GridGeometry g = window->ComputeGridGeometry();
        const int systemText = QFontMetrics(QApplication::font()).height();
        // The names reach the system's text size wherever the screen has room for 25 lines of it.
        // A beat in it for the picture of the program that the README shows (written to the
        // sources when asked: TARVENOLI_WRITE_README_PICTURE=1).
        Document& d = program->document();
        for (int step = 0; step < 16; ++step) {
            setCellAt(d, 0, 0, step, step % 4 == 0 ? 127 : 0);
            setCellAt(d, 0, 6, step, uint8_t(LoudnessValues[size_t(step % 6)]));
            if (step % 8 == 4) setCellAt(d, 0, 3, step, 100);
        }
        window->update();
        QCoreApplication::processEvents();
        const QImage picture = shotOf(program->frame());
        keepScreenshot(picture, QStringLiteral("first-start"));
        if (qEnvironmentVariableIntValue("TARVENOLI_WRITE_README_PICTURE") == 1 && picture.devicePixelRatio() == 1.0)
            QVERIFY(picture.save(QStringLiteral(VAMELKO_SOURCE_DIR "/docs/screenshot.png")));
        const int title = window->subWindow()->height() - window->height();
        if (free.height() >= title + g.gridTop + LinesPerPattern * systemText) {
            QVERIFY2(g.cellHeight >= systemText,
                     qPrintable(QStringLiteral("%1 < %2").arg(g.cellHeight).arg(systemText)));
            QVERIFY(QFontMetrics(g.font).height() >= systemText);
        }
    }

    // File > New and an opened work file show their first window as a first start does,
    // whatever size the last one had.
    void aFreshDocumentFillsTheFreeWorkspaceAsAFirstStartDoes_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("File > New") << false;
        QTest::newRow("a work file opened") << true;
    }
    void aFreshDocumentFillsTheFreeWorkspaceAsAFirstStartDoes()
    {
        QFETCH(bool, open);
        program->pattern(1)->subWindow()->setGeometry(20, 20, 300, 200);
        if (open)
            openWorkFile(VAMELKO_SOURCE_DIR "/fuzz/corpus/work_file/new_version.rvx");
        else
            DispatchCommand(CMD_FILE_NEW);
        QCoreApplication::processEvents();
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        QCOMPARE(window->subWindow()->geometry(), freeWorkspace(theMdiClient()));
    }

    // Where 25 readable lines fit with room to spare, they are shown whole, the grid's closing
    // line included, without a scroll bar: at every height, also where the lines fill the
    // window to its last pixel.
    void linesThatFitNeedNoScrollBar()
    {
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        QScrollBar* lines = nullptr;
        for (QScrollBar* bar : window->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Vertical) lines = bar;
        QVERIFY(lines);
        for (int height = 700; height <= 800; ++height) {
            window->resize(1200, height);
            window->repaint();
            QVERIFY2(!lines->isVisible(), qPrintable(QStringLiteral("height %1").arg(height)));
        }
    }

    // Small frames: every minimised window clear of the grid, the grid in view, every control of
    // the bar whole.
    void smallFramesKeepTheGridAndControlsInView_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("700x500") << QSize(700, 500);
        QTest::newRow("500x420") << QSize(500, 420);
    }
    void smallFramesKeepTheGridAndControlsInView()
    {
        QFETCH(QSize, size);
        program->restart();
        FrameWindow* frame = program->frame();
        frame->resize(size);
        QCoreApplication::processEvents();
        keepScreenshot(shotOf(frame), QStringLiteral("frame-small-") + sizeName(size));
        QMdiArea* client = theMdiClient();
        PatternWindow* window = program->pattern(1);
        const GridGeometry g = window->ComputeGridGeometry();
        QVERIFY(g.usable());
        // The line names in the system's text size at least; lines that do not fit scroll.
        const int systemPixels = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).pixelSize();
        QVERIFY2(QFontInfo(g.font).pixelSize() >= systemPixels,
                 qPrintable(QStringLiteral("%1 < %2").arg(QFontInfo(g.font).pixelSize()).arg(systemPixels)));
        // What shows of the grid: all of it but what its scroll bars reach.
        const QRect grid(window->mapTo(client->viewport(), QPoint(0, g.gridTop)),
                         QSize(window->width() - g.scrollRange, LinesPerPattern * g.cellHeight + 1 - g.scrollRangeY));
        QVERIFY2(client->viewport()->rect().contains(grid), qPrintable(sizeName(size)));
        if (g.scrollRangeY > 0) {
            // Scrolled to the end, the last line shows whole above the bottom of the window.
            QVERIFY(window->lineScrollBar()->isVisible());
            window->lineScrollBar()->setValue(window->lineScrollBar()->maximum());
            const GridGeometry end = window->ComputeGridGeometry();
            QCOMPARE(end.scrollY, g.scrollRangeY);
            QVERIFY(end.lineTop(LinesPerPattern) <= window->height() - end.scrollBarHeight);
            int line = -1, step = -1;
            QVERIFY(window->hitCell(QPoint(end.gridLeft + 2, end.lineTop(LinesPerPattern - 1) + 2), line, step));
            QCOMPARE(line, LinesPerPattern - 1);
            window->update();
            QCoreApplication::processEvents();
            keepScreenshot(shotOf(frame), QStringLiteral("frame-small-scrolled-") + sizeName(size));
        }
        int minimised = 0;
        for (QMdiSubWindow* other : client->subWindowList()) {
            if (!other->isMinimized()) continue;
            ++minimised;
            QVERIFY2(!other->geometry().intersects(grid), qPrintable(other->windowTitle()));
            QVERIFY2(client->viewport()->rect().contains(other->geometry()), qPrintable(other->windowTitle()));
        }
        QCOMPARE(minimised, 4);
        ControlBar* bar = theControlBar();
        for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isVisible()) continue;
            QVERIFY2(bar->rect().contains(child->geometry()), qPrintable(child->objectName()));
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
};

VAMELKO_GUI_TEST_MAIN(ReadableScreensTest)
#include "readable_screens_test.moc"
