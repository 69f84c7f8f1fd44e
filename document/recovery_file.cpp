/*
 * Keeps a single work file in the user's state folder as a spare copy of the document. Saving
 * writes it, restoring loads it and then deletes it, and discarding deletes it unread. Each of
 * these asks for the path afresh, and an empty path means there is no place for the file.
 */
#include "document/recovery_file.h"

#include <filesystem>
#include <system_error>

#include "document/data_folders.h"
#include "document/document_edit.h"
#include "document/session.h"
#include "document/work_file.h"

namespace {

constexpr const char* RecoveryFileName = "unsaved-changes.rvx";

}  // namespace

std::string recoveryFilePath()
{
    const std::string folder = userStateFolder();
    return folder.empty() ? std::string() : (std::filesystem::path(folder) / RecoveryFileName).string();
}

bool recoveryFileExists()
{
    const std::string path = recoveryFilePath();
    std::error_code error;
    // The error_code overload answers false instead of throwing, so a missing file or a folder of
    // that name counts as none.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

WarningReport saveRecoveryFile(Document& d)
{
    const std::string path = recoveryFilePath();
    if (path.empty()) return {WarningFileNotFound, "no state folder: neither XDG_STATE_HOME nor HOME is set"};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A folder that is already there sets no error.
    std::filesystem::create_directories(folder, error);
    if (error) return {WarningFileNotFound, folder.string() + ": " + error.message()};
    return SaveWorkFile(d, path);
}

WarningReport restoreRecoveryFile(Document& d, WarningReport* notice)
{
    const std::string path = recoveryFilePath();
    WarningReport warning;
    const auto bytes = readWorkFile(path, warning);
    if (!bytes) return warning;
    WarningReport damaged;  // loaded untitled: the groove warning names the recovery file itself
    warning = loadWorkFileBytes(d, *bytes, "", &damaged);
    if (warning) return warning;
    if (notice && damaged) *notice = {damaged.code, path + damaged.detail};
    markDocumentModified(d);
    // Comes last, because the early returns above must leave the file on disk for another try.
    discardRecoveryFile();
    return {};
}

void discardRecoveryFile()
{
    std::error_code error;
    if (const std::string path = recoveryFilePath(); !path.empty()) std::filesystem::remove(path, error);
}
