/*
 * Helpers the benchmarks use for setup outside what they measure: each process gets its own
 * scratch folder, tables are created from a short field list, and memos are saved through the memo
 * store of a table that is already open.
 */
#include "bench_support.h"

#include "platform/stream.h"
#include "storage/dbf_field_defs.h"
#include "storage/memo_file.h"

#include <unistd.h>

namespace dbf::bench {

std::string ScratchDir(const std::string& prefix, const std::filesystem::path& base)
{
    // The process id in the name gives benchmarks running at the same time separate folders.
    const std::filesystem::path dir = base / (prefix + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

void CreateTableOpen(DbfFile& table, const std::string& path, TableFormat format,
                     std::initializer_list<BenchField> fields, uint8_t languageId)
{
    DbfFieldDefs defs;
    defs.SetTableFormat(format);
    for (const BenchField& f : fields) {
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(f.name);
        def.SetSize(f.size);
        def.SetPrecision(f.decimals);
        def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
    }
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveNew);
    table.SetTableFormat(format);
    table.SetLanguageDriverId(languageId);
    table.OpenTable();
    // The path, mode, format and language id are set before OpenTable; the fields come only after
    // it, through CreateTable.
    table.CreateTable(defs, 512);
}

void StoreMemo(DbfFile& table, int field, uint8_t* record, const std::string& text)
{
    MemoryStream stream;
    stream.WriteAt(0, text.data(), static_cast<int64_t>(text.size()));
    int32_t block = 0;
    table.MemoStore()->SaveMemo(block, 0, stream);
    table.WriteFieldValue(field, FieldType::ftInteger, record, &block);
}

}  // namespace dbf::bench
