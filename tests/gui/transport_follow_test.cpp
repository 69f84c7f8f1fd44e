// The program following the JACK transport of a private server, driven by a client of the test's
// own as jack_transport drives it: the song plays from the transport's bar with the song list on
// that measure, moves with a locate and stops with the transport; the song window's Play and Stop
// start the transport at its measure and stop it.

#include <jack/jack.h>
#include <jack/transport.h>

#include <QListWidget>

#include <chrono>
#include <memory>
#include <thread>

#include "aux_fixture.h"
#include "document/playback.h"
#include "engine/pelosyn.h"
#include "support/private_jack_server.h"
#include "ui/windows/song_window.h"

using namespace aux_test;

namespace {

// At 60 BPM in 4/4 a measure lasts 4 s.
constexpr jack_nframes_t MeasureFrames = 4 * testing_support::PrivateJackServer::SampleRate;
constexpr int Patience = 10000;  // ms

// Keeps trying to join until a server answers: 200 attempts, 50 ms apart, so about 10 s of waiting
// before it gives up and returns null. JackNoStartServer keeps jack_client_open from launching a
// server of its own in the meantime.
jack_client_t* openDriver()
{
    // Failed attempts are expected while the server comes up, so JACK's messages go to empty
    // handlers instead of the test output.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (jack_client_t* client = jack_client_open("driver", JackNoStartServer, nullptr)) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

}  // namespace

// The server and the driver client last for the whole run, while the program is built anew for
// each test. The transport state therefore outlives a test, and cleanup() has to bring it to rest.
class TransportFollowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        server_ = std::make_unique<testing_support::PrivateJackServer>();
        if (!server_->started()) QSKIP("jackd is not installed");
        driver_ = openDriver();
        QVERIFY2(driver_, "jackd did not come up");
        QCOMPARE(jack_activate(driver_), 0);
    }
    void cleanupTestCase()
    {
        // The driver is still null when the run was skipped or no client could be opened. The
        // client is closed while its server still exists.
        if (driver_) jack_client_close(driver_);
        server_.reset();
    }
    void init()
    {
        program_ = std::make_unique<Program>();
        platform::writeSetting(platform::MidiSettingsKey, "Follow JACK Transport", "ON");
        program_->restart();  // the frame follows from its start
        Document& d = theDocument();
        makePatterns(d, 4);
        // Song entries hold pattern numbers counted from 1, so the song is 1, 2, 3, 4 at entries 0
        // to 3.
        for (int entry = 0; entry < 4; ++entry) d.tables.songVector[entry] = uint8_t(entry + 1);
        // This tempo makes MeasureFrames one measure long; the frame arithmetic in the tests
        // depends on it.
        d.values.Tempo = 60;
        rvSetTiming(d.values.Tempo, d.values.Division);
        song_ = auxContent<SongWindow>(AuxWindow::Song);
        QVERIFY(song_);
        song_->refresh();
    }
    void cleanup()
    {
        // The next test's program would otherwise start against a rolling transport. Playback must
        // have ended before the program goes.
        jack_transport_stop(driver_);
        QTRY_VERIFY_WITH_TIMEOUT(!theDocument().session.IsPlaying, Patience);
        program_.reset();
    }

    void transportStartLocateAndStopDriveTheSongWindow()
    {
        Document& d = theDocument();
        auto* list = platform::controlById<QListWidget>(song_, SongWindow::SongListId);
        // Measures count from 0 here: two measure lengths in is the start of measure 2, the third
        // row of the list.
        jack_transport_locate(driver_, 2 * MeasureFrames);
        jack_transport_start(driver_);
        QTRY_VERIFY_WITH_TIMEOUT(d.session.IsPlaying, Patience);
        QVERIFY(d.session.SongFollow);
        QCOMPARE(song_->SongPosition(), 2);
        QCOMPARE(list->currentRow(), 2);

        jack_transport_locate(driver_, MeasureFrames);
        QTRY_COMPARE_WITH_TIMEOUT(song_->SongPosition(), 1, Patience);
        QCOMPARE(list->currentRow(), 1);
        // Polled rather than checked once, so a pause in playback around the locate is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(d.session.IsPlaying, Patience);

        jack_transport_stop(driver_);
        QTRY_VERIFY_WITH_TIMEOUT(!d.session.IsPlaying, Patience);
        QVERIFY(!d.session.SongFollow);
    }

    void songPlayStartsTheTransportAtItsMeasure()
    {
        platform::controlById<QListWidget>(song_, SongWindow::SongListId)->setCurrentRow(3);
        song_->handleCommand(SongWindow::PlayId);
        QVERIFY(theDocument().session.IsPlaying);
        jack_position_t position{};
        QTRY_COMPARE_WITH_TIMEOUT(jack_transport_query(driver_, &position), JackTransportRolling, Patience);
        // Measure 3 spans 12 s to 16 s of transport time. The transport is already rolling when
        // queried, hence a range instead of an exact frame.
        QVERIFY(position.frame >= 3 * MeasureFrames);
        QVERIFY(position.frame < 4 * MeasureFrames);

        song_->handleCommand(SongWindow::StopId);
        QTRY_COMPARE_WITH_TIMEOUT(jack_transport_query(driver_, &position), JackTransportStopped, Patience);
    }

private:
    std::unique_ptr<testing_support::PrivateJackServer> server_;
    jack_client_t* driver_ = nullptr;
    std::unique_ptr<Program> program_;
    // Belongs to the current program, so init() fetches it again for each test.
    SongWindow* song_ = nullptr;
};

QTEST_MAIN(TransportFollowTest)
#include "transport_follow_test.moc"
