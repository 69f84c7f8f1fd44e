#pragma once
// Shared test helpers: a recorder for message boxes, a private settings file, temporary folders.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace testing_support {

// Records every box shown while it lives and answers from a queue (then the safe default).
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void answerNext(int answer) { answers_.push_back(answer); }
    const std::vector<platform::MessageBoxRequest>& shown() const { return shown_; }
    std::vector<std::string> texts() const;
    void clear() { shown_.clear(); }

private:
    std::vector<platform::MessageBoxRequest> shown_;
    std::vector<int> answers_;
    platform::MessageBoxHandler previous_;
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points TARVENOLI_SETTINGS at an empty file of its own while it lives.
// An environment variable set for the object's life, then as it was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A settings file and a state folder of their own (TARVENOLI_SETTINGS, XDG_STATE_HOME), so that
// nothing of the user's is read or written.
class PrivateSettings {
public:
    PrivateSettings();
    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path stateFolder() const { return folder_.file("state"); }

private:
    TemporaryFolder folder_;
    std::filesystem::path file_;
    ScopedEnvironment settings_;
    ScopedEnvironment state_;
};

std::vector<unsigned char> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

}  // namespace testing_support
