/*
 * Gives a test surroundings of its own and puts the old ones back: constructors swap the message
 * box handler, set an environment variable or create a folder, and destructors undo it. Objects
 * that change the same thing must therefore end in reverse order, as local variables do. Two
 * variables are set even earlier, while the program's static objects are initialized.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace testing_support {

namespace {
// Every test program runs headless and without the splash, however it is started.
[[maybe_unused]] const bool headless = [] {
    // The final 0 keeps a value already in the environment, so a caller can still choose another
    // platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TARVENOLI_NO_SPLASH", "1", 0);
    return true;
}();
}  // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    previous_ = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
        shown_.push_back(request);
        if (!answers_.empty()) {
            int answer = answers_.front();
            answers_.erase(answers_.begin());
            return answer;
        }
        return platform::defaultAnswer(request.buttons);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::setMessageBoxHandler(previous_); }

std::vector<std::string> MessageBoxRecorder::texts() const
{
    std::vector<std::string> result;
    for (const auto& request : shown_) result.push_back(request.text);
    return result;
}

TemporaryFolder::TemporaryFolder()
{
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("tarvenoli-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // A test may have taken rights from the folder, and without them its contents could not be
    // removed. Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name_(name)
{
    if (const char* old = std::getenv(name)) {
        // Copied, since a later setenv may invalidate the pointer from getenv; the flag tells an
        // empty value from an unset one.
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadPrevious_)
        setenv(name_, previous_.c_str(), 1);
    else
        unsetenv(name_);
}

// Members are destroyed in reverse order, so both variables are restored before the folder they
// point into is removed.
PrivateSettings::PrivateSettings()
    : file_(folder_.file("settings.ini")),
      settings_("TARVENOLI_SETTINGS", file_.string()),
      state_("XDG_STATE_HOME", folder_.file("state").string())
{
}

std::vector<unsigned char> readFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testing_support
