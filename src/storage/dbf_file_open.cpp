// Opening a table: version detection, the field descriptors, the record
// count, the code page.
#include "platform/byte_order.h"
#include "platform/exception.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"
#include "storage/language_drivers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>
#include <optional>

namespace dbf {

namespace {

std::string UnreadableLetterMessage(const std::string& name, uint8_t letter)
{
    const std::string shown = letter > 0x20 && letter < 0x7F ? std::string(1, static_cast<char>(letter))
                                                             : Format("0x%02X", letter);
    return MessageText(msg::kUnreadableFieldType, name.c_str(), shown.c_str());
}

// dBase II keeps its count in bytes 1-2, its record length in bytes 6-7 and
// 16-byte descriptors from byte 8, up to 32 of them, ended by 0x0D.
bool LooksLikeDbase2(const uint8_t* prefix, Stream* stream)
{
    if (prefix[0] != 0x02 || !stream) return false;
    uint8_t header[8 + 32 * 16 + 1] = {};
    const int64_t got = stream->ReadAt(0, header, sizeof header);
    int32_t recordLength = 1;
    for (int n = 0; n < 32; ++n) {
        const int64_t at = 8 + 16 * n;
        if (at >= got) return false;
        if (header[at] == 0x0D) return n > 0 && recordLength == ReadLE16(header + 6);
        if (at + 16 > got || header[at] < 'A' || header[at] > 'Z') return false;
        recordLength += header[at + 12];
    }
    return false;
}

// Name area of a descriptor: 11 bytes in the 32-byte form, 32 in the 48-byte form.
std::string DescriptorName(const uint8_t* descriptor, size_t area)
{
    size_t length = 0;
    while (length < area && descriptor[length] != 0) ++length;
    std::string name(reinterpret_cast<const char*>(descriptor), length);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

int32_t DbfFile::PrefixSize() const
{
    return tableFormat_ == dbf::TableFormat::tfDbase7 ? kDbase7PrefixSize : kPrefixSize;
}

int32_t DbfFile::DescriptorSize() const
{
    return tableFormat_ == dbf::TableFormat::tfDbase7 ? kDbase7DescriptorSize : kDescriptorSize;
}

void DbfFile::OpenTable()
{
    openFailed_ = false;
    const int unwinding = std::uncaught_exceptions();
    ScopeExit markFailure([this, unwinding] {
        if (std::uncaught_exceptions() > unwinding) openFailed_ = true;
    });
    if (!IsOpen()) {
        abortOpen_ = false;
        recordLimit_ = -1;
        settledCount_ = 0;
        OpenStorage();
        if (!AccessModeCreates()) {
            // The 32-byte prefix first; it says how long the whole header is.
            if (HeaderLength() == kPrefixSize)
                LoadHeader();
            else
                SetHeaderLength(kPrefixSize);
            if (LooksLikeDbase2(Header().Bytes(), DataStream())) throw DbfError(msg::kDbase2NotSupported);
            DetectFormat();
            const uint8_t* prefix = Header().Bytes();
            const int32_t recordLength = ReadLE16(prefix + 10);
            const int32_t headerLength = ReadLE16(prefix + 8);
            SetRecordLength(recordLength);
            SetHeaderLength(headerLength);
            if (recordLength == 0 || headerLength == 0) {
                // Only an empty file is given up quietly (and stays empty); a
                // file with bytes in it is never cut.
                const bool empty = DataStream() && DataStream()->Size() == 0;
                SetRecordLength(0);
                SetHeaderLength(0);
                if (!empty) throw DbfError(msg::kInvalidDbfFile);
                TruncateToRecords(0);
                abortOpen_ = true;
                return;
            }
            // A header shorter than its fixed prefix cannot hold what is read from it.
            if (headerLength < PrefixSize()) throw DbfError(msg::kInvalidDbfFile);
            ReadCodePage();
            LoadFieldDescriptors();
            CheckRecordLength();
            // Before anything is written (the count repair below).
            CheckCdxForWriting();
            // The version byte's memo bit follows the fields.
            if (HasMemoFields()) OpenMemoStore(true, 0);
            if (tableFormat_ != dbf::TableFormat::tfFoxPro) {
                uint8_t* header = Header().Bytes();
                if (HasMemoFields())
                    header[0] |= 0x80;
                else
                    header[0] &= 0x7F;
            }
            // The count is repaired (which writes the header) only once the
            // table has proved readable: a damaged file is left as it is.
            RepairRecordCount();
            settledCount_ = PagedFile::KnownRecordCount();
            OpenProductionIndex();
        }
    }
    OpenListedIndexFiles();
}

void DbfFile::CheckRecordLength()
{
    // A record length that differs from what the fields need is either a
    // layout (records with unused bytes after the fields) or damage to one of
    // the two. The length whose whole records (and perhaps the end-of-file
    // byte) make up the file is the records' length: the header's first
    // (never when it is too short for the fields), then the fields'. When
    // neither fits, reading would shift every value: the table is refused.
    const int32_t needed = fieldsRecordLength_;
    const int32_t stated = RecordLength();
    if (stated == needed) return;
    const int64_t size = DataStream() ? DataStream()->Size() : 0;
    const int64_t data = size - HeaderLength();
    uint8_t last = 0;
    if (size > 0) ReadBytesAt(&last, 1, size - 1);
    auto fits = [&](int32_t length) {
        if (length <= 0 || data < 0) return false;
        return data % length == 0 || (data % length == 1 && last == kEndOfFile);
    };
    if (stated > needed && fits(stated)) return;
    if (fits(needed)) {
        SetRecordLength(needed);
        return;
    }
    if (stated < needed) throw DbfError(msg::kRecordLengthShort, stated, needed);
    throw DbfError(msg::kRecordLengthLong, stated, needed);
}

void DbfFile::DetectFormat()
{
    const uint8_t* header = Header().Bytes();
    const uint8_t version = header[0];
    switch (version & 7) {
    case 3:
        // A language driver, or the version byte of dBase IV with memos, makes it dBase IV.
        SetTableFormat(header[29] != 0 || version == 0x8B ? dbf::TableFormat::tfDbase4 : dbf::TableFormat::tfDbase3);
        break;
    case 4: SetTableFormat(dbf::TableFormat::tfDbase7); break;
    case 2:
    case 5: SetTableFormat(dbf::TableFormat::tfFoxPro); break;
    case 0:
    case 1:
        if (version != 0x30 && version != 0x31) throw DbfError(msg::kInvalidDbfFile);
        SetTableFormat(dbf::TableFormat::tfFoxPro);
        break;
    default: throw DbfError(msg::kInvalidDbfFile);
    }
}

void DbfFile::RepairRecordCount()
{
    // Shared: an appender raises the header count (under the header lock)
    // before it writes its record, holding its record number's lock until
    // then. Under the header lock, a count above the file's records is only
    // lowered when no number in between is held: a held one is an append in
    // progress, a free one was left by a crash.
    const bool shared = LockingRequired();
    // (Taken only when locking is required: the guard does nothing otherwise.)
    const RecordLockGuard headerLock(Locks(), 0);
    {
        uint8_t* header = Header().Bytes();
        uint8_t stored[4] = {header[4], header[5], header[6], header[7]};
        if (shared) ReadBytesAt(stored, 4, 4);  // another process may have changed it
        const uint32_t headerCount = ReadLE32(stored);
        // Slots after the header's count are records (a crash left them)
        // only while they begin with a deletion flag: other programs leave
        // old bytes behind their end-of-file byte.
        const int32_t physical = PagedFile::CountRecords();
        for (int64_t n = static_cast<int64_t>(headerCount) + 1; n <= physical; ++n) {
            uint8_t flag = 0;
            ReadBytesAt(&flag, 1, RecordOffset(static_cast<int32_t>(n)));
            if (flag != ' ' && flag != '*') {
                recordLimit_ = static_cast<int32_t>(n - 1);
                break;
            }
        }
        const int32_t count = CountRecords();
        bool repair = headerCount != static_cast<uint32_t>(count);
        if (shared && headerCount > static_cast<uint32_t>(count)) {
            // Concurrent appenders hold only a few numbers past the end.
            constexpr uint32_t kAppendWindow = 1024;
            const uint32_t last = std::min<uint32_t>(headerCount, static_cast<uint32_t>(count) + kAppendWindow);
            for (uint32_t n = static_cast<uint32_t>(count) + 1; repair && n <= last; ++n) {
                if (Locks().Acquire(static_cast<int32_t>(n), false)) Locks().Release(static_cast<int32_t>(n));
                else repair = false;
            }
        }
        WriteLE32(header + 4, repair ? static_cast<uint32_t>(count) : headerCount);
        if (repair) SaveHeader();
    }
}

void DbfFile::ReadCodePage()
{
    if (tableFormat_ == dbf::TableFormat::tfDbase7) {
        const std::string name = LanguageDriverName();
        tableCodePage_ = CodePageFromLanguageName(name);
        languageDriverId_ = LanguageIdFromName(name);
    } else {
        languageDriverId_ = Header().Bytes()[29];
        tableCodePage_ = LanguageCodePage(languageDriverId_);
    }
    driverCodePage_ = tableCodePage_;
    // A code-page file names the code page over the language driver, as
    // the programs that write it read it.
    codePageFile_ = AccessModeInMemory(AccessMode()) ? CodePageFileInfo() : ReadCodePageFile(PathName());
    if (codePageFile_.codePage != 0) tableCodePage_ = codePageFile_.codePage;
    effectiveCodePage_ = tableCodePage_ != 0 ? tableCodePage_ : EngineGlobals().FallbackCodePage;
}

void DbfFile::LoadFieldDescriptors()
{
    fieldDefinitions_.Clear();
    lockFieldDef_ = nullptr;
    nullFlagsFieldDef_ = nullptr;
    hasAutoIncrement_ = false;

    const bool dbase7 = tableFormat_ == dbf::TableFormat::tfDbase7;
    const bool foxPro = tableFormat_ == dbf::TableFormat::tfFoxPro;
    const int32_t prefix = PrefixSize();
    const int32_t descriptorSize = DescriptorSize();
    const int32_t headerLength = Header().Bytes() ? ReadLE16(Header().Bytes() + 8) : 0;
    // A terminator where the first descriptor belongs: a table without
    // fields, whose records are their deletion flags alone.
    uint8_t first = 0;
    ReadBytesAt(&first, 1, prefix);
    if (first == kTerminator) {
        fieldsRecordLength_ = 1;
        return;
    }

    const int32_t maxCount = (headerLength - prefix) / descriptorSize;
    // A header with no room for a single descriptor would have the first
    // descriptor read from the records.
    if (maxCount < 1) throw DbfError(msg::kInvalidDbfFile);

    // Descriptors are read straight from the file (descriptor n at
    // prefix + (n - 1) * size), so the header held in memory is left alone.
    std::array<uint8_t, kDbase7DescriptorSize> descriptor{};
    int32_t count = 0;
    int32_t offset = 1;
    int32_t nullPosition = 0;
    int64_t position = prefix;
    for (;;) {
        descriptor.fill(0);
        ReadBytesAt(descriptor.data(), descriptorSize, position);
        position += descriptorSize;
        ++count;

        const std::string name = DescriptorName(descriptor.data(), dbase7 ? 32 : 11);
        uint8_t letter;
        int32_t length;
        int32_t decimals;
        uint8_t flags = 0;
        int32_t autoIncNext = 0;
        if (dbase7) {
            letter = descriptor[32];
            length = descriptor[33];
            decimals = descriptor[34];
            autoIncNext = static_cast<int32_t>(ReadLE32(descriptor.data() + 42));
            if (letter == '+') hasAutoIncrement_ = true;
        } else {
            letter = descriptor[11];
            length = descriptor[16];
            decimals = descriptor[17];
            flags = descriptor[18];
        }
        if (foxPro && letter == 'C') {
            length = descriptor[16] + 256 * descriptor[17];
            decimals = 0;
        }

        DbfFieldDef& field = fieldDefinitions_.AddFieldDef();
        field.SetFieldName(name);
        field.SetFieldOffset(offset);
        field.SetStoredLength(length);
        field.SetSize(length);
        field.SetPrecision(decimals);
        field.SetAutoIncNext(autoIncNext);
        field.SetNativeFieldType(letter);
        if (name.empty()) throw DbfError(msg::kInvalidDbfFile);
        if (field.FieldType() == FieldType::ftUnknown) throw DbfError(UnreadableLetterMessage(name, letter), msg::kUnreadableFieldType.kind);

        if (name == "_DBASELOCK") {
            lockFieldDef_ = &field;
            lockNameLength_ = std::clamp(length - 8, 0, EngineGlobals().LockHolderNameLength);
        } else if (name == "_NULLFLAGS") {
            nullFlagsFieldDef_ = &field;
        }
        // _NULLFLAGS holds, field by field, a bit for the length mark of a V
        // or Q field, then a bit for a field that can be null.
        if (foxPro && name != "_NULLFLAGS") {
            const FieldEncoding encoding = field.Encoding();
            if (encoding == FieldEncoding::VarText || encoding == FieldEncoding::VarBytes)
                field.SetVarLengthPosition(nullPosition++);
            if ((flags & 0x02) != 0) field.SetNullPosition(nullPosition++);
        }
        offset += length;

        uint8_t next = 0;
        ReadBytesAt(&next, 1, position);
        if (next == kTerminator || count + 1 > maxCount) {
            ++position;  // past the byte just read
            break;
        }
    }
    if (count > kMaxFields) throw DbfError(msg::kInvalidFieldCount, count);
    fieldsRecordLength_ = offset;

    if (dbase7 && position + 16 < headerLength) ReadFieldProperties(position, count);
}

void DbfFile::ReadFieldProperties(int64_t start, int fieldCount)
{
    uint8_t head[16] = {};
    ReadBytesAt(head, sizeof head, start);
    const int entries = ReadLE16(head);
    const int64_t firstEntry = start + ReadLE16(head + 2);
    for (int i = 0; i < entries; ++i) {
        uint8_t entry[15] = {};
        if (ReadBytesAt(entry, sizeof entry, firstEntry + 15 * static_cast<int64_t>(i)) <= 0) break;
        const int fieldNumber = ReadLE16(entry + 2);
        if (fieldNumber < 1 || fieldNumber > fieldCount) continue;
        DbfFieldDef& field = fieldDefinitions_.FieldAt(fieldNumber - 1);
        field.AllocateValueBuffers();
        const uint8_t kind = entry[4];
        if (kind == 1) {
            field.SetRequired(true);
            continue;
        }
        uint8_t* target = kind == 2 ? field.MinimumValue() : kind == 3 ? field.MaximumValue()
                        : kind == 4 ? field.DefaultValue() : nullptr;
        if (kind < 2 || kind > 4) continue;
        const int32_t length = std::min<int32_t>(ReadLE16(entry + 13), field.ValueBufferSize());
        if (target && length > 0) ReadBytesAt(target, length, start + ReadLE16(entry + 11));
        if (kind == 2) field.SetHasMinimum(true);
        if (kind == 3) field.SetHasMaximum(true);
        if (kind == 4) field.SetHasDefault(true);
    }
}

}  // namespace dbf
