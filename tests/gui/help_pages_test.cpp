// The help pages against the running program: every menu path they name (<i class="menu">) is in
// the menu bar, a button of the control bar named by its place does what the page says, the
// control bar's pictures come in the bar's order, and every key (<kbd>) is one a pattern window
// acts on.

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <algorithm>

#include "document/document.h"
#include "engine/pelosyn.h"
#include "gui_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/control_bar.h"
#include "ui/shell/frame_window.h"
#include "ui/shell/shell_context.h"

namespace {

struct Page {
    QString name;
    QString html;
};

std::vector<Page> helpPages()
{
    std::vector<Page> pages;
    const QDir folder(QStringLiteral(":/help"));
    for (const QString& name : folder.entryList({QStringLiteral("*.html")})) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) pages.push_back({name, QString::fromUtf8(file.readAll())});
    }
    return pages;
}

QStringList matches(const QString& html, const QString& pattern)
{
    QStringList found;
    for (const QRegularExpressionMatch& match : QRegularExpression(pattern).globalMatch(html))
        found << match.captured(1);
    return found;
}

// A menu text as a reader sees it: without its mnemonic marks, its dots and the blanks around.
QString readable(QString text) { return text.remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed(); }

// The action at a path of readable texts ("Edit > Copy a line"), or nullptr.
QAction* actionAt(QMenuBar* bar, const QString& path)
{
    QList<QAction*> actions = bar->actions();
    QAction* found = nullptr;
    for (const QString& part : path.split(QStringLiteral("&gt;"))) {
        const auto step = std::find_if(actions.begin(), actions.end(),
                                       [&](QAction* action) { return readable(action->text()) == part.trimmed(); });
        if (step == actions.end()) return nullptr;
        found = *step;
        actions = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

// The bitmap buttons of the control bar from left to right.
std::vector<QWidget*> barButtons()
{
    std::vector<QWidget*> buttons;
    for (QWidget* child : theControlBar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (platform::controlClassName(child) == "Glimbutton") buttons.push_back(child);
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return buttons;
}

}  // namespace

class HelpPagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }

    void menuPathsExist()
    {
        // A pattern window is active: the menu bar has every popup.
        QMenuBar* bar = program->frame()->menuBar();
        int paths = 0;
        for (const Page& page : helpPages()) {
            for (const QString& path : matches(page.html, QStringLiteral("<i class=\"menu\">([^<]*)</i>"))) {
                ++paths;
                QVERIFY2(actionAt(bar, path), qPrintable(page.name + ": " + path));
            }
            // Every path is marked as one, so none escapes the check.
            const QString marked =
                matches(page.html, QStringLiteral("<i class=\"menu\">([^<]*)</i>")).join(QLatin1Char(' '));
            QVERIFY2(marked.count(QStringLiteral("&gt;")) == page.html.count(QStringLiteral("&gt;")),
                     qPrintable(page.name));
        }
        QVERIFY(paths >= 10);
    }

    void controlBarButtonsAreWhereThePagesSay()
    {
        const std::vector<QWidget*> buttons = barButtons();
        QCOMPARE(int(buttons.size()), 4);
        QMenuBar* bar = program->frame()->menuBar();
        const QStringList places{"first", "second", "third", "fourth"};
        int named = 0;
        for (const Page& page : helpPages()) {
            QCOMPARE(
                int(page.html.count(QStringLiteral("button of the control bar"))),
                int(matches(page.html, QStringLiteral("</i> \\(or the \\w+ button of the control bar\\)")).size()));
            const QRegularExpression said(
                QStringLiteral("<i class=\"menu\">([^<]*)</i> \\(or the (\\w+) button of the control bar\\)"));
            for (const QRegularExpressionMatch& match : said.globalMatch(page.html)) {
                ++named;
                const QString what = page.name + ": " + match.captured(0);
                QAction* action = actionAt(bar, match.captured(1));
                const int place = int(places.indexOf(match.captured(2)));
                QVERIFY2(action && place >= 0, qPrintable(what));
                QVERIFY2(platform::controlId(buttons[size_t(place)]) == action->data().toInt(), qPrintable(what));
            }
        }
        QVERIFY(named >= 2);
        // The control bar's page shows the buttons' pictures in the bar's order.
        QFile barPage(QStringLiteral(":/help/control_bar.html"));
        QVERIFY(barPage.open(QIODevice::ReadOnly));
        const QStringList pictures =
            matches(QString::fromUtf8(barPage.readAll()), QStringLiteral("<img src=\"qrc:/pictures/10(\\d\\d).svg\">"));
        QCOMPARE(int(pictures.size()), int(buttons.size()));
        for (size_t i = 0; i < buttons.size(); ++i) QCOMPARE(pictures[int(i)].toInt(), platform::controlId(buttons[i]));
    }

    // Each key the pages name does something in a pattern window (with a selection made first,
    // so that Escape has one to end).
    void namedKeysActInAPatternWindow()
    {
        PatternWindow* window = program->pattern(1);
        QVERIFY(window);
        window->setFocus();
        QStringList keys;
        for (const Page& page : helpPages()) keys << matches(page.html, QStringLiteral("<kbd>([^<]*)</kbd>"));
        keys.removeDuplicates();
        QVERIFY(keys.size() >= 10);
        // A key that opens a dialog has it closed again.
        int dialogs = 0;
        QTimer closer;
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, &closer, [&dialogs] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        closer.start();
        for (const QString& name : keys) {
            const QKeySequence sequence = QKeySequence::fromString(name);
            QVERIFY2(sequence.count() == 1, qPrintable(name));
            QKeyEvent shift(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
            QCoreApplication::sendEvent(window, &shift);
            const QKeyCombination key = sequence[0];
            QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
            QCoreApplication::sendEvent(window, &press);
            QVERIFY2(press.isAccepted(), qPrintable(name));
            if (program->document().session.IsPlaying) rvStopPlay();
            QCoreApplication::processEvents();
            // The frame active again after a dialog, as the desktop makes it, for the frame's keys.
            if (!program->frame()->isActiveWindow()) {
                program->frame()->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(program->frame()));
            }
        }
        QCOMPARE(dialogs, 1);  // Ctrl+E's
    }
};

VAMELKO_GUI_TEST_MAIN(HelpPagesTest)
#include "help_pages_test.moc"
