// Appends a record with a memo to a table that other programs may have open
// at the same time.
//
//     append_songs songs.dbf TITLE NUMBER WORDS
//
// The table is opened shared (neither Exclusive nor ReadOnly), so that
// another program may read and write it meanwhile: Post locks the next
// record number and the header, stores the memo in the memo file, adds the
// keys of the production index and writes the record, then lets go of the
// locks. A record another program holds locked raises "Record locked.".
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "dataset/table_path.h"
#include "dataset/utf8_values.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::cerr << "usage: append_songs FILE.dbf TITLE NUMBER WORDS\n";
        return 2;
    }
    dbf::DbfDataset table;
    try {
        dbf::SetTablePath(table, argv[1]);
        table.Open();
        table.Append();
        // Text given as UTF-8 is stored in the table's code page; text the
        // code page cannot hold is refused, not mangled.
        dbf::SetFieldUtf8(table.FieldByName("TITLE"), argv[2]);
        table.FieldByName("NUMBER").SetAsString(argv[3]);
        dbf::SetFieldUtf8(table.FieldByName("WORDS"), argv[4]);
        table.Post();
        std::cout << "appended record " << table.RecNo() << '\n';
        table.Close();
    } catch (const std::exception& e) {
        // Nothing was written for a record that failed; give up the edit.
        if (table.Active()) table.Cancel();
        std::cerr << "append_songs: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
