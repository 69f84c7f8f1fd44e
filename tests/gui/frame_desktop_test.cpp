// What a desktop user expects of the frame: the device dialog leaves the settings alone until a
// choice is made.

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include "gui_fixture.h"
#include "platform/settings_store.h"
#include "shell/command_table.h"
#include "shell/shell_context.h"

using testing_support::readFileBytes;

class FrameDesktopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ProgramFixture> program;

private slots:
    void initTestCase() { program = std::make_unique<ProgramFixture>(); }
    void cleanupTestCase() { program.reset(); }
    void init() { program->reset(); }

    void deviceDialogClosedWithEscapeLeavesTheSettingsFileAsItWas()
    {
        const std::string file = platform::settingsFilePath();
        const auto before = readFileBytes(file);
        QVERIFY(!before.empty());
        bool closed = false;
        onNextModalDialog([&](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Device Configuration"));
            QTest::keyClick(dialog, Qt::Key_Escape);
            closed = true;
        });
        DispatchCommand(CMD_MIDI_CONFIGURE);
        QVERIFY(closed);
        QVERIFY(readFileBytes(file) == before);
    }
};

VAMELKO_GUI_TEST_MAIN(FrameDesktopTest)
#include "frame_desktop_test.moc"
