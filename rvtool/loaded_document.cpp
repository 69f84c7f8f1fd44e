#include "rvtool/loaded_document.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "document/file_io.h"
#include "document/warnings.h"
#include "document/work_file.h"
#include "rvtool/standard_streams.h"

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

bool loadWorkFile(Document& d, const std::string& path, std::string* signature)
{
    if (isStandardStream(path)) {
        const auto bytes = readStandardInput(MaxWorkFileSize);
        if (!bytes) {
            ShowWarning(d, WarningFileNotFound);
            return false;
        }
        if (signature)
            signature->assign(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 2));
        return LoadWorkFileBytes(d, *bytes, path) == 1;
    }
    if (LoadWorkFile(d, path) != 1)
        return false;
    if (signature) {
        std::ifstream in(path, std::ios::binary);
        char first[2] = {};
        in.read(first, 2);
        *signature = std::string(first, size_t(in.gcount()));
    }
    return true;
}

DocumentPointer openWorkFile(const char* command, const std::string& path, std::string* signature)
{
    DocumentPointer document = makeDocument(command);
    if (document && !loadWorkFile(*document, path, signature))
        document.reset();
    return document;
}

}  // namespace rvtool
