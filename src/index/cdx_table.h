// A table's FoxPro compound index as this engine reads it: which file is the
// table's structural .cdx (or a database container's .dcx), and what the
// keys of its tags hold, learnt from the table's fields.
#pragma once

#include "index/cdx_file.h"

#include <memory>
#include <string>

namespace dbf {

class DbfFile;
class DbfFieldDef;

// The field a key expression names alone, perhaps behind the table's alias
// ("Table1.bin1") or by the long name a database container gives it; null
// for any other expression.
const DbfFieldDef* CdxLoneField(DbfFile& table, const std::string& expression);

// The structural compound index the table's header announces (byte 28 bit
// 0), as its path on disk; empty when there is none. A dBase table's flag
// names its .mdx: a .cdx then counts only when no .mdx is there.
std::string StructuralCdxPath(const DbfFile& table);

// Sets what each tag's keys hold from the table's fields: a lone field's
// letter, or the type the key expression computes. Tags whose expression
// this engine cannot compile keep what the file's own bytes suggested.
void ResolveCdxKeyKinds(CdxFile& file, DbfFile& table);

// Opens the table's structural compound index and resolves its key kinds;
// null when the table has none. Raises DbfError when it cannot be read.
std::unique_ptr<CdxFile> OpenStructuralCdx(DbfFile& table);

}  // namespace dbf
