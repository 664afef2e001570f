// Opens arbitrary bytes as an MDX or NDX file of a small table and uses it
// every way the engine can: walks each tag both ways, seeks, checks it
// against the table, adds, moves and removes keys. Damaged input must end
// in the engine's errors, never crash, hang or allocate without bound.
#include "index/index_check.h"
#include "index/index_engine.h"
#include "index/index_file.h"
#include "platform/exception.h"
#include "platform/stream.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The table every input indexes: NAME C(40), N N(6), D D and thirty records.
dbf::DbfFile& FuzzTable()
{
    // The stream and the table are static, so the lambda runs only on the first call and every
    // input is indexed against the same table; the index engine is started before any index is
    // opened.
    static dbf::MemoryStream stream;
    static dbf::DbfFile* table = [] {
        dbf::StartIndexEngine();
        dbf::DbfFieldDefs defs;
        defs.SetTableFormat(dbf::TableFormat::tfDbase4);
        const struct { const char* name; char letter; int size; } fields[] = {{"NAME", 'C', 40}, {"N", 'N', 6}, {"D", 'D', 8}};
        for (const auto& f : fields) {
            dbf::DbfFieldDef& def = defs.AddFieldDef();
            def.SetFieldName(f.name);
            def.SetSize(f.size);
            def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
        }
        auto* t = new dbf::DbfFile();
        t->SetMemoryStream(&stream);
        t->SetAccessMode(dbf::FileAccessMode::amMemoryNew);
        t->SetTableFormat(dbf::TableFormat::tfDbase4);
        t->SetLanguageDriverId(0x58);
        t->OpenTable();
        t->CreateTable(defs, 512);
        std::vector<uint8_t> record(static_cast<size_t>(t->RecordLength()));
        for (int i = 0; i < 30; ++i) {
            // The leading space fills the record's first byte, then NAME takes 40 bytes, which is
            // why the text is resized to 41. Since 7 and 30 share no factor, i * 7 % 30 gives each
            // of K0 to K29 once, shuffled: i = 3 gives K21. N is "100000" to "100029".
            std::string text = " K" + std::to_string(i * 7 % 30);
            text.resize(41, ' ');
            text += std::to_string(100000 + i).substr(0, 6) + "2024010" + std::to_string(i % 10);
            // The copy is capped at the record length, whichever of the text and the record is
            // shorter.
            std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
            t->AppendRecord(record.data());
        }
        return t;
    }();
    return *table;
}

// Each walk stops after at most 200 or 50 steps, so a damaged index whose pages lead back to each
// other cannot keep the fuzzer running without end.
void UseTag(dbf::IndexFile& index, dbf::DbfFile& table)
{
    index.Cursor().GoStart();
    for (int i = 0; i < 200 && index.Cursor().GoNext(); ++i) index.Cursor().CurrentRecNo();
    index.Cursor().GoEnd();
    for (int i = 0; i < 200 && index.Cursor().GoPrior(); ++i) index.Cursor().ApproxPosition();
    uint8_t key[101];
    // The key is padded with spaces the way the NAME values are; SetKeyRange with the same key at
    // both ends limits the walk to keys equal to it.
    std::memset(key, ' ', sizeof key);
    std::memcpy(key, "K1", 2);
    index.Cursor().SeekKey(key, dbf::SearchMode::SeekNearest);
    index.Cursor().SeekKey(key, dbf::SearchMode::SeekAfter);
    index.Cursor().SetKeyRange(key, key);
    index.Cursor().GoStart();
    for (int i = 0; i < 50 && index.Cursor().GoNext(); ++i) {
    }
    index.Cursor().ClearKeyRange();
    index.Cursor().GotoRecNo(3);
    index.Cursor().SetApproxPosition(index.Cursor().ApproxRecordCount() / 2);
    (void)table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    dbf::DbfFile& table = FuzzTable();
    // The low bit of the first byte chooses MDX or NDX, and the remaining bytes are the file.
    const bool mdx = (data[0] & 1) != 0;
    dbf::MemoryStream stream(static_cast<int64_t>(size) + 64 * 1024);  // room for a few new pages, no more
    stream.Data().assign(data + 1, data + size);
    dbf::IndexFile index(&table);
    index.SetPathName(mdx ? "fuzz.mdx" : "fuzz.ndx");
    index.SetMemoryStream(&stream);
    index.SetAccessMode(dbf::FileAccessMode::amMemoryExisting);
    index.SetTableCodePage(table.EffectiveCodePage());
    try {
        index.OpenIndexFile();
        if (index.Disabled()) return 0;
        for (int i = 0; i < index.TagCount(); ++i) {
            index.SelectTagNo(i);
            // Errors in one tag are caught here, so the other tags and the checks and key changes
            // below still run.
            try {
                UseTag(index, table);
            } catch (const dbf::Exception&) {
            }
        }
        dbf::CheckIndexFile(table, index, 5);
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
        std::vector<uint8_t> other(record.size());
        table.FetchRecord(5, record.data());
        table.FetchRecord(6, other.data());
        try {
            // Record number 31 is one past the thirty records, and its keys come from records 5
            // and 6: they are added, changed from 5's values to 6's, then removed.
            index.AddRecordKeys(31, record.data());
            index.ChangeRecordKeys(31, record.data(), other.data());
            index.RemoveRecordKeys(31, other.data());
            index.RemoveDistinctKeys(5, record.data());
        } catch (const dbf::Exception&) {
        }
        index.CloseIndexFile();
    } catch (const dbf::Exception&) {
    }
    return 0;
}
