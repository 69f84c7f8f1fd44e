// The settings file keeps QSettings' INI layout: files written by either side read the same.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QSettings>
#include <QString>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/settings_store.h"
#include "support/test_support.h"

namespace {

using namespace platform;

// Runs the settings store and QSettings against the same INI file and checks that each reads what
// the other wrote. PrivateSettings supplies that file; Group is the slash-separated path by which
// QSettings reaches the values the store keeps under MidiSettingsKey. A QSettings that writes is
// closed by its block before the store is called, and one that reads is opened after the store's
// writes. The later tests cover raw bytes, a damaged file, two processes writing at once, and a
// linked or read-only file.
constexpr const char* Group = "Software/KVN/Tarvenoli Professional/CurrentVersion/MIDI Settings";

// Values that need QSettings' quoting and escapes, and UTF-8 bytes.
const std::vector<std::string> TrickyValues = {
    "ALSA: Midi Through, port 0",
    " leading and trailing ",
    "@at the start",
    "back\\slash \"quoted\" ;x=y",
    "/home/\xc3\x9c"
    "bung/x y.sf2",
    "",
    "tab\tand\nnewline",
};

TEST(SettingsStore, ReadsWhatQSettingsWrote)
{
    testing_support::PrivateSettings settings;
    {
        // The block matters: QSettings holds changes in memory, and its destructor writes them out
        // before the store reads the file.
        QSettings qt(QString::fromStdString(settings.file().string()), QSettings::IniFormat);
        qt.beginGroup(Group);
        for (size_t i = 0; i < TrickyValues.size(); ++i)
            qt.setValue(QString("Value%1").arg(i), QString::fromStdString(TrickyValues[i]));
        qt.endGroup();
        qt.setValue("Other/Key", "kept");
    }
    for (size_t i = 0; i < TrickyValues.size(); ++i)
        EXPECT_EQ(readSetting(MidiSettingsKey, "Value" + std::to_string(i)), TrickyValues[i]) << i;
    EXPECT_TRUE(settingsKeyExists(MidiSettingsKey));
    EXPECT_FALSE(settingsKeyExists(DrumKitKey));
    // A missing name gives nullopt, which compares unequal to any string, so the loop above also
    // proves that each value was found.
    EXPECT_EQ(readSetting(MidiSettingsKey, "Absent"), std::nullopt);
}

TEST(SettingsStore, QSettingsReadsWhatItWrites)
{
    testing_support::PrivateSettings settings;
    {
        QSettings qt(QString::fromStdString(settings.file().string()), QSettings::IniFormat);
        // Put there first so that the store's writes have a foreign group to preserve.
        qt.setValue("Other/Key", "kept");
    }
    for (size_t i = 0; i < TrickyValues.size(); ++i)
        ASSERT_TRUE(writeSetting(MidiSettingsKey, "Value" + std::to_string(i), TrickyValues[i]));
    ASSERT_TRUE(writeSetting(MidiSettingsKey, "Value0", "replaced"));
    ASSERT_TRUE(writeSetting(DrumKitKey, "Name", "rv.std"));

    QSettings qt(QString::fromStdString(settings.file().string()), QSettings::IniFormat);
    EXPECT_EQ(qt.value("Other/Key").toString(), "kept");
    qt.beginGroup(Group);
    EXPECT_EQ(qt.value("Value0").toString().toStdString(), "replaced");
    // Starts at 1 because Value0 was overwritten above.
    for (size_t i = 1; i < TrickyValues.size(); ++i)
        EXPECT_EQ(qt.value(QString("Value%1").arg(i)).toString().toStdString(), TrickyValues[i]) << i;
    // The second write of Value0 must reuse its key, so the count stays at the number of values.
    EXPECT_EQ(qt.childKeys().size(), qsizetype(TrickyValues.size()));
    // With the group still open, the full path below would be looked up inside it.
    qt.endGroup();
    EXPECT_EQ(qt.value("Software/KVN/Tarvenoli Professional/CurrentVersion/Drum Kit/Name").toString(), "rv.std");
    EXPECT_EQ(readSetting(MidiSettingsKey, "Value0"), "replaced");
}

TEST(SettingsStore, BytesThatAreNoUtf8StayAsTheyWere)
{
    testing_support::PrivateSettings settings;
    // 0xe9 opens a three-byte UTF-8 sequence that the next byte does not continue. The literal is
    // split because a C++ hex escape takes every hex digit after it: "\x012" would be the one byte
    // 0x12.
    const std::string latin1 =
        "Caf\xe9"
        "\x01\x7f\n"  // control bytes right after an escaped byte
        "abc, \x01"
        "2";  // hex digits after escaped bytes
    {
        QSettings qt(QString::fromStdString(settings.file().string()), QSettings::IniFormat);
        // Passed as a QByteArray, since a QString would decode the bytes as UTF-8 and lose 0xe9.
        qt.setValue(QString(Group) + "/FromQt", QByteArray::fromStdString(latin1));
    }
    EXPECT_EQ(readSetting(MidiSettingsKey, "FromQt"), latin1);
    ASSERT_TRUE(writeSetting(MidiSettingsKey, "Ours", latin1));
    EXPECT_EQ(readSetting(MidiSettingsKey, "Ours"), latin1);
    QSettings qt(QString::fromStdString(settings.file().string()), QSettings::IniFormat);
    EXPECT_EQ(qt.value(QString(Group) + "/Ours").toByteArray().toStdString(), latin1);
    // Written as QSettings writes it, byte for byte.
    std::ifstream file(settings.file());
    std::map<std::string, std::string> lines;
    for (std::string line; std::getline(file, line);) {
        // The search runs back from '=', so backslashes inside the value are ignored. For
        // `K\Ours=x`, equals is 6 and name is 1, giving "Ours" and "x". The value stays in its
        // escaped form, so the encodings themselves are compared.
        const size_t equals = line.find('='), name = line.rfind('\\', equals);
        if (equals != std::string::npos && name != std::string::npos)
            lines[line.substr(name + 1, equals - name - 1)] = line.substr(equals + 1);
    }
    // Without this, operator[] could add two blank entries and the comparison would pass on
    // nothing.
    ASSERT_TRUE(lines.count("FromQt"));
    EXPECT_EQ(lines["Ours"], lines["FromQt"]);
}

TEST(SettingsStore, AFileThatIsNoIniFileReadsAsEmptyAndIsNeverLost)
{
    testing_support::PrivateSettings settings;
    // An unclosed section with a NUL and a byte that is not UTF-8, a line with no name before '=',
    // and a quote and backslash that nothing ends.
    testing_support::writeFileBytes(settings.file(), {'[', 0, 0xff, '=', '\n', '=', '=', '"', '\\'});
    EXPECT_FALSE(settingsKeyExists(MidiSettingsKey));
    EXPECT_EQ(readSetting(MidiSettingsKey, "Output"), std::nullopt);
    ASSERT_TRUE(writeSetting(MidiSettingsKey, "Output", "x"));
    EXPECT_EQ(readSetting(MidiSettingsKey, "Output"), "x");
}

// Two programs rewriting the file at once keep every value both wrote; values written together
// land together.
TEST(SettingsStore, WritersInTwoProcessesLoseNothing)
{
    testing_support::PrivateSettings settings;
    constexpr int Values = 20;
    const auto writeAll = [](const char* prefix) {
        bool ok = true;
        for (int i = 0; i < Values; ++i) {
            const std::string name = prefix + std::to_string(i), second = name + "b";
            const SettingValue values[] = {{name, "first"}, {second, "second"}};
            // The call stands before `&& ok` so that one failed write does not skip the later
            // ones.
            ok = writeSettings(MidiSettingsKey, values) && ok;
        }
        return ok;
    };
    const pid_t child = ::fork();
    // _exit keeps the child from running the test's destructors and the rest of the test program.
    // Its result travels as the exit code, because a failed expectation there would not reach the
    // parent.
    if (child == 0) ::_exit(writeAll("Child") ? 0 : 1);
    EXPECT_TRUE(writeAll("Parent"));
    int status = 0;
    // Waiting first ensures the child's writes are finished before the values are read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* prefix : {"Child", "Parent"})
        for (int i = 0; i < Values; ++i) {
            const std::string name = prefix + std::to_string(i);
            EXPECT_EQ(readSetting(MidiSettingsKey, name), "first") << name;
            EXPECT_EQ(readSetting(MidiSettingsKey, name + "b"), "second") << name;
        }
}

// A settings file kept elsewhere through a link stays so; a store that cannot be written says
// which file and why, and is left as it was.
TEST(SettingsStore, ALinkedFileStaysALinkAndAFailedWriteNamesTheFile)
{
    testing_support::PrivateSettings settings;
    testing_support::TemporaryFolder elsewhere;
    const std::filesystem::path real = elsewhere.file("kept.ini");
    testing_support::writeFileBytes(real, {});
    std::filesystem::create_symlink(real, settings.file());
    ASSERT_TRUE(writeSetting(MidiSettingsKey, "Output", "linked"));
    EXPECT_TRUE(std::filesystem::is_symlink(settings.file()));
    EXPECT_EQ(readSetting(MidiSettingsKey, "Output"), "linked");
    const auto stored = testing_support::readFileBytes(real);
    EXPECT_NE(std::string(stored.begin(), stored.end()).find("Output=linked"), std::string::npos);

    // Only the file loses its write permission; the folder's mode is untouched, so the file's own
    // mode must be enough to make the save fail.
    std::filesystem::permissions(real, std::filesystem::perms::owner_read);
    FileError error;
    EXPECT_FALSE(writeSetting(MidiSettingsKey, "Output", "changed", &error));
    // The message names the settings path the program uses, not the file at the end of the link.
    EXPECT_EQ(error.describe(), settings.file().string() + ": " + std::strerror(EACCES));
    EXPECT_EQ(readSetting(MidiSettingsKey, "Output"), "linked");
}

}  // namespace
