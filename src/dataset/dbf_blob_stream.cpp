#include "dataset/dbf_blob_stream.h"

#include "dataset/blob_fields.h"
#include "dataset/dbf_dataset.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/memo_file.h"

#include <algorithm>

namespace dbf {

namespace {

constexpr size_t kTranslationPiece = 512;

// The memo bytes through the dataset's Translate, in place, a piece of at
// most 512 bytes at a time; each piece is converted up to its first zero byte.
void TranslatePieces(DbfDataset& dataset, std::vector<uint8_t>& bytes, bool toOem, const Field* field = nullptr)
{
    if (bytes.empty()) return;
    const size_t size = bytes.size();
    bytes.push_back(0);  // room for the zero after the last piece
    for (size_t start = 0; start < size; start += kTranslationPiece) {
        const size_t end = std::min(start + kTranslationPiece, size);
        const uint8_t kept = bytes[end];
        bytes[end] = 0;
        char* piece = reinterpret_cast<char*>(bytes.data() + start);
        dataset.Translate(piece, piece, toOem, field);
        bytes[end] = kept;
    }
    bytes.pop_back();
}

}  // namespace

DbfBlobStream::DbfBlobStream(DbfDataset& dataset, BlobField& field) : dataset_(&dataset), field_(&field) {}

bool DbfBlobStream::NeedsTranslation() const { return field_->Transliterate(); }

void DbfBlobStream::TranslateContents(bool toOem)
{
    if (!NeedsTranslation() || Data().empty() || !dataset_) return;
    TranslatePieces(*dataset_, Data(), toOem);
}

void DbfBlobStream::SetMode(BlobStreamMode mode)
{
    mode_ = mode;
    if (mode == BlobStreamMode::bmWrite || mode == BlobStreamMode::bmReadWrite) dirty_ = true;
}

void DbfBlobStream::Prepare(const uint8_t* record, BlobStreamMode mode)
{
    DbfFile* table = dataset_->TableFile();
    const int position = field_->FieldNo() - 1;
    int32_t block = 0;
    // A field without a block, or with block 0, holds no memo.
    const bool hasBlock = record && table && table->ReadFieldByIndex(position, FieldType::ftInteger, &block, record) &&
                          block > 0;
    if (hasBlock) {
        if (mode == BlobStreamMode::bmWrite) {
            SetSize(0);
            loadedSize_ = 0;
        } else if (block != memoBlock_) {
            if (table->MemoStore()) table->MemoStore()->LoadMemo(block, *this);
            else SetSize(0);
            loadedSize_ = static_cast<int32_t>(Size());
            TranslateContents(false);
        }
        memoBlock_ = block;
    } else if (!dirty_ || mode == BlobStreamMode::bmWrite) {
        SetSize(0);
        loadedSize_ = 0;
        memoBlock_ = 0;
    }
    SetMode(mode);
    if (mode != BlobStreamMode::bmRead) cutPosition_ = -1;
}

void DbfBlobStream::DiscardChanges()
{
    dirty_ = false;
    memoBlock_ = -1;
    cutPosition_ = -1;
    field_->SetModified(false);
}

void DbfBlobStream::Commit(uint8_t* record)
{
    if (!dirty_) return;
    if (cutPosition_ >= 0 && cutPosition_ < Size()) SetSize(cutPosition_);
    DbfFile* table = dataset_->TableFile();
    MemoFile* memo = table->MemoStore();
    MemoryStream converted;
    converted.Data() = Data();
    if (NeedsTranslation()) TranslatePieces(*dataset_, converted.Data(), true, field_);
    int32_t block = std::max(memoBlock_, 0);
    if (memo) {
        memo->SaveMemo(block, loadedSize_, converted);
        if (memo->WriteFailed()) {
            // The record keeps its old block: nothing points at what failed.
            memo->ClearWriteFailure();
            throw DbfWriteError(msg::kWriteError);
        }
    } else if (converted.Size() > 0) {
        throw DbfWriteError(msg::kWriteError);
    } else {
        block = 0;
    }
    loadedSize_ = static_cast<int32_t>(converted.Size());
    // The field shows what was stored: the next read loads it again.
    memoBlock_ = block > 0 ? -1 : 0;
    table->WriteFieldValue(field_->FieldNo() - 1, FieldType::ftInteger, record, &block);
    dirty_ = false;
    cutPosition_ = -1;
    field_->SetModified(false);
}

void DbfBlobStream::HolderReleased()
{
    if (!dirty_ || !dataset_) return;
    dataset_->BlobValueChanged(*field_);
}

DbfBlobStreamHolder::~DbfBlobStreamHolder()
{
    if (writing_) stream_->SetCutPosition(Position());
    // Two shares left: the dataset's cache and this one, the last outside holder.
    if (stream_.use_count() == 2) {
        try {
            stream_->HolderReleased();
        } catch (...) {
            // A control's failure to show the value must not escape a destructor.
        }
    }
}

}  // namespace dbf
