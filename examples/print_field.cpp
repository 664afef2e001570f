// Prints one field of every record of a table, one value per line, as UTF-8.
//
//     print_field songs.dbf TITLE
//
// The path is taken from the current folder. The table is opened read-only,
// so nothing is written to it, not even the date of last update.
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "dataset/table_path.h"
#include "dataset/utf8_values.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: print_field FILE.dbf FIELD\n";
        return 2;
    }
    try {
        dbf::DbfDataset table;
        dbf::SetTablePath(table, argv[1]);
        table.SetReadOnly(true);
        table.Open();
        dbf::Field& field = table.FieldByName(argv[2]);
        for (table.First(); !table.Eof(); table.Next()) std::cout << dbf::FieldUtf8(field) << '\n';
        table.Close();
    } catch (const std::exception& e) {
        std::cerr << "print_field: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
