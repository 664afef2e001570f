// Positions in a table that the dataset moves: the abstract cursor, and the
// cursor that walks records in their physical order.
#pragma once

#include <cstdint>

namespace dbf {

class PagedFile;

class VirtualCursor {
public:
    explicit VirtualCursor(PagedFile* file) : cursorFile_(file) {}
    virtual ~VirtualCursor() = default;
    VirtualCursor(const VirtualCursor&) = delete;
    VirtualCursor& operator=(const VirtualCursor&) = delete;

    PagedFile* CursorFile() const { return cursorFile_; }

    // Physical record number at the cursor.
    virtual int32_t CurrentRecord() = 0;
    // Position in the cursor's own order, and the number of positions in it.
    virtual int32_t CurrentSequence() = 0;
    virtual int32_t SequenceLength() = 0;
    virtual void GotoRecord(int32_t number) = 0;
    virtual void GotoSequence(int32_t position) = 0;
    // False when the cursor has left the end (or the start).
    virtual bool MoveNext() = 0;
    virtual bool MovePrior() = 0;
    virtual void MoveToStart() = 0;
    virtual void MoveToEnd() = 0;

private:
    PagedFile* cursorFile_;  // not owned
};

// Walks the records in physical order. Position 0 is before the first
// record, count + 1 after the last.
class DbfCursor : public VirtualCursor {
public:
    explicit DbfCursor(PagedFile* file) : VirtualCursor(file) {}

    int32_t Position() const { return position_; }

    int32_t CurrentRecord() override { return position_; }
    int32_t CurrentSequence() override { return position_; }
    int32_t SequenceLength() override;
    void GotoRecord(int32_t number) override { position_ = number; }
    void GotoSequence(int32_t position) override { position_ = position; }
    bool MoveNext() override;
    bool MovePrior() override;
    void MoveToStart() override { position_ = 0; }
    void MoveToEnd() override;

private:
    int32_t position_ = 0;
};

}  // namespace dbf
