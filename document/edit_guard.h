#pragma once
// In Debug and test builds an edit scope checks, when it ends, that it changed nothing but what
// it declared: its patterns' cells and its parts. A write that bypasses the edit functions
// inside a scope stops the program with what it changed, instead of passing unnoticed into an
// undo step that cannot give it back.

#include <array>
#include <cstdint>

#include "document/document.h"

#ifdef VAMELKO_EDIT_GUARD
constexpr bool EditGuardOn = true;
#else
constexpr bool EditGuardOn = false;
#endif

// A fingerprint of every pattern's cells and of their groove bytes, taken when the outermost
// scope opens.
class CellFingerprint {
public:
    void take(const Document& d);
    // Stops the program when a pattern of first..last outside keptFirst..keptLast (the scope)
    // no longer has its fingerprint.
    void expectUnchanged(const Document& d, int first, int last, int keptFirst, int keptLast) const;

private:
    std::array<uint64_t, MaxPatterns> hashes_{};
    std::array<uint64_t, MaxPatterns> grooveHashes_{};
};

// Stops the program when `changed` holds a saved part (ChangePart bits) not in `declared`.
void expectDeclaredParts(uint32_t changed, uint32_t declared);
