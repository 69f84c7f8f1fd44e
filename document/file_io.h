#pragma once
// Whole-file reads and safe writes. A write goes to a temporary file in the target's folder and
// replaces the target only when every byte was written and flushed, so a failing write never
// destroys the previous file.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The whole file, or nullopt when it cannot be opened or read. Files larger than maxSize are
// refused (nullopt) rather than read.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, size_t maxSize = size_t(1) << 31);

// A file's bytes in a buffer that is not zero-filled first, for files of many megabytes that are
// only parsed: their bytes are written once, by the read.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    std::span<const uint8_t> view() const { return {data.get(), size}; }
};

// readWholeFile into a FileBytes.
std::optional<FileBytes> readWholeFileBytes(const std::string& path, size_t maxSize = size_t(1) << 31);

// True when `bytes` now stand in `path`; false leaves any previous file untouched.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

// The path made absolute (as the current folder sees it).
std::string absolutePath(const std::string& path);
