/*
 * Makes, loads and saves the document a command works on, turning each failure into a null, false
 * or failure status once its message is on stderr. openWorkFile is makeDocument followed by
 * loadWorkFile.
 */
#include "rvtool/loaded_document.h"

#include <algorithm>
#include <cstdio>

#include "document/warnings.h"
#include "document/work_file.h"
#include "rvtool/command_registry.h"

namespace rvtool {

DocumentPointer makeDocument(const char* command)
{
    DocumentPointer document(allocateDocument(), freeDocument);
    if (!document)
        std::fprintf(stderr, "rvtool %s: out of memory\n", command);
    else
        InitDocument(*document);
    return document;
}

bool loadWorkFile(Document& d, const std::string& path, StreamUse streams, std::string* signature)
{
    WarningReport warning;
    const auto bytes = readWorkFile(path, warning, streams);
    if (!bytes) {
        ShowWarning(d, warning);
        return false;
    }
    // Taken before the bytes are parsed, so it is set even when the load then fails; a one-byte
    // file gives one character.
    if (signature) signature->assign(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 2));
    WarningReport notice;
    if (ShowWarning(d, loadWorkFileBytes(d, *bytes, path, &notice))) return false;
    ShowWarning(d, notice);  // the rest of the file is the document
    return true;
}

int saveWorkFile(Document& d, const std::string& path)
{
    return ShowWarning(d, SaveWorkFile(d, path)) ? ExitFailure : ExitSuccess;
}

DocumentPointer openWorkFile(const char* command, const std::string& path, StreamUse streams, std::string* signature)
{
    DocumentPointer document = makeDocument(command);
    // A failed load frees the half-made document, so callers need only the null test.
    if (document && !loadWorkFile(*document, path, streams, signature)) document.reset();
    return document;
}

}  // namespace rvtool
