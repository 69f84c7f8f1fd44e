// A first start under a session manager (no MIDI device stored yet): the program announces
// itself without asking anything first, plays through the built-in synthesizer and says so.

#include <QDialog>
#include <QStatusBar>

#include "engine/devices.h"
#include "gui_fixture.h"
#include "osc_peer.h"
#include "platform/midi_services.h"
#include "platform/settings_store.h"
#include "ui/shell/frame_window.h"

class NsmFirstStartTest : public QObject {
    Q_OBJECT
    QStringList dialogs;

private slots:
    void announcesWithoutADialogAndPlaysThroughTheBuiltInSynthesizer()
    {
        StandInManager manager;
        // A dialog opened at start-up is noted and closed, so start-up goes on.
        onNextModalDialog([this](QDialog* dialog) {
            dialogs << dialog->windowTitle();
            dialog->reject();
        });
        testing_support::MessageBoxRecorder boxes;
        qputenv("NSM_URL", QByteArray::fromStdString(manager.url()));
        RunningProgram program(RunningProgram::Options{.testInput = false, .devicesChosen = false});
        qunsetenv("NSM_URL");
        QVERIFY(program.frame());
        QCOMPARE(dialogs, QStringList());
        QVERIFY(boxes.texts().empty());
        QVERIFY(manager.waitFor("/nsm/server/announce"));

        QCOMPARE(platform::readSetting(platform::MidiSettingsKey, "Output"),
                 std::optional<std::string>(platform::SynthesizerProductName));
        QCOMPARE(engine::FindOutputDevice(), uint32_t(platform::MIDI_MAPPER));
        QCOMPARE(program.frame()->statusBar()->currentMessage(),
                 QStringLiteral("No MIDI device was chosen yet: playing through the built-in synthesizer. Choose "
                                "another with Midi Configure."));
    }
};

VAMELKO_GUI_TEST_MAIN(NsmFirstStartTest)
#include "nsm_first_start_test.moc"
