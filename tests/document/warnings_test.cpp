/*
 * Checks the text that belongs to a warning code and the box that shows it. The texts are asked
 * from warningText directly, while ShowWarning runs under a recorder whose list of boxes is then
 * compared. ShowWarning also acts on the session: code 100 clears UnknownKeyFlag, and code 18 must
 * not.
 */
#include "document_fixture.h"

#include "document/warnings.h"
#include "support/test_support.h"

namespace {

TEST_F(DocumentTest, WarningTextsAreExact)
{
    // The text of code 23 depends on the document: 97 of the 100 patterns in use leave the 3 free
    // ones it names.
    usePatterns(97);
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "FILE NOT FOUND!"},
        {6, "No SONG list is set up!"},
        {16, "Tarvenoli Professional files must have *.rvx extension!"},
        {17, "Maximum allowed pattern are:100"},
        {18, "Not a valid Tarvenoli Professional file!"},
        {19, "No more room for another measure."},
        {21,
         "Your system is not able to allocate all the memory required by Tarvenoli Professional. Try "
         "freeing some system resource closing other running applications."},
        {23, "You have only 3 free Patterns!"},
        {25, "Your file has already filled 100 patterns. No room to work with Librarian!"},
        {30, "The Drum Kit default file has not been found on disk. Loading standard..."},
        {31,
         "The groove of this file is damaged and was not loaded. Its notes, titles, song and drum kit were loaded."},
        {100, "You have played one or more keys not found in the instrument table. Please verify!"},
        {0, "Internal error nr.0"},
        {8, "Internal error nr.8"},
        {101, "Internal error nr.101"},
        {4294967295u, "Internal error nr.4294967295"},
    };
    // Codes without a text of their own, here 0, 8, 101 and the largest 32-bit value, give the
    // internal error with their number. It is printed unsigned, or the last would read -1.
    for (const auto& [code, text] : cases) EXPECT_EQ(warningText(d, code), text) << "code " << code;
}

TEST_F(DocumentTest, ShowWarningShowsWarningBoxWithCaption)
{
    testing_support::MessageBoxRecorder boxes;
    ShowWarning(d, 19);
    // Stops the test if no box was shown, because the next line reads the first one.
    ASSERT_EQ(boxes.shown().size(), 1u);
    const auto& box = boxes.shown()[0];
    EXPECT_EQ(box.text, "No more room for another measure.");
    EXPECT_EQ(box.caption, "Tarvenoli Professional");
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
    EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
}

TEST_F(DocumentTest, OnlyCode100ClearsUnknownKeyFlag)
{
    testing_support::MessageBoxRecorder boxes;
    // Set by hand, so that both outcomes can be seen: code 18 has to leave it set before code 100
    // clears it.
    d.session.UnknownKeyFlag = true;
    ShowWarning(d, 18);
    EXPECT_TRUE(d.session.UnknownKeyFlag);
    ShowWarning(d, 100);
    EXPECT_FALSE(d.session.UnknownKeyFlag);
    ShowWarning(d, 100);  // already clear: stays clear, still shown
    EXPECT_FALSE(d.session.UnknownKeyFlag);
    EXPECT_EQ(boxes.shown().size(), 3u);
}

}  // namespace
