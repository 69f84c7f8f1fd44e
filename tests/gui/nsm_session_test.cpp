// The program under a session manager: a stand-in manager takes the announcement, opens a
// session, watches the dirty flag, asks for a save and hides and shows the program; strangers
// on the same machine send it the same commands and are ignored.

#include <QApplication>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "document/document.h"
#include "document/document_edit.h"
#include "gui_fixture.h"
#include "osc_peer.h"
#include "ui/pattern/pattern_window.h"
#include "ui/shell/frame_window.h"

using testing_support::readFileBytes;
using testing_support::TemporaryFolder;

namespace {

// What the program writes on stderr while it lives; passed on at the end, so the test's log
// keeps it.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        const std::string written = text();
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fputs(written.c_str(), stderr);
        std::fclose(file_);
    }
    // How many of the lines written hold `part`.
    int linesWith(const std::string& part) const
    {
        std::istringstream lines(text());
        int count = 0;
        for (std::string line; std::getline(lines, line);) count += line.find(part) != std::string::npos;
        return count;
    }

private:
    std::string text() const
    {
        std::fflush(stderr);
        std::string result;
        char chunk[4096];
        for (off_t offset = 0;;) {
            const ssize_t length = pread(fileno(file_), chunk, sizeof chunk, offset);
            if (length <= 0) return result;
            result.append(chunk, size_t(length));
            offset += length;
        }
    }

    std::FILE* file_;
    int saved_;
};

}  // namespace

class NsmSessionTest : public QObject {
    Q_OBJECT
    StandInManager manager;
    std::unique_ptr<ProgramFixture> program;
    TemporaryFolder folder;

private slots:
    void initTestCase()
    {
        qputenv("NSM_URL", QByteArray::fromStdString(manager.url()));
        program = std::make_unique<ProgramFixture>();
        qunsetenv("NSM_URL");
    }
    void cleanupTestCase() { program.reset(); }

    void announcesItselfWithDirtyAndOptionalGui()
    {
        const auto announce = manager.waitFor("/nsm/server/announce");
        QVERIFY(announce);
        QCOMPARE(QString::fromStdString(announce->types), QStringLiteral("sssiii"));
        QCOMPARE(announce->strings[0], std::string("Tarvenoli Professional"));
        QVERIFY(announce->strings[1].find(":dirty:") != std::string::npos);
        QVERIFY(announce->strings[1].find(":optional-gui:") != std::string::npos);
        QVERIFY(!announce->strings[2].empty());
        QCOMPARE(announce->numbers, (std::vector<int>{1, 2, int(getpid())}));
        manager.send("/reply", "ssss", "/nsm/server/announce", "Welcome", "Stand-in", ":server-control:");
        // Once accepted, the client tells its state: clean, then its windows shown.
        QVERIFY(manager.waitFor("/nsm/client/is_clean"));
        QVERIFY(manager.waitFor("/nsm/client/gui_is_shown"));
    }

    void listensOnLoopbackOnly()
    {
        const std::optional<sockaddr_in>& client = manager.client();
        QVERIFY(client);
        QCOMPARE(client->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        // Bound to every address, the program would hold its port on this one as well.
        const OscPeer samePortElsewhere("127.0.0.2", ntohs(client->sin_port));
        QVERIFY(samePortElsewhere.bound());
    }

    void opensANewSessionIntoItsFileAndSavesOnCommand()
    {
        Document& d = program->document();
        const std::string session = (folder.path() / "drums").string();
        const std::string workFile = session + ".rvx";
        setCellAt(d, 0, 1, 1, 5);  // the document before the session is not kept
        manager.send("/nsm/client/open", "sss", session.c_str(), "Stand-in Session", "nTARV");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/open"));
        QCOMPARE(d.session.DocumentPath, workFile);
        QVERIFY(std::filesystem::exists(workFile));
        QCOMPARE(int(cellAt(d, 0, 1, 1)), 0);
        QVERIFY(!d.session.Modified);
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - drums.rvx[*]"));

        editCell(d, 0, 4, 2, 77);  // an edit makes the document dirty, and the manager is told
        QVERIFY(manager.waitFor("/nsm/client/is_dirty"));
        manager.send("/nsm/client/save", "");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/save"));
        QVERIFY(!d.session.Modified);
        QVERIFY(manager.waitFor("/nsm/client/is_clean"));

        // Opened again, the session's file gives back what was saved.
        setCellAt(d, 0, 4, 2, 0);
        d.session.Modified = false;
        manager.send("/nsm/client/open", "sss", session.c_str(), "Stand-in Session", "nTARV");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/open"));
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 77);
    }

    void ignoresStrangersAndLogsEachOnce_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("managersPort");
        QTest::newRow("another port of the manager's host") << "127.0.0.1" << false;
        QTest::newRow("the manager's port on another host") << "127.0.0.2" << true;
    }
    void ignoresStrangersAndLogsEachOnce()
    {
        QFETCH(QString, host);
        QFETCH(bool, managersPort);
        Document& d = program->document();
        const std::string sessionFile = d.session.DocumentPath;
        QVERIFY(!sessionFile.empty());
        const std::vector<unsigned char> saved = readFileBytes(sessionFile);
        editCell(d, 0, 6, 3, 55);  // unsaved: a stranger's save must not write it
        OscPeer stranger(host.toLatin1().constData(), managersPort ? manager.port() : 0);
        QVERIFY(stranger.bound());
        const std::string planted = (folder.path() / ("planted-" + std::to_string(stranger.port()))).string();

        StderrCapture log;
        stranger.send(*manager.client(), "/nsm/client/open", "sss", planted.c_str(), "Planted", "nPLANT");
        stranger.send(*manager.client(), "/nsm/client/open", "sss", planted.c_str(), "Planted", "nPLANT");
        stranger.send(*manager.client(), "/nsm/client/save", "");
        // The manager's own requests, answered after what came before them.
        manager.send("/nsm/client/hide_optional_gui", "");
        QVERIFY(manager.waitFor("/nsm/client/gui_is_hidden"));
        manager.send("/nsm/client/show_optional_gui", "");
        QVERIFY(manager.waitFor("/nsm/client/gui_is_shown"));

        QVERIFY(!std::filesystem::exists(planted + ".rvx"));
        QCOMPARE(d.session.DocumentPath, sessionFile);
        QVERIFY(d.session.Modified);
        QVERIFY(readFileBytes(sessionFile) == saved);
        const std::string sender = "from " + host.toStdString() + ":" + std::to_string(stranger.port());
        QCOMPARE(log.linesWith(sender), 1);
    }

    void quitsOnTerminateWithoutAskingAndStopsPlaying()
    {
        Document& d = program->document();
        editCell(d, 0, 2, 2, 90);  // unsaved: the manager has decided, nothing is asked
        program->pattern(1)->handleCommand(CMD_PLAY);
        QVERIFY(d.session.IsPlaying);
        testing_support::MessageBoxRecorder boxes;
        // The signal ends the event loop the program runs, as it would end the program's own.
        QEventLoop loop;
        bool timedOut = false;
        QTimer::singleShot(0, [] { raise(SIGTERM); });
        QTimer::singleShot(20000, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
        QVERIFY(!timedOut);
        QVERIFY(!d.session.IsPlaying);
        QVERIFY(boxes.texts().empty());
    }

    void hidesAndShowsOnRequest()
    {
        manager.send("/nsm/client/hide_optional_gui", "");
        QVERIFY(manager.waitFor("/nsm/client/gui_is_hidden"));
        QVERIFY(!program->frame()->isVisible());
        manager.send("/nsm/client/show_optional_gui", "");
        QVERIFY(manager.waitFor("/nsm/client/gui_is_shown"));
        QVERIFY(program->frame()->isVisible());
    }
};

VAMELKO_GUI_TEST_MAIN(NsmSessionTest)
#include "nsm_session_test.moc"
