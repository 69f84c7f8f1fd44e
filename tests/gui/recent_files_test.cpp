// Programs that remember a recent file at the same moment each keep theirs: six processes of
// this test program, released together, each put one file in the list.

#include <QCoreApplication>
#include <QtTest>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ui/shell/recent_files.h"
#include "support/test_support.h"

extern char** environ;

namespace {

constexpr const char* HelperFlag = "--remember-recent-file";
constexpr int Programs = 6;
constexpr int Rounds = 5;  // each with a fresh list: a lost update shows in one round or another

// The helper: waits until the test closes the start pipe (every helper has started by then),
// then remembers its file.
int rememberWhenReleased(int start, const char* path)
{
    char byte = 0;
    while (::read(start, &byte, 1) < 0 && errno == EINTR) {
    }
    rememberRecentFile(path);
    return 0;
}

// Starts this program as a helper that remembers `path` once `start` reaches its end.
pid_t startHelper(int start, const std::string& path)
{
    const std::string fd = std::to_string(start);
    std::vector<char*> args{const_cast<char*>("/proc/self/exe"), const_cast<char*>(HelperFlag),
                            const_cast<char*>(fd.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

}  // namespace

class RecentFilesTest : public QObject {
    Q_OBJECT

private slots:
    void programsRememberingAtOnceKeepEveryFile()
    {
        for (int round = 0; round < Rounds; ++round) {
            testing_support::PrivateSettings settings;
            int start[2] = {-1, -1};
            QVERIFY(::pipe(start) == 0);
            ::fcntl(start[1], F_SETFD, FD_CLOEXEC);  // only the test holds the writing end
            std::vector<std::string> files;
            std::vector<pid_t> helpers;
            for (int program = 0; program < Programs; ++program) {
                files.push_back("/music/round" + std::to_string(round) + "/song" + std::to_string(program) + ".rvx");
                helpers.push_back(startHelper(start[0], files.back()));
            }
            ::close(start[0]);
            ::close(start[1]);  // releases them all at once
            for (const pid_t helper : helpers) {
                QVERIFY(helper > 0);
                int status = 0;
                QCOMPARE(::waitpid(helper, &status, 0), helper);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            std::vector<std::string> kept = recentFiles();
            std::sort(kept.begin(), kept.end());
            QCOMPARE(kept, files);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], HelperFlag) == 0) return rememberWhenReleased(std::atoi(argv[2]), argv[3]);
    QCoreApplication application(argc, argv);
    RecentFilesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "recent_files_test.moc"
