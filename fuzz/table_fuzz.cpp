// Opens arbitrary bytes as a table and reads every field of every record:
// damaged input must end in the engine's errors, never in a crash.
#include "platform/exception.h"
#include "platform/field_type.h"
#include "platform/stream.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dbf::MemoryStream stream;
    stream.Data().assign(data, data + size);
    try {
        dbf::DbfFile table;
        table.SetMemoryStream(&stream);
        table.SetAccessMode(dbf::FileAccessMode::amMemoryExisting);
        table.OpenTable();
        if (table.AbortOpen()) return 0;
        const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
        std::vector<uint8_t> value(65536 + 8);
        dbf::DbfCursor cursor(&table);
        int visited = 0;
        while (cursor.MoveNext() && visited++ < 64) {
            if (table.FetchRecord(cursor.CurrentRecord(), record.data()) <= 0) break;
            for (int i = 0; i < fields.Count(); ++i) {
                const dbf::DbfFieldDef& field = fields.FieldAt(i);
                try {
                    table.ReadFieldValue(field, field.FieldType(), value.data(), record.data());
                    table.ReadFieldValue(field, dbf::FieldType::ftString, nullptr, record.data());
                    // Writing the value back into a scratch copy of the record.
                    std::vector<uint8_t> copy = record;
                    table.WriteFieldValue(i, field.FieldType(), copy.data(), value.data());
                    table.WriteFieldValue(i, field.FieldType(), copy.data(), nullptr);
                } catch (const dbf::Exception&) {
                }
            }
        }
        table.InitializeRecord(record.data());
    } catch (const dbf::Exception&) {
    }
    return 0;
}
