#include "rvtool/loaded_document.h"

#include <algorithm>
#include <cstdio>

#include "document/work_file.h"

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
    const auto bytes = ReadWorkFile(d, path, streams);
    if (!bytes)
        return false;
    if (signature)
        signature->assign(bytes->begin(), bytes->begin() + std::min<size_t>(bytes->size(), 2));
    return LoadWorkFileBytes(d, *bytes, path) == 1;
}

DocumentPointer openWorkFile(const char* command, const std::string& path, StreamUse streams, std::string* signature)
{
    DocumentPointer document = makeDocument(command);
    if (document && !loadWorkFile(*document, path, streams, signature))
        document.reset();
    return document;
}

}  // namespace rvtool
