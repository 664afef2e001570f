// Records read in chunks along a walk in ascending order: the walk that
// reaches a record past the chunk reads the records from it on at once, so
// a read-only pass over a table costs a system call per chunk instead of one
// read (or page faults) per record. And bytes of a file (memos) read a chunk
// at a time for as long as their reader says the chunk is recent enough.
#pragma once

#include <cstdint>
#include <vector>

namespace dbf {

class Stream;

class RecordReadAhead {
public:
    // Bytes read at a time (whole records; at least one).
    static constexpr int32_t kChunkBytes = 64 * 1024;

    // The record's bytes when the walk steps to it from the record served
    // last and the chunk holds it; false otherwise (the caller reads it).
    bool Serve(int32_t number, void* buffer, int32_t length);
    // Whether a read of this record is a step forward of the walk, which
    // then deserves a chunk of its own.
    bool Follows(int32_t number) const { return number == lastServed_ + 1; }
    // Reads the chunk from record `number` (at `offset`) on, at most
    // `available` records of `length` bytes, and serves the first; false
    // when not even that one came whole (nothing is kept then).
    bool Fill(Stream& stream, int64_t offset, int32_t number, int32_t available, int32_t length, void* buffer);
    // A read outside the walk: the next step starts a fresh chunk.
    void Restart(int32_t number);
    // Forgets the chunk (the next read of any record goes to the file).
    void Drop();

private:
    std::vector<uint8_t> chunk_;
    int32_t first_ = 0;       // number of the chunk's first record
    int32_t count_ = 0;       // whole records in the chunk
    int32_t lastServed_ = 0;  // the walk's last record (0: before the first)
};

class ByteReadAhead {
public:
    static constexpr int32_t kChunkBytes = 64 * 1024;

    // Copies the bytes at offset when the chunk holds them all and was read
    // at `moment` (a count the caller keeps: a chunk of an earlier moment
    // is never served).
    bool Serve(int64_t offset, void* buffer, int32_t length, uint64_t moment);
    // Reads a chunk from offset on, at most `available` bytes, and serves
    // the bytes asked for; false when the chunk cannot hold them or they did
    // not all come (nothing is kept then).
    bool Fill(Stream& stream, int64_t offset, int64_t available, void* buffer, int32_t length, uint64_t moment);
    void Drop() { size_ = 0; }

private:
    std::vector<uint8_t> chunk_;
    int64_t offset_ = 0;
    int64_t size_ = 0;
    uint64_t moment_ = 0;
};

}  // namespace dbf
