/*
 * Keeps records and file bytes read a chunk at a time, so that reads in order come from memory.
 * RecordReadAhead hands out a record only when it is one past lastServed_ and lies in the chunk;
 * otherwise the caller reads it and may Fill a new chunk, Restart or Drop. ByteReadAhead hands out
 * bytes only when the caller's moment equals the moment the chunk was read at.
 */
#include "storage/record_read_ahead.h"

#include "platform/stream.h"

#include <algorithm>
#include <cstring>

namespace dbf {

bool RecordReadAhead::Serve(int32_t number, void* buffer, int32_t length)
{
    // Only the step forward: a record read again, or one before, is read
    // afresh, as is one the walk jumped to.
    if (!Follows(number) || number < first_ || number - first_ >= count_) return false;
    // With first_ 10, number 12 and length 100, the copy takes chunk bytes 200 to 299.
    std::memcpy(buffer, chunk_.data() + static_cast<size_t>(number - first_) * static_cast<size_t>(length),
                static_cast<size_t>(length));
    lastServed_ = number;
    return true;
}

bool RecordReadAhead::Fill(Stream& stream, int64_t offset, int32_t number, int32_t available, int32_t length,
                           void* buffer)
{
    Drop();
    if (length <= 0 || available <= 0) return false;
    // At length 300 a chunk holds 65536 / 300 = 218 records, or fewer if fewer are available; a
    // record longer than 64 KiB still gets a chunk of one.
    const int32_t records = std::min(available, std::max(1, kChunkBytes / length));
    const int64_t bytes = static_cast<int64_t>(records) * length;
    chunk_.resize(static_cast<size_t>(bytes));
    const int64_t got = stream.ReadChunkAt(offset, chunk_.data(), bytes);
    // Drop has already set count_ to 0, so a short read leaves nothing to serve.
    if (got < length) return false;
    first_ = number;
    count_ = static_cast<int32_t>(got / length);
    // Setting lastServed_ one below number lets Serve's Follows check pass for the record just
    // read.
    lastServed_ = number - 1;
    return Serve(number, buffer, length);
}

void RecordReadAhead::Restart(int32_t number)
{
    // The empty chunk makes the next step, number + 1, miss in Serve while still counting as
    // Follows, so the caller fills afresh from there.
    count_ = 0;
    lastServed_ = number;
}

void RecordReadAhead::Drop()
{
    count_ = 0;
    lastServed_ = 0;
}

bool ByteReadAhead::Serve(int64_t offset, void* buffer, int32_t length, uint64_t moment)
{
    // Refuses bytes that would run past the chunk: with offset_ 1000, size_ 500 and length 100,
    // offsets 1000 to 1400 are served.
    if (size_ == 0 || moment != moment_ || length <= 0 || offset < offset_ || offset - offset_ > size_ - length)
        return false;
    std::memcpy(buffer, chunk_.data() + (offset - offset_), static_cast<size_t>(length));
    return true;
}

bool ByteReadAhead::Fill(Stream& stream, int64_t offset, int64_t available, void* buffer, int32_t length,
                         uint64_t moment)
{
    // Cleared first, so any early return leaves no chunk to serve.
    size_ = 0;
    if (length <= 0 || length > kChunkBytes || available < length) return false;
    const int64_t bytes = std::min<int64_t>(available, kChunkBytes);
    chunk_.resize(static_cast<size_t>(kChunkBytes));
    const int64_t got = stream.ReadChunkAt(offset, chunk_.data(), bytes);
    if (got < length) return false;
    offset_ = offset;
    size_ = got;
    moment_ = moment;
    return Serve(offset, buffer, length, moment);
}

}  // namespace dbf
