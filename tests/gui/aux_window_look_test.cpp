// What the user sees of the windows built from tables: each auxiliary window carries its own
// class icon, and a static text with a mnemonic shows it underlined instead of a literal '&'.

#include <QComboBox>
#include <QLabel>

#include "aux_fixture.h"
#include "ui/engine/control_table.h"
#include "ui/widgets/resource_icons.h"

using namespace aux_test;

namespace {
// Two QIcon objects cannot be compared directly, so both are drawn at the same fixed size and
// compared by their pixels.
QImage iconImage(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }
}  // namespace

class AuxWindowLookTest : public QObject {
    Q_OBJECT

private slots:
    void auxWindowsCarryTheirClassIcons()
    {
        Program program;
        const struct {
            AuxWindow which;
            const char* icon;
        } cases[] = {
            {AuxWindow::DrumKit, "TARVENOL2"},
            {AuxWindow::Song, "SONG"},
            {AuxWindow::PatternList, "PATTERNLIST"},
            {AuxWindow::Librarian, "LIBRARIAN"},
        };
        for (const auto& c : cases) {
            QMdiSubWindow* window = auxWindow(c.which);
            QVERIFY(window);
            const QImage expected = iconImage(resourceIcon(c.icon));
            // Must come before the comparison: two null images are equal, so a missing icon on
            // both sides would otherwise pass.
            QVERIFY2(!expected.isNull(), c.icon);
            QVERIFY2(iconImage(window->windowIcon()) == expected, c.icon);
        }
    }

    void staticMnemonicNamesTheNextControl()
    {
        using namespace platform;
        constexpr int TicksList = 1054;
        // The order of the entries matters, because a label's mnemonic belongs to the control that
        // follows it. The second label is also followed by a combo box, but SS_NOPREFIX makes its
        // '&' plain text, so it must not be linked.
        constexpr ControlSpec table[] = {
            {"&Ticks per Beat:", -1, StaticClass, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 60, 8},
            {"", TicksList, ComboBoxClass, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 62, 0, 40, 14},
            {"Drum & Bass", 1055, StaticClass, WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 20, 60, 8},
            {"", 1056, ComboBoxClass, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 62, 20, 40, 14},
        };
        QWidget dialog;
        createControls(&dialog, table, {1, 1});
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        // The labels are told apart by their text, so the test does not depend on the order in
        // which they are found.
        QLabel* ticks = labels[0]->text().startsWith('&') ? labels[0] : labels[1];
        QLabel* plain = ticks == labels[0] ? labels[1] : labels[0];
        // QLabel treats '&' as a mnemonic only when it has a buddy, so the buddy decides whether
        // the letter is underlined.
        QCOMPARE(ticks->buddy(), controlById(&dialog, TicksList));
        QCOMPARE(plain->buddy(), nullptr);
    }
};

QTEST_MAIN(AuxWindowLookTest)
#include "aux_window_look_test.moc"
