// The transport and help keys wherever the focus is in the frame, and a control-bar value
// entered with Enter handing the keys back to the grid.

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextBrowser>

#include "document/document.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

namespace {

// The help window's page browser, while the help window shows.
QTextBrowser* helpBrowser()
{
    // Looks through the top-level widgets for a browser with the object name HelpBrowser and takes
    // the first whose window is visible. A help window that exists but is hidden counts as not
    // open, so null means that no help is showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (auto* browser : w->findChildren<QTextBrowser*>(QStringLiteral("HelpBrowser")))
            if (browser->window()->isVisible()) return browser;
    return nullptr;
}

// Searches again after each close, because a closed window is hidden and helpBrowser() then passes
// over it. The loop ends when no visible one is left.
void closeHelp()
{
    while (QTextBrowser* browser = helpBrowser()) browser->window()->close();
}

// The widget a row of the table puts the focus in.
QWidget* focusTarget(const QString& where)
{
    // Two names are matched here; "pattern window" is the fall-through at the end, which activates
    // the window of pattern 1 and returns its content. The MDI windows are brought to the front
    // first so that their content can take the focus.
    if (where == QLatin1String("song window")) {
        bringAuxWindowForward(AuxWindow::Song);
        return auxWindow(AuxWindow::Song)->widget();
    }
    if (where == QLatin1String("channel field"))
        return platform::controlById(theControlBar(), ControlBar::ChannelArrowsId);
    QMdiSubWindow* pattern = patternWindowOf(1);
    theMdiClient()->setActiveSubWindow(pattern);
    return pattern->widget();
}

}  // namespace

// One program serves the whole class. init() resets it before each test or data row, and cleanup()
// closes the help, which the F1 test relies on when it first checks that no help is showing.
class TransportKeysTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }
    void cleanup() { closeHelp(); }

    void enterInATempoFieldHandsTheKeysBackToTheGrid()
    {
        Document& d = program->document();
        auto* tempo = platform::controlById<QLineEdit>(theControlBar(), ControlBar::TempoFieldId);
        tempo->setFocus();
        // With the old text selected, the typed digits replace it instead of being added to it.
        tempo->selectAll();
        QTest::keyClicks(tempo, QStringLiteral("140"));
        QTest::keyClick(tempo, Qt::Key_Return);
        QCOMPARE(int(d.values.Tempo), 140);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(program->pattern(1)));
        // The key goes to whichever widget holds the focus, not to a fixed one, so this also shows
        // that Space works from where Enter left the focus. The same key starts and then stops
        // playback.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(d.session.IsPlaying);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!d.session.IsPlaying);
        QCOMPARE(tempo->text(), QStringLiteral("140"));  // no blank typed into the field
    }

    // Each row names a focus target and the key that must stop playback there; Space is the
    // starting key in all of them. The channel arrows are tried with Escape only.
    void spaceAndEscapeWorkFromEveryWindow_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("stopKey");
        QTest::newRow("pattern window, Space") << "pattern window" << int(Qt::Key_Space);
        QTest::newRow("pattern window, Escape") << "pattern window" << int(Qt::Key_Escape);
        QTest::newRow("song window, Space") << "song window" << int(Qt::Key_Space);
        QTest::newRow("song window, Escape") << "song window" << int(Qt::Key_Escape);
        QTest::newRow("control bar arrows, Escape") << "channel field" << int(Qt::Key_Escape);
    }
    void spaceAndEscapeWorkFromEveryWindow()
    {
        QFETCH(QString, where);
        QFETCH(int, stopKey);
        Document& d = program->document();
        QWidget* target = focusTarget(where);
        QVERIFY(target);
        target->setFocus();
        // QTest delivers a key straight to the widget it is given, focused or not, so the focus is
        // checked separately before any key is sent.
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Escape);  // stopping while stopped does nothing
        QVERIFY(!d.session.IsPlaying);
        QTest::keyClick(target, Qt::Key_Space);
        QVERIFY2(d.session.IsPlaying, qPrintable(where));
        // Starting from another window must leave the first pattern as the current one.
        QCOMPARE(currentPattern(d), 0);
        QTest::keyClick(target, Qt::Key(stopKey));
        QVERIFY2(!d.session.IsPlaying, qPrintable(where));
    }

    // Escape cancels the selection before it stops; the second Escape stops.
    void escapeInAPatternWindowCancelsItsSelectionFirst()
    {
        Document& d = program->document();
        PatternWindow* window = program->pattern(1);
        window->setFocus();
        // Shift+Right makes the selection that the first Escape has to clear.
        QTest::keyClick(window, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(!window->selectedCells().isEmpty());
        QTest::keyClick(window, Qt::Key_Space);
        QVERIFY(d.session.IsPlaying);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(window->selectedCells().isEmpty());
        // The first Escape was used up by the selection, so playback goes on.
        QVERIFY(d.session.IsPlaying);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!d.session.IsPlaying);
    }

    void f1OpensTheHelpContents_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("pattern window") << "pattern window";
        QTest::newRow("song window") << "song window";
    }
    void f1OpensTheHelpContents()
    {
        QFETCH(QString, where);
        QWidget* target = focusTarget(where);
        target->setFocus();
        // Without this check, a help window left open earlier could pass for one opened by F1.
        QVERIFY(!helpBrowser());
        QTest::keyClick(target, Qt::Key_F1);
        QTextBrowser* browser = helpBrowser();
        QVERIFY2(browser, qPrintable(where));
        QCOMPARE(browser->source().toString(), QStringLiteral("qrc:/help/index.html"));
    }
};

VAMELKO_GUI_TEST_MAIN(TransportKeysTest)
#include "transport_keys_test.moc"
