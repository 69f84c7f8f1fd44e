// The commands that need no sound and no window load no Qt, no X11 or GL, and no sound or MIDI
// library: neither at start (the libraries rvtool and pelosyn link) nor later (what they load).
#include <gtest/gtest.h>

#include "rvtool/rvtool_fixture.h"

namespace {

constexpr const char* HeavyLibraries[] = {"libQt6",       "libX11",        "libxcb",     "libGL",
                                          "libEGL",       "libfluidsynth", "libjack",    "librtmidi",
                                          "libasound",    "libsndfile",    "libsystemd", "libpelosyn_devices",
                                          "libpelosyn_ui"};

void expectNoHeavyLibrary(const std::string& listing)
{
    for (const char* library : HeavyLibraries)
        EXPECT_EQ(listing.find(library), std::string::npos) << library << " in:\n" << listing;
}

class LeanStartTest : public RvtoolTest {};

TEST_F(LeanStartTest, RvtoolAndPelosynLinkNoHeavyLibrary)
{
    for (const char* file : {"bin/rvtool", "lib/tarvenoli/libpelosyn.so"}) {
        SCOPED_TRACE(file);
        const RunResult ldd = shell("ldd " + quoted(std::string(VAMELKO_BINARY_DIR "/") + file));
        ASSERT_EQ(ldd.exitCode, 0) << ldd.err;
        EXPECT_NE(ldd.out.find("libc.so"), std::string::npos) << ldd.out;
        expectNoHeavyLibrary(ldd.out);
    }
}

TEST_F(LeanStartTest, DocumentCommandsLoadNothingMore)
{
    const std::string doc = folder.file("doc.rvx").string(), mid = folder.file("doc.mid").string();
    ASSERT_EQ(run({"new", doc}).exitCode, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"new", folder.file("other.rvx").string()},
             {"song", doc, "--set", "1"},
             {"pattern", doc, "--pattern", "1", "--swing", "60"},
             {"info", doc},
             {"export", "--format", "1", doc, mid},
             {"import", "--from", "1", "--to", "1", "--channel", "10", mid, doc, doc}}) {
        SCOPED_TRACE(args[0]);
        // The dynamic loader names every library it opens, also through dlopen.
        const RunResult result = shell("LD_DEBUG=files " + rvtoolCommand(args) + " 2>&1 >/dev/null");
        EXPECT_EQ(result.exitCode, 0) << result.out;
        EXPECT_NE(result.out.find("libpelosyn.so"), std::string::npos) << result.out;
        expectNoHeavyLibrary(result.out);
    }
}

}  // namespace
