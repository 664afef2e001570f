// The memo value of one blob field of a DbfDataset: a memory stream holding
// the whole value as the field sees it (translated to the ANSI code page for
// memo text), cached per field while the dataset is open, loaded from the
// memo file on demand and written back when the record is posted.
#pragma once

#include "dataset/data_set.h"
#include "platform/stream.h"

#include <cstdint>
#include <memory>

namespace dbf {

class BlobField;
class DbfDataset;

class DbfBlobStream : public MemoryStream {
public:
    DbfBlobStream(DbfDataset& dataset, BlobField& field);

    BlobField& Field() const { return *field_; }
    bool Dirty() const { return dirty_; }

    // Brings the contents in line with the block number of the record and
    // the mode of a new request.
    void Prepare(const uint8_t* record, BlobStreamMode mode);
    void SetMode(BlobStreamMode mode);
    // Forgets an unsaved value; the next request loads from the memo file.
    void DiscardChanges();
    // Saves a dirty value into the memo file and its first block into the record.
    void Commit(uint8_t* record);
    bool NeedsTranslation() const;
    void TranslateContents(bool toOem);

    // Where the last holder that wrote stopped: the value saved ends there.
    void SetCutPosition(int64_t position) { cutPosition_ = position; }
    // The dataset no longer holds the stream (it closed).
    void Detach() { dataset_ = nullptr; }
    // A holder with write access lets go: controls see the new value.
    void HolderReleased();

private:
    DbfDataset* dataset_;
    BlobField* field_;
    BlobStreamMode mode_ = BlobStreamMode::bmRead;
    bool dirty_ = false;
    int32_t memoBlock_ = 0;
    int32_t loadedSize_ = 0;
    int64_t cutPosition_ = -1;
};

// What CreateBlobStream hands out: a share of the cached stream with a
// position of its own. Freeing it releases the share.
class DbfBlobStreamHolder : public Stream {
public:
    DbfBlobStreamHolder(std::shared_ptr<DbfBlobStream> stream, bool writing)
        : stream_(std::move(stream)), writing_(writing) {}
    ~DbfBlobStreamHolder() override;

    int64_t Size() override { return stream_->Size(); }
    bool SetSize(int64_t size) override { return stream_->SetSize(size); }
    int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override { return stream_->ReadAt(offset, buffer, count); }
    int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override
    {
        return stream_->WriteAt(offset, buffer, count);
    }

private:
    std::shared_ptr<DbfBlobStream> stream_;
    bool writing_;
};

}  // namespace dbf
