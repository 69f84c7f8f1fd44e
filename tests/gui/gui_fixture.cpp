/*
 * Starts the real program inside a test and gives the tests ways to drive and observe it. A
 * fixture owns the running program, answers its file choosers through a hook and can return it to
 * a fresh document between tests. The free functions read pixels from widgets, click in pattern
 * windows and act on modal dialogs, relying on the event loop being run for their effects to
 * arrive.
 */
#include "gui_fixture.h"

#include <QApplication>
#include <QBackingStore>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QPaintEvent>
#include <QTimer>

#include "document/document.h"
#include "engine/engine_test_seam.h"
#include "engine/pelosyn.h"
#include "platform/midi_test_devices.h"
#include "platform/settings_store.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/command_table.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"
#include "ui/shell/startup.h"
#include "ui/widgets/file_chooser.h"

RunningProgram::RunningProgram(Options options)
{
    platform::installTestMidiDevices();
    if (options.devicesChosen) {
        // Written before startProgram, so that start-up already finds the devices chosen.
        platform::writeSetting(platform::MidiSettingsKey, "Output", platform::TestRecorderName);
        platform::writeSetting(platform::MidiSettingsKey, "Input", options.testInput ? platform::TestInputName : "");
    }
    engine::setManualTimer(options.manualTimer);
    frame_ = startProgram("");
}

void RunningProgram::restart()
{
    // The settings and test devices outlive this step, but frame_ is replaced, so callers must
    // fetch frame() again.
    shutDownProgram();
    frame_ = startProgram("");
}

RunningProgram::~RunningProgram()
{
    // Undoes the constructor in reverse: the program ends while the test devices are still
    // installed.
    shutDownProgram();
    engine::setManualTimer(false);
    platform::removeTestMidiDevices();
}

ProgramFixture::ProgramFixture()
{
    // The hook captures this, so the destructor clears it. As program_ is a member, start-up runs
    // before the hook is set and shutdown after it is gone.
    setFileChooserHook([this](const FileChoice&) {
        ++fileChooserCalls_;
        return chooserAnswer_;
    });
    showFrame();
}

void ProgramFixture::showFrame()
{
    QVERIFY(frame());
    frame()->resize(1024, 768);
    QVERIFY(QTest::qWaitForWindowExposed(frame()));
    activateFrame();
}

ProgramFixture::~ProgramFixture() { setFileChooserHook({}); }

void ProgramFixture::restart()
{
    program_.restart();
    showFrame();
}

Document& ProgramFixture::document() const { return theDocument(); }

PatternWindow* ProgramFixture::pattern(int number) const { return patternContentOf(number); }

void ProgramFixture::reset()
{
    Document& d = theDocument();
    if (d.session.IsPlaying) rvStopPlay();
    QCoreApplication::processEvents();
    // Modified is false when New runs, and is cleared again below because the command or the
    // events after it may set it.
    d.session.IsPlaying = false;
    d.session.Modified = false;
    d.session.Loudness = 127;
    DispatchCommand(CMD_FILE_NEW);
    QCoreApplication::processEvents();
    d.session.Modified = false;
    fileChooserCalls_ = 0;
    chooserAnswer_.reset();
    platform::clearRecordedMidiMessages();
    activateFrame();
}

void ProgramFixture::activateFrame()
{
    // The frame's keys act only while it is the active window, as when a user types into it.
    frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frame()));
}

void ProgramFixture::answerFileChooser(std::optional<std::string> path) { chooserAnswer_ = std::move(path); }

QColor pixelAt(const QImage& shot, QPoint logical)
{
    // At ratio 2, logical (10, 20) reads device pixel (20, 40); fractional results are rounded.
    return shot.pixelColor((QPointF(logical) * shot.devicePixelRatio()).toPoint());
}

QColor pixelAt(QWidget* widget, QPoint logical) { return pixelAt(widget->grab().toImage(), logical); }

QImage shotOf(QWidget* widget) { return widget->grab().toImage(); }

QImage shownOf(QWidget* widget)
{
    QWidget* top = widget->window();
    QPaintDevice* device = top->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image) return {};
    const qreal ratio = top->devicePixelRatioF();
    // The backing store counts in device pixels: at ratio 2, a 100 by 50 widget at (10, 20) is
    // copied from (20, 40), 200 by 100.
    const QRect area(widget->mapTo(top, QPoint()) * ratio, widget->size() * ratio);
    QImage shown = static_cast<QImage*>(device)->copy(area).convertToFormat(QImage::Format_RGB32);
    shown.setDevicePixelRatio(ratio);
    return shown;
}

QString keepScreenshot(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(VAMELKO_BINARY_DIR "/tests/gui/screens");
    QDir().mkpath(folder);
    // The ratio is rounded to a whole number, so 1.5 is filed as @2x.
    const QString file = QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(qRound(image.devicePixelRatio()));
    if (!image.save(file)) qWarning("could not write %s", qPrintable(file));
    return file;
}

QPoint cellCentre(PatternWindow* window, int line, int step)
{
    const GridGeometry g = window->ComputeGridGeometry();
    return g.cellRect(line, step, theDocument().values.Division).center();
}

void clickWindow(PatternWindow* window, QPoint point, Qt::MouseButton button)
{
    QTest::mouseClick(window, button, Qt::NoModifier, point);
    QCoreApplication::processEvents();
}

PaintRecorder::PaintRecorder(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

QRegion PaintRecorder::united() const
{
    QRegion all;
    for (const QRegion& region : regions_) all += region;
    return all;
}

bool PaintRecorder::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint) regions_.push_back(static_cast<QPaintEvent*>(event)->region());
    // False lets the event go on, so the widget still paints.
    return false;
}

void onNextModalDialog(std::function<void(QDialog*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // Stopped before the action, which may run an event loop of its own and would
            // otherwise be called again. Deletion is deferred because this lambda, with its
            // captured action, belongs to the timer's connection.
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}
