// The sort behind a tag built at once: entries (order bytes, record number,
// stored key) go in in record order and come out by order bytes, equal ones
// in record order. Memory stays within a budget whatever the count: past it,
// sorted runs go to temporary files beside the index and are merged on the
// way out. The run files are removed when the sorter goes, on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class FileSystem;

// Order bytes of numeric keys: bytes whose byte-wise order is the order
// the key comparisons give (CompareBcdKeys, CompareDoubleKeys).
void BcdOrderBytes(const uint8_t* key, std::string& out);
void DoubleOrderBytes(const uint8_t* key, std::string& out);

class KeySorter {
public:
    static constexpr size_t kDefaultMemory = size_t{128} << 20;
    static constexpr size_t kMaxOrderBytes = 0xFFFF;

    // keyLength: bytes of each stored key. Descending reverses the order of
    // the order bytes; equal ones still come in record order. Run files are
    // named after spillBase (the index's native path) and made through files
    // (the engine's, EngineGlobals().Files, when none is given).
    KeySorter(int32_t keyLength, bool descending, std::string spillBase, size_t memory = kDefaultMemory,
              FileSystem* files = nullptr);
    ~KeySorter();
    KeySorter(const KeySorter&) = delete;
    KeySorter& operator=(const KeySorter&) = delete;

    // Room for about this many entries (as far as the budget goes).
    void Reserve(uint64_t entries);
    // Entries in ascending record number.
    void Add(std::string_view order, uint32_t recNo, const uint8_t* key);
    // Ends the adding: the entries can then be read, as often as wanted.
    void Finish();
    uint64_t Count() const { return count_; }
    // Files holding sorted runs (none while everything fits the budget).
    size_t RunFiles() const { return runs_.size(); }

    // Starts a pass over the entries in order; Next gives each in turn
    // (the key stays valid until the next call) and false after the last.
    void Rewind();
    bool Next(uint32_t& recNo, const uint8_t*& key);

private:
    class RunFile;
    class RunReader;
    struct Slot {
        uint64_t head;    // eight order bytes past those all share, big-endian, zero-padded
        uint32_t offset;  // of the entry in the buffer
    };

    bool Less(const uint8_t* a, const uint8_t* b) const;
    bool SlotLess(const Slot& a, const Slot& b) const;
    void SortBuffer();
    void SpillBuffer();
    std::string RunPath(size_t n) const;

    int32_t keyLength_;
    bool descending_;
    std::string spillBase_;
    size_t memory_;
    FileSystem& files_;
    uint64_t count_ = 0;
    bool finished_ = false;
    // Entries (u16 order length, order bytes, u32 record number, key) in
    // blocks that never move; a slot's offset is block * kBlockBytes + place.
    static constexpr size_t kBlockShift = 22;
    static constexpr size_t kBlockBytes = size_t{1} << kBlockShift;
    const uint8_t* EntryAt(uint32_t offset) const
    {
        return blocks_[offset >> kBlockShift].get() + (offset & (kBlockBytes - 1));
    }
    std::vector<std::unique_ptr<uint8_t[]>> blocks_;
    size_t blocksUsed_ = 0;  // blocks holding entries; the last one filled up to blockFill_
    size_t blockFill_ = 0;
    std::vector<Slot> slots_;
    size_t common_ = 0;  // order bytes every entry of the buffer begins with
    std::vector<std::unique_ptr<RunFile>> runs_;
    // Reading.
    size_t nextSlot_ = 0;
    std::vector<std::unique_ptr<RunReader>> readers_;
    std::vector<RunReader*> heap_;
    RunReader* last_ = nullptr;  // gave the entry last handed out
};

}  // namespace dbf
