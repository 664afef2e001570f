// Walks the records of a tag of the production index between two keys, in
// key order, keeping those a filter expression accepts.
//
//     index_range songs.dbf TITLE A H "NUMBER > 100"
//
// The keys are those of the tag's expression (for UPPER(TITLE) give them in
// capitals); the filter is a dBase expression over the table's fields.
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "dataset/table_path.h"
#include "dataset/utf8_values.h"
#include "dataset/variant.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: index_range FILE.dbf TAG FROM TO [FILTER]\n";
        return 2;
    }
    try {
        dbf::DbfDataset table;
        dbf::SetTablePath(table, argv[1]);
        table.SetReadOnly(true);
        table.Open();  // opens the production index (FILE.mdx) with the table
        table.SetIndexName(argv[2]);
        table.SetRange(dbf::Variant(argv[3]), dbf::Variant(argv[4]));
        if (argc == 6) {
            table.SetFilterText(argv[5]);
            table.SetFiltered(true);
        }
        for (table.First(); !table.Eof(); table.Next()) {
            // The fields of the record but its memos, separated by tabs.
            const char* separator = "";
            for (int i = 0; i < table.FieldCount(); ++i) {
                dbf::Field& field = table.Fields()[i];
                if (field.IsBlob()) continue;
                std::cout << separator << dbf::FieldUtf8(field);
                separator = "\t";
            }
            std::cout << '\n';
        }
        table.Close();
    } catch (const std::exception& e) {
        std::cerr << "index_range: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
