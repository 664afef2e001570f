#include "index/index_cursor.h"

#include "index/index_file.h"
#include "index/index_keys.h"

#include <algorithm>
#include <cstring>

namespace dbf {

IndexCursor::IndexCursor(IndexFile* index) : VirtualCursor(index), index_(index) {}

int32_t IndexCursor::CurrentRecord() { return index_->Cursor().CurrentRecNo(); }
int32_t IndexCursor::CurrentSequence() { return index_->Cursor().ApproxPosition(); }
int32_t IndexCursor::SequenceLength() { return index_->Cursor().ApproxRecordCount(); }
void IndexCursor::GotoRecord(int32_t number) { index_->Cursor().GotoRecNo(number); }
void IndexCursor::GotoSequence(int32_t position) { index_->Cursor().SetApproxPosition(position); }
bool IndexCursor::MoveNext() { return index_->Cursor().GoNext(); }
bool IndexCursor::MovePrior() { return index_->Cursor().GoPrior(); }
void IndexCursor::MoveToStart() { index_->Cursor().GoStart(); }
void IndexCursor::MoveToEnd() { index_->Cursor().GoEnd(); }

std::vector<uint8_t> NumberToKey(const IndexFile& index, double value)
{
    std::vector<uint8_t> key(static_cast<size_t>(std::max(index.KeyLength(), 12)) + 16, 0);
    if (!index.IsMdx()) EncodeDoubleKey(value, key.data());
    else EncodeBcdKey(value, key.data());
    return key;
}

std::vector<uint8_t> TextToKey(const IndexFile& index, std::string_view text)
{
    const size_t length = static_cast<size_t>(std::max(index.KeyLength(), 0));
    std::vector<uint8_t> key(length + 16, 0);
    std::memset(key.data(), ' ', length);
    std::memcpy(key.data(), text.data(), std::min(text.size(), length));
    return key;
}

}  // namespace dbf
