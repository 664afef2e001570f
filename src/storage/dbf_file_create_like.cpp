// Creating a table in another table's image, for copies: the header as the
// source holds it, so that the copy keeps what the field definitions alone
// would lose (version byte, language driver as stated, the flags of Visual
// FoxPro fields, dBase 7 field properties and autoincrement values), and
// keeping the autoincrement values of copied records.
#include "platform/byte_order.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/language_drivers.h"
#include "storage/memo_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace dbf {

namespace {

// Header byte 28: bit 0 names the production .mdx (dBase) or the structural
// .cdx (FoxPro); neither comes along with a copy.
constexpr uint8_t kIndexFlag = 0x01;
constexpr int32_t kDbase7NameAt = 32;
constexpr int32_t kDbase7NameLength = 32;

// Where the descriptors end: the terminator's position, or the header's end.
int32_t TerminatorAt(const std::vector<uint8_t>& header, int32_t prefix, int32_t descriptorSize)
{
    const auto length = static_cast<int32_t>(header.size());
    for (int32_t at = prefix; at < length; at += descriptorSize)
        if (header[static_cast<size_t>(at)] == DbfFile::kTerminator) return at;
    return length;
}

}  // namespace

void DbfFile::CreateTableLike(DbfFile& source, int languageDriverId)
{
    // The header as the source's file holds it: the one in memory may
    // carry what opening settled (the memo bit) rather than what is stored.
    const int32_t headerLength = source.HeaderLength();
    std::vector<uint8_t> header(static_cast<size_t>(std::max(headerLength, 0)));
    if (headerLength < kPrefixSize || source.ReadBytesAt(header.data(), headerLength, source.HeaderStart()) != headerLength)
        throw DbfError(msg::kInvalidDbfFile);

    WriteLE32(header.data() + 4, 0);
    // The length the source's records are read with (it may have mended
    // a header that stated too little).
    WriteLE16(header.data() + 10, static_cast<uint16_t>(source.RecordLength()));
    header[28] &= static_cast<uint8_t>(~kIndexFlag);
    const dbf::TableFormat format = source.TableFormat();
    if (format == dbf::TableFormat::tfFoxPro) {
        // The backlink names the database container the source belongs
        // to; the copy is no member of it.
        const int32_t backlink = TerminatorAt(header, kPrefixSize, kDescriptorSize) + 1;
        if (backlink + kFoxProBacklinkSize <= headerLength)
            std::fill_n(header.begin() + backlink, kFoxProBacklinkSize, 0);
    }
    if (languageDriverId >= 0) {
        const auto id = static_cast<uint8_t>(languageDriverId);
        if (format == dbf::TableFormat::tfDbase7) {
            std::fill_n(header.begin() + kDbase7NameAt, kDbase7NameLength, 0);
            const std::string name = BuildLanguageDriverName(LanguageCodePage(id), LanguageLocale(id), false);
            std::memcpy(header.data() + kDbase7NameAt, name.data(),
                        std::min<size_t>(name.size(), kDbase7NameLength - 1));
        } else {
            header[29] = id;
        }
    }

    // The source's code-page file goes with its language driver; another
    // driver asked for leaves the copy without one.
    codePageFile_ = languageDriverId < 0 ? source.CodePageFile() : CodePageFileInfo();

    if (!TruncateToRecords(0)) throw DbfWriteError(msg::kWriteError);
    SetTableFormat(format);
    SetHeaderLength(headerLength);
    std::memcpy(Header().Bytes(), header.data(), header.size());
    SetRecordLength(source.RecordLength());
    SaveHeader();
    FlushWrites();
    if (!AccessModeInMemory(AccessMode())) WriteOwnCodePageFile();
    // The definitions and the code page as an open would read them.
    ReadCodePage();
    LoadFieldDescriptors();
    if (HasMemoFields() && !memoStore_) {
        const MemoFile* memo = source.MemoStore();
        const int32_t blockLength = memo && memo->BlockLength() > 0 ? memo->BlockLength() : 512;
        OpenMemoStore(false, blockLength);
    }
}

int32_t DbfFile::AppendStoredRecord(uint8_t* record)
{
    keepAutoIncValues_ = true;
    {
        const ScopeExit reset([this] { keepAutoIncValues_ = false; });
        AppendInOrder(record, 1, appended_);
    }
    return appended_.front();
}

void DbfFile::RaiseAutoIncPast(const uint8_t* records, int32_t count)
{
    const bool shared = LockingRequired();
    const RecordLockGuard headerLock(Locks(), 0);
    if (shared) LoadHeader();
    uint8_t* header = Header().Bytes();
    bool changed = false;
    for (int i = 0; i < fieldDefinitions_.Count(); ++i) {
        DbfFieldDef& field = fieldDefinitions_.FieldAt(i);
        if (field.NativeFieldType() != '+') continue;
        const int64_t at = kDbase7PrefixSize + static_cast<int64_t>(kDbase7DescriptorSize) * i + 42;
        if (at + 4 > HeaderLength()) continue;
        int32_t next = shared ? static_cast<int32_t>(ReadLE32(header + at)) : field.AutoIncNext();
        for (int32_t r = 0; r < count; ++r) {
            int32_t value = 0;
            if (ReadFieldValue(field, FieldType::ftAutoInc, &value,
                               records + static_cast<size_t>(r) * static_cast<size_t>(RecordLength())) &&
                value >= next && value < INT32_MAX)
                next = value + 1;
        }
        if (next == static_cast<int32_t>(ReadLE32(header + at))) continue;
        field.SetAutoIncNext(next);
        WriteLE32(header + at, static_cast<uint32_t>(next));
        changed = true;
    }
    if (changed) SaveHeader();
}

}  // namespace dbf
