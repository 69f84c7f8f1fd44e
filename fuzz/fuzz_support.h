#pragma once
// What every fuzz target shares: a check that stops the run, and one initialised document.

#include <cstdlib>

#include "document/document.h"

namespace fuzz {

// An invariant the reader must keep; a broken one is a crash for the fuzzer.
inline void require(bool condition)
{
    if (!condition) std::abort();
}

// The empty document of start-up, made once for the whole run.
inline Document& initialisedDocument()
{
    static Document* document = [] {
        Document* d = allocateDocument();
        InitDocument(*d);
        return d;
    }();
    return *document;
}

}  // namespace fuzz
