#pragma once
// The one bounds-checked reader behind every file reader. A read past the end fails (returns
// nullopt / false) and leaves the position where it was; it never yields a made-up zero.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    size_t position() const { return position_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return data_.size() - position_; }
    bool atEnd() const { return position_ >= data_.size(); }
    bool seek(size_t position);
    bool skip(size_t count);

    std::optional<uint8_t> u8();
    std::optional<uint16_t> u16le();
    std::optional<uint16_t> u16be();
    std::optional<uint32_t> u24be();
    std::optional<uint32_t> u32be();
    // A variable-length quantity of at most 4 bytes; a longer one is an error.
    std::optional<uint32_t> vlq();
    // The next `count` bytes, or nullopt when fewer remain.
    std::optional<std::span<const uint8_t>> bytes(size_t count);
    // Copies up to `count` bytes into `out`; returns how many there were (a short read at the end).
    size_t readUpTo(uint8_t* out, size_t count);

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};
