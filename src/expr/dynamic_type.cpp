/*
 * Grows a caller-owned expression output buffer by writing back through three owner variables:
 * start, write position and capacity. Regrow allocates a zero-filled block, copies the old bytes,
 * frees the old block and puts the cursor at the same offset. AppendBytes calls it through
 * EnsureRoom before each write.
 */
#include "expr/dynamic_type.h"

#include "expr/parser_exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dbf {
namespace {
// Buffers are addressed with 32-bit sizes; stay well inside them.
constexpr int64_t kMaxBufferSize = std::numeric_limits<int32_t>::max() - 64;
}  // namespace

// Never allocates zero bytes: a size of 0 or below gets a 1-byte block. The trailing () zero-fills
// every block.
uint8_t* AllocateExprBuffer(int32_t size) { return new uint8_t[static_cast<size_t>(std::max(size, 1))](); }

void FreeExprBuffer(uint8_t* block) { delete[] block; }

void DynamicType::Regrow(int64_t size, bool exact)
{
    // Rounds to the next multiple of 32 strictly above the size, so a request for 70 gets 96 and
    // one for 64 also gets 96.
    if (!exact) size = (size / 32) * 32 + 32;
    if (size > kMaxBufferSize || size < 0) throw ParserException(msg::kExpressionValueTooLong);
    uint8_t* oldStart = *buffer_;
    // The cursor is kept as an offset, since the block it points into is freed below.
    const int64_t offset = *cursor_ - oldStart;
    uint8_t* block = AllocateExprBuffer(static_cast<int32_t>(size));
    // Copies the smaller of the old capacity and the new size, so an exact shrink keeps only the
    // leading bytes.
    std::memcpy(block, oldStart, static_cast<size_t>(std::min<int64_t>(size, *capacity_)));
    FreeExprBuffer(oldStart);
    *buffer_ = block;
    *capacity_ = static_cast<int32_t>(size);
    *cursor_ = block + offset;
}

void DynamicType::AppendBytes(const void* source, int32_t n)
{
    // The 4 extra bytes leave room for the zero written behind the appended bytes.
    EnsureRoom(static_cast<int64_t>(n) + 4);
    if (n > 0) std::memcpy(*cursor_, source, static_cast<size_t>(n));
    *cursor_ += n;
    **cursor_ = 0;
}

}  // namespace dbf
