/*
 * Checks which drum kit LoadDefaultKit installs for given settings and folders, and which warnings
 * it gives on the way. The kit file named in the settings comes first, then the first usable
 * "rv.std" in the folders searched; if neither can be had, the document keeps its kit. Each test
 * writes its own settings and kit files, loads into a fresh document and compares the installed
 * kit as kit file bytes. The later tests cover the order of the data folders and the encoding of
 * paths in the settings. ScopedVariable and inFolder change state of the whole process and put it
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "document/data_folders.h"
#include "document/warnings.h"
#include "drumkit/default_kit.h"
#include "drumkit/kit_file.h"
#include "fixtures/work_file_bytes.h"
#include "platform/settings_store.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// One row of the table below: the first fields describe what is on disk and in the settings, the
// later ones what the load must return, report and install.
struct DefaultKitCase {
    const char* what;
    std::optional<std::string> name;  // the "Name" value; nullopt: no "Drum Kit" key at all
    bool defaultFileExists;           // "Default" names a kit file that is there
    // When false, the searched folder exists but holds no "rv.std".
    bool standardKitExists;
    // 1 when a kit was installed, even if it is the standard kit in place of the one asked for; 0
    // when none was.
    int result;
    // Codes in the order they are given: {30, 12} means the default failed first and the standard
    // kit after it.
    std::vector<int> warnings;
    enum { Standard, Custom, Untouched } kit;
    // The name in the settings, which stays even when the standard kit has to step in: a missing
    // "mine.kbr" gives the standard kit under the name "mine.kbr". Without a key it is "standard".
    std::string kitName;
};

class DefaultKitTest : public ::testing::TestWithParam<DefaultKitCase> {};

// Builds the folders and settings that the row describes, loads once, and then checks result,
// warnings, name and kit, so that a right kit with a wrong warning fails too.
TEST_P(DefaultKitTest, LoadsTheKitTheSettingsName)
{
    const DefaultKitCase& c = GetParam();
    PrivateSettings settings;
    TemporaryFolder folder;
    const auto standardFolder = folder.file("share");
    std::filesystem::create_directory(standardFolder);
    if (c.standardKitExists)
        std::filesystem::copy_file(std::filesystem::path(VAMELKO_SOURCE_DIR) / "resources" / "rv.std",
                                   standardFolder / "rv.std");
    const DrumKit custom = numberedKit("Mine", 40);
    const auto customPath = folder.file("mine.kbr");
    // Without the file, "Default" below still names this path, which is how a default kit that has
    // gone is set up.
    if (c.defaultFileExists) {
        const auto bytes = kitFileBytes(custom);
        writeFileBytes(customPath, {bytes.begin(), bytes.end()});
    }
    // Writes both values or neither. In the first row the custom file exists but no setting names
    // it, and the standard kit must win.
    if (c.name) {
        ASSERT_TRUE(platform::writeSetting(platform::DrumKitKey, "Default", customPath.string()));
        ASSERT_TRUE(platform::writeSetting(platform::DrumKitKey, "Name", *c.name));
    }

    auto d = std::unique_ptr<Document, void (*)(Document*)>(allocateDocument(), freeDocument);
    std::vector<WarningReport> warnings;
    // The folder "empty" is not created, so the search also has to pass over a folder that does
    // not exist.
    EXPECT_EQ(LoadDefaultKit(*d, {folder.file("empty").string(), standardFolder.string()}, warnings), c.result);

    std::vector<int> codes;
    for (const WarningReport& warning : warnings) codes.push_back(int(warning.code));
    EXPECT_EQ(codes, c.warnings);
    EXPECT_EQ(fixedText(d->values.KitName, KitNameSize), c.kitName);
    const auto kit = kitFileBytes(currentKit(*d));
    switch (c.kit) {
        case DefaultKitCase::Standard:
            EXPECT_EQ(std::vector<unsigned char>(kit.begin(), kit.end()),
                      readFileBytes(std::filesystem::path(VAMELKO_SOURCE_DIR) / "resources" / "rv.std"));
            EXPECT_EQ(lineOfKey(*d, kitKey(*d, 2)), 2) << "the KeyLineTable is rebuilt";
            break;
        case DefaultKitCase::Custom:
            EXPECT_EQ(kit, kitFileBytes(custom));
            EXPECT_EQ(lineOfKey(*d, 45), 5);
            break;
        case DefaultKitCase::Untouched:
            // A new document starts with an empty kit, and a failed load must leave it so.
            EXPECT_EQ(kit, kitFileBytes(DrumKit{}));
            break;
    }
}

// The rows combine the name asked for with the presence of both files. Tests are named by index,
// because a GoogleTest name may not contain the spaces and punctuation of the descriptions; a row
// put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Settings, DefaultKitTest,
    ::testing::Values(
        DefaultKitCase{"first run, no key: the standard kit without a warning",
                       std::nullopt,
                       true,
                       true,
                       1,
                       {},
                       DefaultKitCase::Standard,
                       "standard"},
        DefaultKitCase{"standard asked for", "standard", true, true, 1, {}, DefaultKitCase::Standard, "standard"},
        DefaultKitCase{"the default kit file", "mine.kbr", true, true, 1, {}, DefaultKitCase::Custom, "mine.kbr"},
        DefaultKitCase{"default file missing: warning 30, then the standard kit",
                       "mine.kbr",
                       false,
                       true,
                       1,
                       {30},
                       DefaultKitCase::Standard,
                       "mine.kbr"},
        DefaultKitCase{"letter case counts in \"standard\"",
                       "Standard",
                       false,
                       true,
                       1,
                       {30},
                       DefaultKitCase::Standard,
                       "Standard"},
        DefaultKitCase{"standard asked for and missing: warning 12, no kit",
                       "standard",
                       true,
                       false,
                       0,
                       {12},
                       DefaultKitCase::Untouched,
                       "standard"},
        DefaultKitCase{
            "no key and no standard kit", std::nullopt, false, false, 0, {12}, DefaultKitCase::Untouched, "standard"},
        DefaultKitCase{"default and standard both missing: 30, then 12",
                       "mine.kbr",
                       false,
                       false,
                       0,
                       {30, 12},
                       DefaultKitCase::Untouched,
                       "mine.kbr"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The folder list is an order of preference. Both folders hold a valid kit, and their different
// starting keys, 40 and 50, tell which one was taken; "missing" does not exist and must not end
// the search.
TEST(StandardKitLookup, TheFirstFolderHoldingTheKitWins)
{
    PrivateSettings settings;
    TemporaryFolder folder;
    for (const char* name : {"first", "second"}) std::filesystem::create_directory(folder.file(name));
    const auto first = kitFileBytes(numberedKit("First", 40));
    const auto second = kitFileBytes(numberedKit("Second", 50));
    writeFileBytes(folder.file("first") / "rv.std", {first.begin(), first.end()});
    writeFileBytes(folder.file("second") / "rv.std", {second.begin(), second.end()});

    auto d = std::unique_ptr<Document, void (*)(Document*)>(allocateDocument(), freeDocument);
    std::vector<WarningReport> warnings;
    ASSERT_EQ(LoadDefaultKit(
                  *d, {folder.file("missing").string(), folder.file("first").string(), folder.file("second").string()},
                  warnings),
              1);
    EXPECT_EQ(kitFileBytes(currentKit(*d)), first);
}

// A file that can be read but holds no kit is treated like a missing one, both as the default and
// as "rv.std", and the search goes on. The warning has to name the file that was turned down.
TEST(StandardKitLookup, AFileThatIsNoKitIsNotTaken)
{
    PrivateSettings settings;
    TemporaryFolder folder;
    for (const char* name : {"bad", "good"}) std::filesystem::create_directory(folder.file(name));
    const std::string text(400, 'x');
    writeFileBytes(folder.file("passwd"), {text.begin(), text.end()});
    // The same text cut to 312 bytes, the length that 26 records of 12 bytes have in a work file.
    writeFileBytes(folder.file("bad") / "rv.std", {text.begin(), text.begin() + 312});
    const auto good = kitFileBytes(numberedKit("Good", 40));
    writeFileBytes(folder.file("good") / "rv.std", {good.begin(), good.end()});
    ASSERT_TRUE(platform::writeSetting(platform::DrumKitKey, "Default", folder.file("passwd").string()));
    ASSERT_TRUE(platform::writeSetting(platform::DrumKitKey, "Name", "passwd"));

    auto d = std::unique_ptr<Document, void (*)(Document*)>(allocateDocument(), freeDocument);
    std::vector<WarningReport> warnings;
    // The default is no kit: warning 30 and the standard kit, skipping an "rv.std" that is none.
    ASSERT_EQ(LoadDefaultKit(*d, {folder.file("bad").string(), folder.file("good").string()}, warnings), 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, WarningNoDefaultKit);
    // Checks just the beginning, the path and the reason, and leaves the rest of the text open.
    EXPECT_TRUE(warnings[0].detail.starts_with(folder.file("passwd").string() + ": Not a kit file"))
        << warnings[0].detail;
    EXPECT_EQ(kitFileBytes(currentKit(*d)), good);

    // With no kit among the standard ones, warning 12 names the one that is no kit.
    warnings.clear();
    // Removes the good kit of the first load; otherwise the last check could not tell whether the
    // failed load left the document alone.
    installKit(*d, DrumKit{});
    ASSERT_EQ(LoadDefaultKit(*d, {folder.file("bad").string()}, warnings), 0);
    // The settings still name the file that is no kit, so the warning about the default comes
    // first again and the one about the standard kit is at index 1.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1].code, WarningStandardKitProblem);
    EXPECT_TRUE(warnings[1].detail.starts_with((folder.file("bad") / "rv.std").string() + ": Not a kit file"))
        << warnings[1].detail;
    EXPECT_EQ(kitFileBytes(currentKit(*d)), kitFileBytes(DrumKit{}));
}

// Sets an environment variable (or removes it, for nullptr) while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // Copies the old value into a string at once, since the setenv or unsetenv that follows
        // may invalidate the pointer from getenv.
        if (const char* was = std::getenv(name)) previous_ = was;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that did not exist before is removed again and not left empty, as the two can
    // mean different things to a reader.
    ~ScopedVariable() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Keeps the pointer without copying the name, so the name must outlive this object.
    const char* name_;
    // Has no value if the variable was not set, which differs from a variable set to an empty
    // text.
    std::optional<std::string> previous_;
};

// Runs `body` with the current folder set to `folder`.
template <typename Body>
void inFolder(const std::filesystem::path& folder, Body body)
{
    const auto here = std::filesystem::current_path();
    // The current folder belongs to the whole process, so no other thread may rely on relative
    // paths while the body runs.
    std::filesystem::current_path(folder);
    body();
    std::filesystem::current_path(here);
}

// Starts in a folder that holds a valid "rv.std" and makes sure it is not picked up, first with a
// relative data folder in the variable and then with an absolute one that has a kit of its own.
TEST(StandardKitLookup, TheCurrentFolderIsNeverSearched)
{
    PrivateSettings settings;  // no "Drum Kit" key: the standard kit is asked for
    TemporaryFolder folder;
    for (const char* name : {"started-here", "data", "user"}) std::filesystem::create_directory(folder.file(name));
    const auto stranger = kitFileBytes(numberedKit("Here", 60));
    writeFileBytes(folder.file("started-here") / "rv.std", {stranger.begin(), stranger.end()});
    // Points the user's data folder at an empty one, so a kit installed for the person running the
    // tests cannot decide the result.
    const ScopedVariable user("XDG_DATA_HOME", folder.file("user").c_str());

    auto d = std::unique_ptr<Document, void (*)(Document*)>(allocateDocument(), freeDocument);
    std::vector<WarningReport> warnings;
    {
        // A variable naming a relative folder would be the current folder again: it is ignored.
        const ScopedVariable relative(DataFolderVariable, ".");
        inFolder(folder.file("started-here"), [&] {
            for (const std::string& searched : standardKitFolders())
                EXPECT_TRUE(std::filesystem::path(searched).is_absolute()) << searched;
            LoadDefaultKit(*d, warnings);  // the installed kit, or none where the build has none
        });
        // Compares with the kit in the current folder and not with a fixed one, because what gets
        // installed here depends on the build.
        EXPECT_NE(kitFileBytes(currentKit(*d)), stranger);
    }
    const auto data = kitFileBytes(numberedKit("Data", 40));
    writeFileBytes(folder.file("data") / "rv.std", {data.begin(), data.end()});
    // The relative value went away with the block above. Now the folder is absolute, and its kit
    // must be found although the current folder still holds another.
    const ScopedVariable named(DataFolderVariable, folder.file("data").c_str());
    warnings.clear();
    inFolder(folder.file("started-here"), [&] { EXPECT_EQ(LoadDefaultKit(*d, warnings), 1); });
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(kitFileBytes(currentKit(*d)), data);
}

// Expects the full list in its order: the folder from the variable, the user's data folder, then
// the program's folder, the share folder beside it and the one set by the build.
TEST(DataFolders, TheNamedFolderThenTheUsersThenTheInstalls)
{
    TemporaryFolder folder;
    const auto program = std::filesystem::path(programFolder());
    const std::vector<std::string> install{program.string(), (program.parent_path() / "share" / "tarvenoli").string(),
                                           VAMELKO_DATA_DIR};
    // Takes the list by value and adds the three install folders, so each check spells out just
    // the part that varies.
    const auto withInstall = [&install](std::vector<std::string> folders) {
        folders.insert(folders.end(), install.begin(), install.end());
        return folders;
    };
    const ScopedVariable named(DataFolderVariable, folder.file("named").c_str());
    {
        const ScopedVariable user("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(dataFolders(), withInstall({folder.file("named").string(), "/data/home/tarvenoli"}));
    }
    // Matters once XDG_DATA_HOME gives no usable folder; the path is then built from HOME.
    const ScopedVariable home("HOME", "/home/ami");
    // Unset, empty and relative values must all lead to .local/share under HOME. The cast gives
    // the list one element type, as nullptr and the literals would not agree on one.
    for (const char* data : {static_cast<const char*>(nullptr), "", "relative/share"}) {
        // A null pointer cannot be shown as text, so it gets a word of its own.
        SCOPED_TRACE(data ? data : "unset");
        const ScopedVariable user("XDG_DATA_HOME", data);
        EXPECT_EQ(dataFolders(), withInstall({folder.file("named").string(), "/home/ami/.local/share/tarvenoli"}));
    }
}

// The settings file as a user edits it by hand: UTF-8 text.
void writeSettingsText(const PrivateSettings& settings, const std::string& key, const std::string& value)
{
    // The key goes into the file as given, so the caller writes it in escaped form:
    // "Drum%20Kit\\Default" has %20 for the space and a backslash between group and value.
    const std::string text = "[Software]\nKVN\\Tarvenoli%20Professional\\CurrentVersion\\" + key + "=" + value + "\n";
    writeFileBytes(settings.file(), {text.begin(), text.end()});
}

// Folder and file name both contain characters outside ASCII, and the folder name cannot be
// written in Latin-1 at all, so a path decoded as Latin-1 would not lead to the file.
TEST(DefaultKitNames, AKitInAFolderWithNonLatin1NameIsFound)
{
    PrivateSettings settings;
    TemporaryFolder folder;
    const auto kitFolder = folder.file("ドラム");
    std::filesystem::create_directory(kitFolder);
    const auto mine = kitFileBytes(numberedKit("Mine", 44));
    const auto kitPath = kitFolder / "Übungskit.kbr";
    writeFileBytes(kitPath, {mine.begin(), mine.end()});
    writeSettingsText(settings, "Drum%20Kit\\Default", kitPath.string());

    auto d = std::unique_ptr<Document, void (*)(Document*)>(allocateDocument(), freeDocument);
    std::vector<WarningReport> warnings;
    // The folder list is empty, so there is no standard kit to fall back on and a result of 1 must
    // come from the path in the settings.
    EXPECT_EQ(LoadDefaultKit(*d, {}, warnings), 1);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(kitFileBytes(currentKit(*d)), mine);
}

// Reads a value written by hand, then sends several through writeSetting and readSetting. The
// literal with \xDC is split because the "b" after it is a hex digit and would otherwise be taken
// into the escape.
TEST(SettingsValues, PathsAreUtf8AndEveryByteComesBack)
{
    PrivateSettings settings;
    const std::string soundFont = "/home/ami/ドラム/GeneralUser GS.sf2";
    writeSettingsText(settings, "MIDI%20Settings\\SoundFont", soundFont);
    EXPECT_EQ(platform::readSetting(platform::MidiSettingsKey, "SoundFont"), soundFont);

    // Written by the program: UTF-8 stays readable text in the file; a kit name from a work
    // file may be Latin-1, which is no UTF-8, and still comes back byte for byte.
    for (const std::string& value : {soundFont,
                                     std::string("\xDC"
                                                 "bung.kbr"),
                                     std::string()}) {
        ASSERT_TRUE(platform::writeSetting(platform::MidiSettingsKey, "SoundFont", value));
        EXPECT_EQ(platform::readSetting(platform::MidiSettingsKey, "SoundFont"), value);
    }
    // The loop ended with the empty value, so the path is written once more before the file itself
    // is searched.
    ASSERT_TRUE(platform::writeSetting(platform::MidiSettingsKey, "SoundFont", soundFont));
    const auto text = readFileBytes(settings.file());
    // Looks at the raw file: reading the value back would also succeed if the characters had been
    // stored as escapes.
    EXPECT_NE(std::string(text.begin(), text.end()).find("ドラム"), std::string::npos);
}

}  // namespace
