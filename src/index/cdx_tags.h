// Adding a tag to a FoxPro table's structural compound index and dropping
// one: a new .cdx (file header, empty tag directory) is made for the first
// tag and header byte 28 bit 0 of the table set; a tag gets its header and
// root leaf, its entry in the directory and the keys of every record its
// FOR clause takes; dropping a tag gives its pages to the free list, and
// dropping the last one removes the file and clears the bit. The table is
// held alone, its .cdx not open for upkeep (SetIgnoreCdx).
#pragma once

#include <string>

namespace dbf {

class DbfFile;

struct CdxTagDefinition {
    std::string name;
    std::string expression;
    std::string forExpression;  // empty: none
    bool unique = false;        // each key once, for its first record
    bool candidate = false;     // a repeated key is refused
    bool descending = false;
};

// Raises DbfError when the tag exists, its expression cannot be computed
// here, or (candidate) the records repeat a key; the files are then as
// they were.
void CreateCdxTag(DbfFile& table, const CdxTagDefinition& definition);
// Raises DbfError when the table has no such tag.
void DropCdxTag(DbfFile& table, const std::string& name);

}  // namespace dbf
