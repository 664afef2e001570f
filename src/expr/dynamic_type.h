// A writer over a growable byte buffer owned by someone else: the three owner
// variables (start, write position, capacity) are updated when it grows, so
// every reader of them sees the moved buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dbf {

// Allocation and release of the blocks output buffers live in.
uint8_t* AllocateExprBuffer(int32_t size);
void FreeExprBuffer(uint8_t* block);

class DynamicType {
public:
    DynamicType() = default;
    DynamicType(uint8_t*& buffer, uint8_t*& cursor, int32_t& capacity)
        : buffer_(&buffer), cursor_(&cursor), capacity_(&capacity)
    {
    }

    uint8_t*& BufferRef() const { return *buffer_; }
    uint8_t*& CursorRef() const { return *cursor_; }

    // Grows the buffer when n more bytes do not fit behind the cursor.
    void EnsureRoom(int64_t n)
    {
        const int64_t needed = static_cast<int64_t>(*cursor_ - *buffer_) + n;
        if (needed > *capacity_) Regrow(needed, false);
    }
    // Moves the buffer to a block of the given size (rounded up to the next
    // multiple of 32 above it unless exact), keeping its contents and cursor.
    void Regrow(int64_t size, bool exact);
    // Appends n bytes at the cursor, advances the cursor and stores a zero
    // byte behind them without advancing.
    void AppendBytes(const void* source, int32_t n);
    // Stores a fixed-size value at the cursor without moving it.
    void StoreBytes(const void* source, int32_t n)
    {
        EnsureRoom(n);
        std::memcpy(*cursor_, source, static_cast<size_t>(n));
    }

private:
    uint8_t** buffer_ = nullptr;
    uint8_t** cursor_ = nullptr;
    int32_t* capacity_ = nullptr;
};

// A buffer together with its three variables, freed with the object.
struct OwnedExprBuffer {
    explicit OwnedExprBuffer(int32_t size) : start(AllocateExprBuffer(size)), cursor(start), capacity(size) {}
    ~OwnedExprBuffer() { FreeExprBuffer(start); }
    OwnedExprBuffer(const OwnedExprBuffer&) = delete;
    OwnedExprBuffer& operator=(const OwnedExprBuffer&) = delete;
    DynamicType Writer() { return DynamicType(start, cursor, capacity); }

    uint8_t* start;
    uint8_t* cursor;
    int32_t capacity;
};

}  // namespace dbf
