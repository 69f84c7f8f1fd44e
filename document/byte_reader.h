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
    bool seek(size_t position);
    bool skip(size_t count);

    std::optional<uint8_t> u8();
    std::optional<uint16_t> u16le();
    std::optional<uint16_t> u16be();
    std::optional<uint32_t> u32be();
    // A variable-length quantity of at most 4 bytes; a longer one is an error.
    std::optional<uint32_t> vlq();
    // The next `count` bytes, or nullopt when fewer remain.
    std::optional<std::span<const uint8_t>> bytes(size_t count);

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Inline: the MIDI reader calls these once per byte of files of many megabytes.

inline bool ByteReader::seek(size_t position)
{
    if (position > data_.size()) return false;
    position_ = position;
    return true;
}

inline bool ByteReader::skip(size_t count)
{
    if (count > remaining()) return false;
    position_ += count;
    return true;
}

inline std::optional<uint8_t> ByteReader::u8()
{
    if (remaining() < 1) return std::nullopt;
    return data_[position_++];
}

inline std::optional<uint16_t> ByteReader::u16le()
{
    if (remaining() < 2) return std::nullopt;
    uint16_t value = uint16_t(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

inline std::optional<uint16_t> ByteReader::u16be()
{
    if (remaining() < 2) return std::nullopt;
    uint16_t value = uint16_t(data_[position_] << 8 | data_[position_ + 1]);
    position_ += 2;
    return value;
}

inline std::optional<uint32_t> ByteReader::u32be()
{
    if (remaining() < 4) return std::nullopt;
    uint32_t value = uint32_t(data_[position_]) << 24 | uint32_t(data_[position_ + 1]) << 16 |
                     uint32_t(data_[position_ + 2]) << 8 | data_[position_ + 3];
    position_ += 4;
    return value;
}

inline std::optional<uint32_t> ByteReader::vlq()
{
    // Most quantities in a file are one byte.
    if (position_ < data_.size() && !(data_[position_] & 0x80)) return data_[position_++];
    uint32_t value = 0;
    size_t at = position_;
    for (int count = 0; count < 4; ++count) {
        if (at >= data_.size()) return std::nullopt;
        const uint8_t byte = data_[at++];
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) {
            position_ = at;
            return value;
        }
    }
    return std::nullopt;
}

inline std::optional<std::span<const uint8_t>> ByteReader::bytes(size_t count)
{
    if (count > remaining()) return std::nullopt;
    auto result = data_.subspan(position_, count);
    position_ += count;
    return result;
}
