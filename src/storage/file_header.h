// The header of a paged file as held in memory: its bytes, and whether they
// changed since they were read or written. The file places it (its start
// and length) and decides when it is read and written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dbf {

class Stream;

class FileHeader {
public:
    // Null while the header has no bytes.
    uint8_t* Bytes() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const uint8_t* Bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    bool Changed() const { return changed_; }
    void MarkChanged() { changed_ = true; }
    void ClearChanged() { changed_ = false; }

    // Zeros of the new length.
    void Resize(int32_t length) { bytes_.assign(static_cast<size_t>(length < 0 ? 0 : length), 0); }
    // Reads the bytes at offset; what the file lacks reads as zeros. Raises
    // StreamError when the read fails.
    void ReadFrom(Stream& stream, int64_t offset);
    // Writes the bytes at offset; false when not every byte was written.
    bool WriteTo(Stream& stream, int64_t offset);

private:
    std::vector<uint8_t> bytes_;
    bool changed_ = false;
};

}  // namespace dbf
