// A device name cut to fit its field keeps whole UTF-8 characters.
#include <gtest/gtest.h>

#include <string>

#include "platform/device_name.h"

namespace {

TEST(DeviceName, ACutNameEndsBetweenCharacters)
{
    struct Case {
        std::string name;
        size_t room;
        std::string kept;
    };
    const std::string drums = "Tromm\xc3\xa9ln";     // é is two bytes, at 5 and 6
    const std::string note = "ab\xf0\x9d\x85\x98z";  // a four-byte character at 2 to 5
    const Case cases[] = {
        {drums, 20, drums},  // fits: unchanged
        {drums, 9, drums},   // exactly fits
        {drums, 8, "Tromm\xc3\xa9l"},
        {drums, 7, "Tromm\xc3\xa9"},  // cut after the character
        {drums, 6, "Tromm"},          // would cut inside it
        {note, 5, "ab"},              // inside a four-byte character, at every byte
        {note, 4, "ab"},
        {note, 3, "ab"},
        {note, 6, "ab\xf0\x9d\x85\x98"},  // after it
        {"\xc3\xa9", 1, ""},              // nothing whole fits
        {"ASCII only", 5, "ASCII"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(platform::wholeCharactersOf(c.name, c.room)), c.kept) << c.name << " in " << c.room;
}

}  // namespace
