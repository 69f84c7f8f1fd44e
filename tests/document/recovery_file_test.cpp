// The recovery file: written where the state folder is, read back as an unsaved document, and a
// damaged one leaves the document and the file as they were.
#include "document/recovery_file.h"

#include <cstring>
#include <filesystem>

#include "document/document_edit.h"
#include "document/groove_edit.h"
#include "document/session.h"
#include "document_fixture.h"
#include "support/test_support.h"

namespace {

// GoogleTest builds a new fixture object for each test, so settings_ is set up before a test body
// runs and is gone after it.
class RecoveryFileTest : public DocumentTest {
protected:
    testing_support::PrivateSettings settings_;  // a state folder of its own
};

TEST_F(RecoveryFileTest, LiesInTheStateFolderAndComesBackUnsavedAndUntitled)
{
    EXPECT_EQ(recoveryFilePath(), (settings_.stateFolder() / "tarvenoli" / "unsaved-changes.rvx").string());
    editCell(d, 0, 2, 3, 99);
    setCellRatchet(d, 0, 2, 3, 3);
    setLineMuted(d, 0, 4, true);
    setGrooveSeed(d, 41);
    // The result reads as true when there is a warning, so false means that the file was saved.
    ASSERT_FALSE(saveRecoveryFile(d)) << "the state folder is made when missing";
    ASSERT_TRUE(recoveryFileExists());

    DocumentPtr next = makeStartedDocument();
    // Without a path set beforehand, the empty DocumentPath expected after the restore would prove
    // nothing.
    setDocumentPath(*next, "/somewhere/else.rvx");
    ASSERT_FALSE(restoreRecoveryFile(*next));
    EXPECT_EQ(next->tables.patternStore[2 * StepsPerLine + 3], 99);
    EXPECT_EQ(std::memcmp(&next->tables.groove, &d.tables.groove, sizeof d.tables.groove), 0) << "groove survives";
    EXPECT_TRUE(next->session.Modified);
    EXPECT_TRUE(next->session.DocumentPath.empty());
    // A restore that worked removes the file; one that failed must keep it, as the next test
    // shows.
    EXPECT_FALSE(recoveryFileExists());
}

TEST_F(RecoveryFileTest, ADamagedFileLeavesTheDocumentAndTheFile)
{
    // No save has run in this test, so the folder has to be made before bytes can be written
    // there.
    std::filesystem::create_directories(std::filesystem::path(recoveryFilePath()).parent_path());
    testing_support::writeFileBytes(recoveryFilePath(), {'n', 'o', 't', ' ', 'a', ' ', 'w', 'o', 'r', 'k'});
    editCell(d, 0, 1, 1, 12);
    const WarningReport warning = restoreRecoveryFile(d);
    EXPECT_TRUE(warning);
    EXPECT_NE(warning.detail.find(recoveryFilePath()), std::string::npos) << warning.detail;
    EXPECT_EQ(d.tables.patternStore[1 * StepsPerLine + 1], 12);
    EXPECT_TRUE(recoveryFileExists());
}

TEST_F(RecoveryFileTest, NoStateFolderIsAWarningNotAWriteElsewhere)
{
    // A relative XDG_STATE_HOME does not count as a folder, and the empty HOME leaves nothing to
    // fall back on, so there is no path at all.
    const testing_support::ScopedEnvironment state("XDG_STATE_HOME", "relative/state");
    const testing_support::ScopedEnvironment home("HOME", "");
    EXPECT_TRUE(recoveryFilePath().empty());
    EXPECT_TRUE(saveRecoveryFile(d));
    EXPECT_FALSE(recoveryFileExists());
}

}  // namespace

namespace {

TEST_F(RecoveryFileTest, ADamagedGrooveRestoresTheNotesAndNamesTheFile)
{
    editCell(d, 0, 2, 3, 99);
    setPatternSwing(d, 0, 600);
    ASSERT_FALSE(saveRecoveryFile(d));
    auto bytes = testing_support::readFileBytes(recoveryFilePath());
    // The place is counted from the end, so the notes stay whole. XOR with 0xFF changes the byte
    // whatever its value.
    bytes[bytes.size() - 24 + 1] ^= 0xFF;  // inside the last chunk: the checksum no longer matches
    testing_support::writeFileBytes(recoveryFilePath(), bytes);

    DocumentPtr next = makeStartedDocument();
    WarningReport notice;
    // The notes came back, so the result itself is no warning; the lost groove is told through the
    // second argument.
    ASSERT_FALSE(restoreRecoveryFile(*next, &notice));
    EXPECT_EQ(next->tables.patternStore[2 * StepsPerLine + 3], 99);
    // The swing is back at 500 instead of the saved 600.
    EXPECT_EQ(patternSwing(*next, 0), 500);
    EXPECT_EQ(notice.code, WarningGrooveDamaged);
    // Searching backwards from position 0 can match only at the start, so the detail must begin
    // with the path.
    EXPECT_EQ(notice.detail.rfind(recoveryFilePath() + ": ", 0), 0u) << notice.detail;
}

}  // namespace
