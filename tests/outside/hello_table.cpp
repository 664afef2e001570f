// A program outside the project: makes a table in the current folder,
// appends a record with UTF-8 text and prints it back.
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "dataset/table_path.h"
#include "dataset/utf8_values.h"

#include <exception>
#include <iostream>

int main()
{
    try {
        dbf::DbfDataset table;
        dbf::SetTablePath(table, "hello.dbf");
        table.SetTableLevel(3);
        table.FieldDefs().Add("TITLE", dbf::FieldType::ftString, 30, false);
        table.CreateEmptyTable();
        table.Open();
        table.Append();
        dbf::SetFieldUtf8(table.FieldByName("TITLE"), "Großer Gott");
        table.Post();
        for (table.First(); !table.Eof(); table.Next()) std::cout << dbf::FieldUtf8(table.FieldByName("TITLE")) << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
