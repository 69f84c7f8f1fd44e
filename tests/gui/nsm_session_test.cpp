// The program under a session manager: a stand-in manager written with liblo takes the
// announcement, opens a session, watches the dirty flag, asks for a save and hides and shows
// the program.

#include <QApplication>
#include <QDeadlineTimer>

#include <lo/lo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "document/document.h"
#include "document/document_edit.h"
#include "gui_fixture.h"
#include "ui/shell/frame_window.h"
#include "ui/pattern/pattern_window.h"

using testing_support::TemporaryFolder;

namespace {

struct OscMessage {
    std::string path;
    std::string types;
    std::vector<std::string> strings;  // the string arguments, in order
    std::vector<int> numbers;          // the integer arguments, in order
};

// What a session manager does, as far as the test needs it: one UDP server that records what
// arrives and sends to the client from the address the client announced from.
class StandInManager {
public:
    StandInManager() : server_(lo_server_new_with_proto(nullptr, LO_UDP, nullptr))
    {
        lo_server_add_method(server_, nullptr, nullptr, &StandInManager::record, this);
    }
    ~StandInManager()
    {
        if (client_) lo_address_free(client_);
        lo_server_free(server_);
    }

    std::string url() const
    {
        char* text = lo_server_get_url(server_);
        std::string result = text;
        std::free(text);
        return result;
    }

    // Waits for the next message of that path (and first string argument, when given) and takes
    // it off the queue; the client may tell its state before or after a reply.
    std::optional<OscMessage> waitFor(const std::string& path, const std::string& firstString = {})
    {
        const QDeadlineTimer deadline(20000);
        for (;;) {
            // The first such message, in the order sent; the others stay for later waits.
            const auto match = std::find_if(received_.begin(), received_.end(), [&](const OscMessage& message) {
                return message.path == path &&
                       (firstString.empty() || (!message.strings.empty() && message.strings[0] == firstString));
            });
            if (match != received_.end()) {
                OscMessage message = *match;
                received_.erase(match);
                return message;
            }
            if (deadline.hasExpired()) return std::nullopt;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lo_server_recv_noblock(server_, 5);
        }
    }

    template <typename... Arguments>
    void send(const char* path, const char* types, Arguments... arguments)
    {
        QVERIFY(client_);
        lo_send_from(client_, server_, LO_TT_IMMEDIATE, path, types, arguments...);
    }

private:
    static int record(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self)
    {
        auto* manager = static_cast<StandInManager*>(self);
        OscMessage recorded{path, types, {}, {}};
        for (int index = 0; index < argc; ++index) {
            if (types[index] == LO_STRING)
                recorded.strings.emplace_back(&argv[index]->s);
            else if (types[index] == LO_INT32)
                recorded.numbers.push_back(argv[index]->i);
        }
        if (recorded.path == "/nsm/server/announce" && !manager->client_) {
            char* from = lo_address_get_url(lo_message_get_source(message));
            manager->client_ = lo_address_new_from_url(from);
            std::free(from);
        }
        manager->received_.push_back(std::move(recorded));
        return 0;
    }

    lo_server server_;
    lo_address client_ = nullptr;
    std::vector<OscMessage> received_;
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

    void opensANewSessionIntoItsFileAndSavesOnCommand()
    {
        Document& d = program->document();
        const std::string session = (folder.path() / "drums").string();
        const std::string workFile = session + ".rvx";
        setCellAt(d, 0, 1, 1, 5);  // the document before the session is not kept
        manager.send("/nsm/client/open", "sss", session.c_str(), "Stand-in Session", "nTARV");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/open"));
        QCOMPARE(d.state.DocumentPath, workFile);
        QVERIFY(std::filesystem::exists(workFile));
        QCOMPARE(int(cellAt(d, 0, 1, 1)), 0);
        QVERIFY(!d.state.Modified);
        QCOMPARE(program->frame()->windowTitle(), QStringLiteral("Tarvenoli Professional  - drums.rvx"));

        editCell(d, 0, 4, 2, 77);  // an edit makes the document dirty, and the manager is told
        QVERIFY(manager.waitFor("/nsm/client/is_dirty"));
        manager.send("/nsm/client/save", "");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/save"));
        QVERIFY(!d.state.Modified);
        QVERIFY(manager.waitFor("/nsm/client/is_clean"));

        // Opened again, the session's file gives back what was saved.
        setCellAt(d, 0, 4, 2, 0);
        d.state.Modified = false;
        manager.send("/nsm/client/open", "sss", session.c_str(), "Stand-in Session", "nTARV");
        QVERIFY(manager.waitFor("/reply", "/nsm/client/open"));
        QCOMPARE(int(cellAt(d, 0, 4, 2)), 77);
    }

    void quitsOnTerminateWithoutAskingAndStopsPlaying()
    {
        Document& d = program->document();
        editCell(d, 0, 2, 2, 90);  // unsaved: the manager has decided, nothing is asked
        program->pattern(1)->handleCommand(CMD_PLAY);
        QVERIFY(d.state.IsPlaying);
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
        QVERIFY(!d.state.IsPlaying);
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
