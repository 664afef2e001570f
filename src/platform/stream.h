// Byte streams: the abstract stream the engine's files sit on, and the
// in-memory stream used for tables kept in memory.
#pragma once

#include <cstdint>
#include <vector>

namespace dbf {

class Stream {
public:
    virtual ~Stream() = default;

    virtual int64_t Size() = 0;
    // Sets the size, growing with zero bytes or cutting; false when refused.
    virtual bool SetSize(int64_t size) = 0;
    // Reads up to count bytes at offset; returns the number read (0 at or
    // past the end, -1 when the system fails before any byte is read).
    virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) = 0;
    // Writes count bytes at offset; returns the number written (fewer on failure).
    virtual int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) = 0;
    // ReadAt for a large read in order: a stream that maps its file reads
    // these bytes with one system call, where copying them from the mapping
    // would fault every page in on its own.
    virtual int64_t ReadChunkAt(int64_t offset, void* buffer, int64_t count) { return ReadAt(offset, buffer, count); }

    // Sequential access from the current position.
    int64_t Position() const { return position_; }
    void Seek(int64_t position) { position_ = position < 0 ? 0 : position; }
    int64_t Read(void* buffer, int64_t count)
    {
        const int64_t n = ReadAt(position_, buffer, count);
        if (n > 0) position_ += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count);

private:
    int64_t position_ = 0;
};

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    // A stream that refuses to grow past maxSize bytes (writes beyond store nothing).
    explicit MemoryStream(int64_t maxSize) : maxSize_(maxSize) {}

    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    bool SetSize(int64_t size) override;
    int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override;
    int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override;

    void SetMaxSize(int64_t maxSize) { maxSize_ = maxSize; }
    const std::vector<uint8_t>& Data() const { return data_; }
    std::vector<uint8_t>& Data() { return data_; }

private:
    std::vector<uint8_t> data_;
    int64_t maxSize_ = INT64_MAX;
};

}  // namespace dbf
