// rvtool play on a JACK port whose server shuts down in the middle: one line on stderr, exit 1.
#include <csignal>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "rvtool_fixture.h"

namespace {

class PlayDeviceLostTest : public RvtoolTest {
protected:
    void SetUp() override
    {
        if (std::system("command -v jackd >/dev/null && command -v jack_wait >/dev/null") != 0)
            GTEST_SKIP() << "jackd is not installed";
        // With an ALSA sequencer the virtual port would not be on JACK.
        if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "the virtual ports are on ALSA here";
        setenv("JACK_DEFAULT_SERVER", server_.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string pidFile = folder.file("jackd.pid").string();
        ASSERT_EQ(shell("jackd -n " + server_ + " -d dummy -r 48000 -p 256 >/dev/null 2>&1 & echo $! >" +
                        quoted(pidFile) + "; jack_wait -w -t 20 >/dev/null")
                      .exitCode,
                  0);
        const auto bytes = testing_support::readFileBytes(pidFile);
        jackd_ = std::stoi(std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override
    {
        if (jackd_ > 0) kill(jackd_, SIGKILL);
        unsetenv("JACK_DEFAULT_SERVER");
    }

    std::string server_ = "tarvenoli-rvtool-" + std::to_string(getpid());
    pid_t jackd_ = 0;
};

TEST_F(PlayDeviceLostTest, ServerThatShutsDownEndsThePlayWithALine)
{
    const std::string doc = folder.file("doc.rvx").string();
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    const RunResult devices = run({"devices"});
    ASSERT_NE(devices.out.find("output\t0\tTarvenoli Out"), std::string::npos) << devices.out;

    const std::string err = folder.file("play.err").string();
    // The client of a server that went away keeps libjack's thread (libjack cannot close such a
    // client); under ThreadSanitizer that thread is no leak of ours.
    const std::string leak = "thread:libjack\n";
    const std::string suppressions = write("tsan.supp", std::vector<uint8_t>(leak.begin(), leak.end()));
    const std::string command = "TSAN_OPTIONS=\"${TSAN_OPTIONS:-} suppressions=" + suppressions + "\" " +
                                rvtoolCommand({"play", doc, "--device", "Tarvenoli Out", "--seconds", "60"}) + " 2>" +
                                quoted(err);
    FILE* play = popen(command.c_str(), "r");
    ASSERT_NE(play, nullptr);
    char line[256];
    // Playing: the first beat is out.
    ASSERT_NE(std::fgets(line, sizeof line, play), nullptr);
    EXPECT_EQ(std::string(line).rfind("beat 1", 0), 0u) << line;
    kill(jackd_, SIGTERM);
    jackd_ = 0;  // it is on its way out; its process is not ours to wait for
    while (std::fgets(line, sizeof line, play)) {
    }
    const int status = pclose(play);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const auto said = testing_support::readFileBytes(err);
    EXPECT_NE(std::string(said.begin(), said.end()).find("rvtool play: the output device went away while playing\n"),
              std::string::npos);
}

}  // namespace
