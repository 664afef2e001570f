// Computing a record's key for a tag and keeping the tags up to date as
// records are appended, changed and marked deleted: uniqueness of distinct
// tags is checked before anything is written, and the key violation raised.
#include "expr/dbf_parser.h"
#include "expr/parser_exception.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbf {

// Returns a pointer to the key bytes for a non-character value. Character-compared tags whose key
// type is neither 'F' nor 'N' get the value's own pointer back. Otherwise the value is encoded
// into doubleKey_ or numericKey_, which the next call overwrites.
const uint8_t* IndexFile::EncodeNumericKey(const void* value, ExprValueKind kind)
{
    const KeyCompare compare = order_.KeyKind();
    // ComputeRecordKey tests whether the returned pointer equals the value, so this early return
    // is how it tells that no encoding happened.
    if (compare != KeyCompare::Double && keyType_ != 'F' && keyType_ != 'N') return static_cast<const uint8_t*>(value);
    int32_t asInteger = 0;
    int64_t asLarge = 0;
    double asDouble = 0;
    // memcpy reads the value whatever its alignment. For kinds not listed here, all three locals
    // stay zero.
    if (kind == ExprValueKind::vkInteger) std::memcpy(&asInteger, value, sizeof asInteger);
    else if (kind == ExprValueKind::vkLargeInt) std::memcpy(&asLarge, value, sizeof asLarge);
    else if (kind == ExprValueKind::vkFloat || kind == ExprValueKind::vkDateTime) std::memcpy(&asDouble, value, sizeof asDouble);
    // For double comparison every kind becomes a double. Any kind not handled is encoded as 0.
    if (compare == KeyCompare::Double) {
        switch (kind) {
        case ExprValueKind::vkInteger: EncodeDoubleKey(asInteger, doubleKey_); break;
        case ExprValueKind::vkLargeInt: EncodeDoubleKey(static_cast<double>(asLarge), doubleKey_); break;
        case ExprValueKind::vkFloat: EncodeDoubleKey(asDouble, doubleKey_); break;
        // dBase keeps dates as day numbers (Julian days).
        case ExprValueKind::vkDateTime: EncodeDoubleKey(asDouble + kJulianDayOf18991230, doubleKey_); break;
        default: EncodeDoubleKey(0, doubleKey_); break;
        }
        return doubleKey_;
    }
    // For BCD only integer, large integer and float are converted; any other kind, dates included,
    // encodes as zero.
    switch (kind) {
    case ExprValueKind::vkInteger: EncodeBcdKey(static_cast<int64_t>(asInteger), numericKey_); break;
    case ExprValueKind::vkLargeInt: EncodeBcdKey(asLarge, numericKey_); break;
    case ExprValueKind::vkFloat: EncodeBcdKey(asDouble, numericKey_); break;
    default: EncodeBcdKey(int64_t{0}, numericKey_); break;
    }
    return numericKey_;
}

// The key is built in recordKey_ with exactly keyLength bytes, and each call overwrites it. That
// is why ChangeRecordKeys copies one key into asideKey_ before computing the other.
const uint8_t* IndexFile::ComputeRecordKey(const uint8_t* record)
{
    // A tag whose key could not be set up carries its problem text in keyProblem; that text is
    // raised before the expression is evaluated.
    if (currentTagNo_ >= 0 && !slots_[static_cast<size_t>(currentTagNo_)].keyProblem.empty())
        throw DbfError(slots_[static_cast<size_t>(currentTagNo_)].keyProblem, msg::kIndexFunctionMissing.kind);
    DbfParser& parser = *currentParser_;
    const uint8_t* value = parser.EvaluateRecord(record);
    const ExprValueKind kind = parser.CompiledKind();
    const size_t length = static_cast<size_t>(geometry_.keyLength);
    if (order_.KeyKind() == KeyCompare::Character) {
        // Keys are fixed-length: a shorter text is padded with blanks.
        size_t n = 0;
        // Only string results are copied, so any other kind gives an all-blank key. For example,
        // with length 10 and the text "ABC", n is 3 and 7 blanks follow.
        if (kind == ExprValueKind::vkString) {
            n = parser.TextResultLength(value, length);
            std::memcpy(recordKey_.data(), value, n);
        }
        std::memset(recordKey_.data() + n, ' ', length - n);
        return recordKey_.data();
    }
    const uint8_t* key = EncodeNumericKey(value, kind);
    // Other programs' letters keep the value's own bytes, as far as it has them.
    const size_t available =
        key == value ? std::min<size_t>(length, static_cast<size_t>(std::max(parser.ResultWidth(), 0))) : length;
    std::memset(recordKey_.data(), 0, length);
    std::memcpy(recordKey_.data(), key, available);
    return recordKey_.data();
}

// Builds readable text for key-violation messages. Character keys end at the first NUL and lose
// trailing blanks. BCD keys use BcdKeyText. Double keys are shown as dates when the tag or its
// expression is a date and the value is finite with magnitude below 1e8; otherwise DoubleKeyText
// is used.
std::string IndexFile::KeyDisplayText(const uint8_t* key) const
{
    if (order_.KeyKind() == KeyCompare::Character) {
        size_t n = 0;
        const size_t length = static_cast<size_t>(std::max(geometry_.keyLength, 0));
        while (n < length && key[n] != 0) ++n;
        while (n > 0 && key[n - 1] == ' ') --n;
        return std::string(reinterpret_cast<const char*>(key), n);
    }
    if (order_.KeyKind() == KeyCompare::Bcd) return BcdKeyText(key);
    const double value = DecodeDoubleKey(key);
    const bool date = keyType_ == 'D' || (currentParser_ && currentParser_->CompiledKind() == ExprValueKind::vkDateTime);
    if (date && std::isfinite(value) && std::fabs(value) < 1e8) {
        // Day numbers (Julian days) as the dates they are.
        int year = 0, month = 0, day = 0;
        // Whole days since 1899-12-30. When days + kDateDelta falls below 1, the number is shown
        // instead of a date.
        const double days = std::floor(value - kJulianDayOf18991230);
        if (days + kDateDelta >= 1) {
            DecodeDate(days, year, month, day);
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            return text;
        }
    }
    return DoubleKeyText(key);
}

// Must run while the refusing tag is still selected, because DisplayName and KeyDisplayText read
// that tag's state. RaiseKeyViolation later throws with whatever was noted last.
void IndexFile::NoteViolation(const uint8_t* key, int32_t recNo)
{
    violationIndex_ = DisplayName();
    violationRecNo_ = recNo;
    violationKey_ = KeyDisplayText(key);
}

void IndexFile::RaiseKeyViolation()
{
    throw DbfError(msg::kKeyViolation, violationIndex_.c_str(), violationRecNo_, violationKey_.c_str());
}

// Runs step once on the selected tag when only the current tag is maintained. Otherwise it selects
// each tag in turn, and ScopeExit reselects the earlier tag even when step throws. Tags with no
// key length are skipped, as is everything while maintainKeys_ is false.
template <class Step>
void IndexFile::ForEachMaintainedTag(Step step)
{
    if (maintainCurrentOnly_ && currentTagNo_ >= 0) {
        if (maintainKeys_ && geometry_.keyLength > 0) step();
        return;
    }
    const int previous = currentTagNo_;
    const ScopeExit reselect([&] { SelectTagNo(previous); });
    for (int i = 0; i < TagCount(); ++i) {
        SelectTagNo(i);
        if (maintainKeys_ && geometry_.keyLength > 0) step();
    }
}

bool IndexFile::CheckDistinctTag(const uint8_t* record)
{
    // Only distinct tags (uniqueMode_ 2) are checked. The search uses record number -2, and a
    // result of 0 means an entry with an equal key exists; its record number is the one reported.
    if (uniqueMode_ != 2 || geometry_.keyLength <= 0 || skipDistinct_) return false;
    order_.SetSearchKey(order_.AsSearchKey(ComputeRecordKey(record), scratchKey_.data()));
    if (cursor_.Descend(false, -2) != 0) return false;
    NoteViolation(recordKey_.data(), cursor_.CurrentRecNo());
    return true;
}

bool IndexFile::HasKeyViolation(const uint8_t* record)
{
    if (!open_ || disabled_ || !maintainKeys_) return false;
    RequireMaintainableTags();
    // Tags change only under exclusive access: without a distinct tag now,
    // there is nothing to look up.
    if (!AnyDistinctTag()) return false;
    OperationLock lock(*this);
    const int previous = currentTagNo_;
    const ScopeExit reselect([&] { SelectTagNo(previous); });
    bool found = false;
    // An NDX file holds a single tag. The loop stops at the first tag that refuses the record.
    const int count = IsMdx() ? TagCount() : 1;
    for (int i = 0; i < count && !found; ++i) {
        SelectTagNo(i);
        found = CheckDistinctTag(record);
    }
    return found;
}

// Reads every tag's header properties from the file, not the loaded slot state.
bool IndexFile::AnyDistinctTag()
{
    for (int i = 0; i < TagCount(); ++i)
        if (ReadTagProperties(TagHeader(i)).uniqueMode == 2) return true;
    return false;
}

// Checks all maintained distinct tags before any key is inserted, so a refusal leaves every tag
// untouched.
bool IndexFile::HasViolationInMaintainedTags(const uint8_t* record)
{
    if (!AnyDistinctTag()) return false;
    bool found = false;
    ForEachMaintainedTag([&] {
        if (!found) found = CheckDistinctTag(record);
    });
    return found;
}

// While a record is being deleted, only distinct tags are touched. With skipDistinct_ set,
// distinct tags are left out. An equal key (result 0) is still inserted in mode 0 and raises in
// mode 2; in any other mode the existing entry stays and nothing is added.
void IndexFile::InsertAtCursor(const uint8_t* key)
{
    if (deletingRecord_ && uniqueMode_ != 2) return;
    if (skipDistinct_ && uniqueMode_ == 2) return;
    order_.SetSearchKey(order_.AsSearchKey(key, scratchKey_.data()));
    cursor_.ResetRangeMarks();
    const int32_t result = cursor_.Descend(true, searchRecNo_);
    if (result != 0 || uniqueMode_ == 0) {
        currentLeaf_->ResolveEndSentinel();
        currentLeaf_->InsertEntry(searchRecNo_, key, 0);
    } else if (uniqueMode_ == 2) {
        deletingRecord_ = false;
        NoteViolation(key, cursor_.CurrentRecNo());
        RaiseKeyViolation();
    }
    cursor_.RecomputeRange(true);
}

// While deleting, only distinct tags lose the key. The entry is removed only when the cursor lands
// on searchRecNo_'s own entry; a missing entry is silently ignored.
void IndexFile::DeleteAtCursor(const uint8_t* key)
{
    if (deletingRecord_ && uniqueMode_ != 2) return;
    cursor_.ResetRangeMarks();
    // In the shared modes the leaf may be stale: always search afresh.
    const bool onRecord = !LockingRequired() && currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == searchRecNo_;
    if (!onRecord) {
        order_.SetSearchKey(order_.AsSearchKey(key, scratchKey_.data()));
        cursor_.Descend(false, searchRecNo_);
    }
    if (currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == searchRecNo_) currentLeaf_->DeleteEntry();
    cursor_.RecomputeRange(true);
}

// In the shared modes page 0's lock is held for the whole append: the pages
// it changes are read once and written once, when the records are written.
void IndexFile::BeginAppends()
{
    if (open_ && !disabled_) EnterOperation();
}

void IndexFile::EndAppends()
{
    if (open_ && !disabled_) LeaveOperation();
}

void IndexFile::AddRecordKeys(int32_t number, const uint8_t* record)
{
    if (!open_ || disabled_) return;
    RequireMaintainableTags();
    OperationLock lock(*this);
    // A distinct tag that refuses the record must find every tag unchanged.
    if (!deletingRecord_ && HasViolationInMaintainedTags(record)) RaiseKeyViolation();
    std::array<int, kMaxTags> added;
    size_t addedCount = 0;
    try {
        ForEachMaintainedTag([&] {
            searchRecNo_ = number;
            InsertAtCursor(ComputeRecordKey(record));
            // A tag is recorded only after its insert returns. A tag in another unique mode that
            // kept a different record's entry is recorded too, but the undo deletes only this
            // record's entry, so that other entry survives.
            added[addedCount++] = currentTagNo_;
        });
    } catch (...) {
        // A page that could not be had: the tags that took the key give it back.
        const int previous = currentTagNo_;
        for (size_t i = 0; i < addedCount; ++i) {
            const int tag = added[i];
            try {
                SelectTagNo(tag);
                searchRecNo_ = number;
                DeleteAtCursor(ComputeRecordKey(record));
            } catch (const Exception&) {
            }
        }
        SelectTagNo(previous);
        throw;
    }
}

void IndexFile::RemoveRecordKeys(int32_t number, const uint8_t* record)
{
    if (!open_ || disabled_) return;
    RequireMaintainableTags();
    OperationLock lock(*this);
    ForEachMaintainedTag([&] {
        searchRecNo_ = number;
        DeleteAtCursor(ComputeRecordKey(record));
    });
}

// The first pass raises for any distinct tag whose key changes to one already present, before any
// tag is modified. The second pass replaces keys only in tags where the old and new keys differ.
void IndexFile::ChangeRecordKeys(int32_t number, const uint8_t* before, const uint8_t* after)
{
    if (!open_ || disabled_) return;
    RequireMaintainableTags();
    OperationLock lock(*this);
    bool violation = false;
    ForEachMaintainedTag([&] {
        if (violation || uniqueMode_ != 2) return;
        // The copy is needed because computing the before key overwrites recordKey_.
        std::memcpy(asideKey_.data(), ComputeRecordKey(after), static_cast<size_t>(geometry_.keyLength));
        if (order_.CompareEntryKeys(asideKey_.data(), ComputeRecordKey(before)) != 0) violation = CheckDistinctTag(after);
    });
    if (violation) RaiseKeyViolation();
    ForEachMaintainedTag([&] {
        std::memcpy(asideKey_.data(), ComputeRecordKey(after), static_cast<size_t>(geometry_.keyLength));
        const uint8_t* old = ComputeRecordKey(before);
        if (order_.CompareEntryKeys(asideKey_.data(), old) == 0) return;
        searchRecNo_ = number;
        DeleteAtCursor(old);
        searchRecNo_ = number;
        InsertAtCursor(asideKey_.data());
    });
}

namespace {

// Sets a flag for the length of a scope.
class FlagScope {
public:
    // The destructor sets the flag back to false, not to its earlier value.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// With deletingRecord_ set, only distinct tags drop the record's key; the other tags keep it.
void IndexFile::RemoveDistinctKeys(int32_t number, const uint8_t* record)
{
    const FlagScope deleting(deletingRecord_);
    RemoveRecordKeys(number, record);
}

// With skipDistinct_ set, distinct tags neither check nor receive the key, so only the other tags
// gain it.
void IndexFile::AddDeletedRecordKeys(int32_t number, const uint8_t* record)
{
    const FlagScope skipping(skipDistinct_);
    AddRecordKeys(number, record);
}

// ---- key text ------------------------------------------------------------

void IndexFile::TranslateKeyText(const uint8_t* source, uint8_t* destination) const
{
    // Converts keyLength bytes through the collation. The search code passes one buffer as both
    // source and destination.
    collation_.TranslateKey(source, destination, geometry_.keyLength);
}

}  // namespace dbf
