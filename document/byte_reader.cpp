/*
 * Walks one position through bytes it does not own and decodes integers of either byte order.
 * Reads check the remaining length before touching data and move position_ only on success.
 * position_ never exceeds data_.size(), so the unsigned subtraction in remaining() cannot wrap.
 */
#include "document/byte_reader.h"

#include <algorithm>
#include <cstring>

bool ByteReader::seek(size_t position)
{
    // The size itself is a valid position: the end, with nothing remaining.
    if (position > data_.size())
        return false;
    position_ = position;
    return true;
}

bool ByteReader::skip(size_t count)
{
    // Comparing with remaining() avoids position_ + count, which could wrap for a huge count.
    if (count > remaining())
        return false;
    position_ += count;
    return true;
}

std::optional<uint8_t> ByteReader::u8()
{
    if (remaining() < 1)
        return std::nullopt;
    return data_[position_++];
}

std::optional<uint16_t> ByteReader::u16le()
{
    if (remaining() < 2)
        return std::nullopt;
    uint16_t value = uint16_t(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
}

std::optional<uint16_t> ByteReader::u16be()
{
    if (remaining() < 2)
        return std::nullopt;
    uint16_t value = uint16_t(data_[position_] << 8 | data_[position_ + 1]);
    position_ += 2;
    return value;
}

std::optional<uint32_t> ByteReader::u24be()
{
    if (remaining() < 3)
        return std::nullopt;
    uint32_t value = uint32_t(data_[position_]) << 16 | uint32_t(data_[position_ + 1]) << 8 | data_[position_ + 2];
    position_ += 3;
    return value;
}

std::optional<uint32_t> ByteReader::u32be()
{
    if (remaining() < 4)
        return std::nullopt;
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit a signed
    // int.
    uint32_t value = uint32_t(data_[position_]) << 24 | uint32_t(data_[position_ + 1]) << 16
        | uint32_t(data_[position_ + 2]) << 8 | data_[position_ + 3];
    position_ += 4;
    return value;
}

std::optional<uint32_t> ByteReader::vlq()
{
    uint32_t value = 0;
    size_t at = position_;
    for (int count = 0; count < 4; ++count) {
        if (at >= data_.size())
            return std::nullopt;
        const uint8_t byte = data_[at++];
        // Seven bits per byte, high group first: 0x81 0x48 gives 1 * 128 + 72 = 200.
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80)) {
            position_ = at;
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::span<const uint8_t>> ByteReader::bytes(size_t count)
{
    if (count > remaining())
        return std::nullopt;
    // A view, not a copy: it is valid only while the underlying buffer lives.
    auto result = data_.subspan(position_, count);
    position_ += count;
    return result;
}

size_t ByteReader::readUpTo(uint8_t* out, size_t count)
{
    const size_t available = std::min(count, remaining());
    // An empty span may have a null pointer, which memcpy must not get even for zero bytes.
    if (available)
        std::memcpy(out, data_.data() + position_, available);
    position_ += available;
    return available;
}
