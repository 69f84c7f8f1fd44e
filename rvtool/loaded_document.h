#pragma once
// The document every command works on, made and opened as the program makes and opens it.

#include <memory>
#include <string>

#include "document/document.h"
#include "document/file_io.h"

namespace rvtool {

using DocumentPointer = std::unique_ptr<Document, void (*)(Document*)>;

// A fresh document (InitDocument); null after "rvtool COMMAND: out of memory" on stderr.
DocumentPointer makeDocument(const char* command);

// Loads the work file at `path` into `d` (with StreamUse::Accept, "-" is standard input). False
// after the warning on stderr. `signature`, when given, receives the file's first two bytes.
bool loadWorkFile(Document& d, const std::string& path, StreamUse streams = StreamUse::Refuse,
                  std::string* signature = nullptr);

// Saves `d` as the work file at `path`: ExitSuccess, or ExitFailure after the warning on stderr.
int saveWorkFile(Document& d, const std::string& path);

// Opens the work file at `path` into a fresh document; null after the message on stderr.
DocumentPointer openWorkFile(const char* command, const std::string& path, StreamUse streams = StreamUse::Refuse,
                             std::string* signature = nullptr);

}  // namespace rvtool
