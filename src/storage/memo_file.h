// Memo files: the .dbt and .fpt files that hold the values of a table's memo
// fields, as chains of fixed-length blocks addressed by their first block.
#pragma once

#include "platform/stream.h"
#include "storage/paged_file.h"
#include "storage/record_read_ahead.h"
#include "storage/table_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

class DbfFile;

// What a memo file takes over from the table it belongs to.
struct MemoFileSettings {
    DbfFile* tableFile = nullptr;  // the owning table (not owned); may be none
    std::string pathName;
    TableFormat tableFormat = TableFormat::tfDbase3;
    FileAccessMode accessMode = FileAccessMode::amSharedReadOnly;
    std::optional<FileAccessMode> savedAccessMode;
    bool createIfMissing = false;
    int32_t requestedBlockLength = 0;  // block length for a new file; 0 when opening
    Stream* memoryStream = nullptr;    // for in-memory tables (not owned)
    FileSystem* files = nullptr;       // the table's file system (not owned); none: the engine's
};

class MemoFile : public PagedFile {
public:
    // Size of the memo header that is read and written (the rest of block 0 is unused).
    static constexpr int32_t kHeaderSize = 512;

    explicit MemoFile(const MemoFileSettings& settings);
    ~MemoFile() override;

    void OpenMemo();
    void CloseMemo();

    // Replaces the stream's content with the memo that starts at firstBlock.
    void LoadMemo(int32_t firstBlock, Stream& stream);
    // While on (a file opened read-only), the memos are read a chunk at a
    // time; a chunk serves only while the table has read no record from its
    // file since, so a memo is never older than the record that names it.
    void SetReadAhead(bool on);
    // Stores the stream's whole content as the memo. firstBlock is the memo's
    // current first block (0: none) on entry and the block to record on
    // return; previousLength is the byte length of the current value.
    void SaveMemo(int32_t& firstBlock, int32_t previousLength, Stream& stream);
    // Stores memos that have no block yet one after the other in new space:
    // one header lock, one header update and one write for all of them.
    // firstBlocks receives the block to record for each (0 for an empty
    // value). A failed write is noted in WriteFailed, as SaveMemo notes it.
    void SaveNewMemos(const std::vector<std::string_view>& values, std::vector<int32_t>& firstBlocks);

    DbfFile* TableFile() const { return tableFile_; }
    TableFormat Format() const { return tableFormat_; }
    int32_t BlockLength() const { return RecordLength(); }

    // Gathered memos first, then the header (exclusive modes).
    void FlushWrites() override;
    // Whether gathered memo bytes failed to reach the file since the table
    // last asked: records that point at them must not be written.
    bool DataLost() const { return dataLost_; }
    void ClearDataLost() { dataLost_ = false; }

    virtual int32_t BlockLengthFromHeader() = 0;
    // Data length stated by the block in the block buffer; -1 when it states none.
    virtual int32_t StoredMemoLength() = 0;
    virtual int32_t NextFreeBlock() = 0;
    virtual void SetNextFreeBlock(int32_t number) = 0;
    virtual void SetBlockLengthInHeader(int32_t length) = 0;

protected:
    const uint8_t* BlockBuffer() const { return blockBuffer_.data(); }
    bool IsDbase3() const { return tableFormat_ == TableFormat::tfDbase3; }

private:
    int64_t CurrentFileSize();
    // ReadBytesAt, from the read-ahead chunk when it is on.
    int32_t ReadMemoBytes(void* buffer, int32_t length, int64_t offset);
    void LoadKnownLength(int32_t firstBlock, int64_t length, Stream& stream);
    void LoadUpToTerminator(int32_t firstBlock, int32_t firstRead, Stream& stream);
    // The first block of the nearest memo after `block` that a record of the
    // table points at (INT32_MAX when none): no memo reaches into it.
    int32_t NextMemoStart(int32_t block);
    // Whether the memo at firstBlock may be rewritten in place in `blocks`
    // blocks: they all lie before the next memo and within the file.
    bool OwnsBlocks(int32_t firstBlock, int64_t blocks);
    // The memo's blocks as written, into image_.
    void BuildMemoImage(Stream& stream, int32_t blocks);
    // Under the header lock: the first block of free space at the end.
    int32_t FreeSpaceStart();
    void ReloadSharedHeader();

    DbfFile* tableFile_;
    TableFormat tableFormat_;
    int32_t requestedBlockLength_;
    std::vector<uint8_t> blockBuffer_;  // block length + 2, the last two always 0
    std::vector<uint8_t> image_;        // the blocks of the memo being saved
    std::vector<uint8_t> chunk_;        // memo bytes on their way to a stream that is no memory stream
    // The memo blocks the table's records point at (NextMemoStart), found
    // when first needed; those of records appended later, and the memos this
    // file moves, are added as they come.
    std::vector<int32_t> memoStarts_;
    int32_t memoStartsCount_ = -1;  // the table's record count when they were found; -1: not yet
    bool memoOpen_ = false;
    bool dataLost_ = false;
    bool readingAhead_ = false;
    ByteReadAhead readAhead_;
};

}  // namespace dbf
