// dbftool export FILE.dbf --sqlite OUT.db [--table NAME] [--deleted]: writes
// the table into an SQLite database, one row a record, in one transaction,
// with an SQLite index for each tag of the production index that is a plain
// field. A failed export leaves the database as it was.
#include "commands.h"
#include "dataset_access.h"
#include "file_error.h"
#include "table_access.h"

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/date_time_fields.h"
#include "dataset/numeric_fields.h"
#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_globals.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbftool {

using dbf::FieldType;

namespace {

// How a field's values go into SQLite.
enum class Column { Text, Integer, Real, Boolean, Date, DateTime, Blob, Memo };

// Picks the column kind from the field's data type, with the field definition only refining
// floating types: a native N or F field with zero decimals becomes Integer (N(10,0) gives Integer,
// N(10,2) gives Real). The definition may be null, and then the data type alone decides. Types not
// listed fall to Blob.
Column ColumnOf(const dbf::Field& field, const dbf::DbfFieldDef* def)
{
    switch (field.DataType()) {
    case FieldType::ftString:
    case FieldType::ftFixedChar:
        return Column::Text;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftAutoInc:
    case FieldType::ftLargeint:
        return Column::Integer;
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
        // Numbers without decimals are whole numbers, however wide.
        if (def && (def->NativeFieldType() == 'N' || def->NativeFieldType() == 'F') && def->Precision() == 0)
            return Column::Integer;
        return Column::Real;
    case FieldType::ftBoolean:
        return Column::Boolean;
    case FieldType::ftDate:
        return Column::Date;
    case FieldType::ftDateTime:
    case FieldType::ftTimeStamp:
        return Column::DateTime;
    // Memo types are read through a blob stream but bound as text converted to UTF-8; other
    // blob-like types fall to the default and are bound as raw bytes.
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
        return Column::Memo;
    default:
        return Column::Blob;
    }
}

// Booleans are stored as INTEGER 0/1. Text, Memo, Date and DateTime all reach the default and
// become TEXT, so dates go in as ISO strings.
const char* SqlType(Column column)
{
    switch (column) {
    case Column::Integer:
    case Column::Boolean:
        return "INTEGER";
    case Column::Real:
        return "REAL";
    case Column::Blob:
        return "BLOB";
    default:
        return "TEXT";
    }
}

// Wraps the name in double quotes and doubles any quote inside it, so a"b becomes "a""b". A name
// with spaces, quotes or SQL keywords then still reads as one identifier.
std::string QuoteName(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// One SQLite database, open for the export; closed (and the transaction,
// when one is open, rolled back) on destruction.
class Database {
public:
    // When sqlite3_open_v2 fails it may still hand back a handle, and that handle must be closed.
    // A null handle means SQLite could not allocate one, hence the fixed message. The error names
    // the database path.
    explicit Database(const std::string& path) : path_(path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw FileError(path, why);
        }
    }
    // Rolls back only after a successful Begin with no Commit yet. This is what undoes a half-done
    // export when an exception unwinds past the Database.
    ~Database()
    {
        if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs SQL with no row callback; any failure throws through Fail with SQLite's message.
    void Exec(const std::string& sql)
    {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
    }
    // IMMEDIATE takes the write lock at once, so another writer makes the export fail before any
    // table is made. The flag is set only after BEGIN succeeds, so a failed BEGIN is never rolled
    // back.
    void Begin()
    {
        Exec("BEGIN IMMEDIATE");
        inTransaction_ = true;
    }
    // If COMMIT fails, Fail throws before the flag is cleared, and the destructor then rolls the
    // transaction back.
    void Commit()
    {
        Exec("COMMIT");
        inTransaction_ = false;
    }
    sqlite3* Handle() const { return db_; }
    // Uses the connection's latest error message, so it must be called right after the failing
    // SQLite call.
    [[noreturn]] void Fail() const { throw FileError(path_, sqlite3_errmsg(db_)); }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
    bool inTransaction_ = false;
};

// A prepared statement tied to one Database by reference, so it must not outlive it. In
// ExportRecords it is local and is finalized before the Database closes.
class Statement {
public:
    Statement(Database& db, const std::string& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) db.Fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Handle() const { return statement_; }
    void Check(int rc) const
    {
        if (rc != SQLITE_OK) db_.Fail();
    }
    // An INSERT returns no rows, so anything but SQLITE_DONE is an error. The reset lets the same
    // statement be bound again for the next record; every parameter is bound again each time.
    void Run()
    {
        if (sqlite3_step(statement_) != SQLITE_DONE) db_.Fail();
        sqlite3_reset(statement_);
    }

private:
    Database& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Binds the value of one field in the active record to parameter n.
class ValueBinder {
public:
    // Reuses its text_, memo_ and converted_ buffers from record to record. Each bind passes
    // SQLITE_TRANSIENT, so SQLite copies the bytes and a buffer may be overwritten by the next
    // bind.
    ValueBinder(Statement& statement, int codePage) : statement_(statement), codePage_(codePage) {}

    // Binds NULL when the field reports no value. The casts in the Boolean and Date cases rely on
    // ColumnOf giving those columns only to ftBoolean and to date/time types.
    void Bind(int n, dbf::Field& field, Column column)
    {
        sqlite3_stmt* s = statement_.Handle();
        switch (column) {
        case Column::Text: {
            // One extra byte leaves room for a terminating zero. strnlen then ends the text at the
            // first zero byte, or at the buffer's end if there is none.
            text_.resize(static_cast<size_t>(field.DataSize()) + 1);
            if (!field.GetData(text_.data())) return Null(n);
            return BindText(n, std::string_view(text_.data(), strnlen(text_.data(), text_.size())));
        }
        case Column::Integer:
        case Column::Real:
            return BindNumber(n, field, column);
        case Column::Boolean: {
            bool value = false;
            if (!static_cast<dbf::BooleanField&>(field).GetValue(value)) return Null(n);
            return statement_.Check(sqlite3_bind_int(s, n, value ? 1 : 0));
        }
        case Column::Date:
        case Column::DateTime: {
            dbf::DateTime value = 0;
            if (!static_cast<dbf::DateTimeField&>(field).GetValue(value)) return Null(n);
            return BindDate(n, value, column == Column::DateTime);
        }
        case Column::Memo:
        case Column::Blob: {
            // A binary field that is not a blob has no stream; its bytes come from the variant
            // instead.
            if (!field.IsBlob()) {
                // Fixed binary columns: their bytes as the field gives them.
                dbf::Variant value = field.AsVariant();
                if (value.IsNull()) return Null(n);
                const dbf::Bytes bytes = value.AsBytes();
                return statement_.Check(sqlite3_bind_blob(s, n, bytes.data(), static_cast<int>(bytes.size()),
                                                          SQLITE_TRANSIENT));
            }
            if (field.IsNull()) return Null(n);
            // The size is clamped at zero before resizing. The buffer is then cut to what Read
            // actually returned, so a short read binds only the bytes read. An empty memo or blob
            // becomes NULL.
            auto stream = field.DataSet()->CreateBlobStream(field, dbf::BlobStreamMode::bmRead);
            memo_.resize(static_cast<size_t>(std::max<int64_t>(stream->Size(), 0)));
            stream->Seek(0);
            memo_.resize(static_cast<size_t>(std::max<int64_t>(stream->Read(memo_.data(), static_cast<int64_t>(memo_.size())), 0)));
            if (memo_.empty()) return Null(n);
            if (column == Column::Memo) return BindText(n, memo_);
            return statement_.Check(
                sqlite3_bind_blob(s, n, memo_.data(), static_cast<int>(memo_.size()), SQLITE_TRANSIENT));
        }
        }
    }

private:
    // Binds SQL NULL to parameter n; a failure throws through the statement's database.
    void Null(int n) { statement_.Check(sqlite3_bind_null(statement_.Handle(), n)); }

    // Text in the table's code page, as UTF-8.
    void BindText(int n, std::string_view bytes)
    {
        // Conversion is skipped only when the bytes are printable ASCII and the code page maps
        // printable ASCII to itself. Otherwise the UTF-8 text is held in converted_ until SQLite
        // has copied it.
        std::string_view utf8 = bytes;
        if (!dbf::IsPrintableAscii(bytes) || !dbf::KeepsPrintableAscii(codePage_)) {
            converted_ = ToUtf8(codePage_, bytes);
            utf8 = converted_;
        }
        statement_.Check(sqlite3_bind_text64(statement_.Handle(), n, utf8.data(), utf8.size(), SQLITE_TRANSIENT,
                                             SQLITE_UTF8));
    }

    // Chooses by the field's own data type; the column only decides whether a whole floating value
    // may go in as an integer.
    void BindNumber(int n, dbf::Field& field, Column column)
    {
        sqlite3_stmt* s = statement_.Handle();
        switch (field.DataType()) {
        case FieldType::ftSmallint:
        case FieldType::ftInteger:
        case FieldType::ftWord:
        case FieldType::ftAutoInc: {
            int32_t value = 0;
            if (!static_cast<dbf::IntegerField&>(field).GetValue(value)) return Null(n);
            return statement_.Check(sqlite3_bind_int(s, n, value));
        }
        case FieldType::ftLargeint: {
            int64_t value = 0;
            if (!static_cast<dbf::LargeintField&>(field).GetValue(value)) return Null(n);
            return statement_.Check(sqlite3_bind_int64(s, n, value));
        }
        case FieldType::ftFloat:
        case FieldType::ftCurrency: {
            double value = 0;
            // NaN and infinities are bound as NULL.
            if (!static_cast<dbf::FloatField&>(field).GetValue(value) || !std::isfinite(value)) return Null(n);
            // A whole number column takes whole numbers as integers; anything
            // else keeps its fraction rather than lose it.
            if (column == Column::Integer && value == std::trunc(value) && std::fabs(value) < 9.2e18)
                return statement_.Check(sqlite3_bind_int64(s, n, static_cast<int64_t>(value)));
            // For example, N(10,0) holding 42.0 is bound as integer 42, while 42.5 in the same
            // column keeps its fraction as REAL. The 9.2e18 bound keeps the cast within int64's
            // range of about 9.22e18.
            return statement_.Check(sqlite3_bind_double(s, n, value));
        }
        // Other types, such as ftBCD, are read as a double through AsFloat.
        default: {
            if (field.IsNull()) return Null(n);
            return statement_.Check(sqlite3_bind_double(s, n, field.AsFloat()));
        }
        }
    }

    // Produces YYYY-MM-DD, plus Thh:mm:ss for DateTime columns, plus .mmm only when milliseconds
    // are nonzero. The longest form is 23 characters, well inside the 40-byte buffer.
    void BindDate(int n, dbf::DateTime value, bool withTime)
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
        dbf::DecodeDate(value, year, month, day);
        char buffer[40];
        int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
        if (withTime) {
            dbf::DecodeTime(value, hour, minute, second, msec);
            length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), "T%02d:%02d:%02d",
                                    hour, minute, second);
            if (msec != 0)
                length += std::snprintf(buffer + length, sizeof buffer - static_cast<size_t>(length), ".%03d", msec);
        }
        statement_.Check(sqlite3_bind_text(statement_.Handle(), n, buffer, length, SQLITE_TRANSIENT));
    }

    Statement& statement_;
    int codePage_;
    // Scratch buffers kept across records to avoid reallocating for every value.
    std::vector<char> text_;
    std::string memo_;
    std::string converted_;
};

// The table name a file gives: its base name without the extension.
std::string DefaultTableName(const std::string& path)
{
    // For example, dir/PEOPLE.DBF gives PEOPLE.
    return dbf::ChangeFileExt(dbf::ExtractFileName(path), "");
}

// table is the .dbf path, database the SQLite file, tableName the SQL table to create.
struct ExportOptions {
    std::string table;
    std::string database;
    std::string tableName;
    bool withDeleted = false;
};

// --sqlite and --table each take the next argument, and a later use overrides an earlier one.
// IsOperand decides what counts as the table file, and a second file is an error.
ExportOptions ParseExportOptions(const std::vector<std::string>& args)
{
    ExportOptions options;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && (arg == "--sqlite" || arg == "--table")) {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            (arg == "--sqlite" ? options.database : options.tableName) = args[++i];
        } else if (!optionsEnded && arg == "--deleted") {
            options.withDeleted = true;
        } else if (IsOperand(arg, optionsEnded)) {
            if (!options.table.empty()) throw UsageError("more than one file given");
            options.table = arg;
        }
    }
    if (options.table.empty()) throw UsageError("no table file given");
    if (options.database.empty()) throw UsageError("export needs --sqlite OUT.db");
    if (options.tableName.empty()) options.tableName = DefaultTableName(options.table);
    // The default can come out empty too, for instance when --table is given an empty value and
    // the file's base name is also empty.
    if (options.tableName.empty()) throw UsageError("--table needs a name");
    return options;
}

// The field a tag's key expression is, when it is nothing but a field's
// name; null otherwise.
dbf::Field* PlainField(dbf::DbfDataset& dataSet, const std::string& expression)
{
    // Compares the trimmed expression with each field name, ignoring ASCII case: " name " finds
    // field NAME, but UPPER(NAME) finds nothing and gives null.
    const std::string name = dbf::TrimBlanks(expression);
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        dbf::Field& field = dataSet.Fields()[i];
        if (dbf::EqualsIgnoringAsciiCase(field.FieldName(), name)) return &field;
    }
    return nullptr;
}

// Builds CREATE TABLE and INSERT with one column and one placeholder per dataset field, in field
// order. Three fields give INSERT INTO "T" VALUES (?,?,?). CREATE fails, and so the export fails,
// when the table already exists. Then one INSERT runs per record the dataset visits. The returned
// count goes unused by RunExport.
long ExportRecords(dbf::DbfDataset& dataSet, Database& db, const ExportOptions& options,
                   const std::vector<std::string>& columnNames)
{
    const dbf::DbfFieldDefs& defs = dataSet.TableFile()->FieldDefinitions();
    std::vector<dbf::Field*> fields;
    std::vector<Column> columns;
    std::string create = "CREATE TABLE " + QuoteName(options.tableName) + " (";
    std::string insert = "INSERT INTO " + QuoteName(options.tableName) + " VALUES (";
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        dbf::Field& field = dataSet.Fields()[i];
        field.SetTransliterate(false);  // text is converted from the table's code page here
        // FieldNo is 1-based. A number outside the definitions gives a null definition, and
        // ColumnOf then goes by data type alone.
        const dbf::DbfFieldDef* def = field.FieldNo() > 0 && field.FieldNo() <= defs.Count()
                                          ? &defs.FieldAt(field.FieldNo() - 1)
                                          : nullptr;
        fields.push_back(&field);
        columns.push_back(ColumnOf(field, def));
        create += (i ? ", " : "") + QuoteName(columnNames[static_cast<size_t>(i)]) + " " + SqlType(columns.back());
        insert += i ? ",?" : "?";
    }
    db.Exec(create + ")");
    Statement statement(db, insert + ")");
    ValueBinder binder(statement, TextCodePage(*dataSet.TableFile()));
    long count = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        // SQLite parameters count from 1, so field i is bound to parameter i + 1.
        for (size_t i = 0; i < fields.size(); ++i) binder.Bind(static_cast<int>(i) + 1, *fields[i], columns[i]);
        statement.Run();
        ++count;
    }
    return count;
}

// Makes one SQLite index per production-index tag whose key is a bare field name. Each is named
// after the table and the tag, joined by an underscore, and is DESC when the tag is descending.
// The column is picked by the field's Index().
void ExportIndexes(dbf::DbfDataset& dataSet, Database& db, const ExportOptions& options,
                   const std::vector<std::string>& columnNames)
{
    const dbf::DbfIndexDefs& indexes = dataSet.Indexes();
    for (int i = 0; i < indexes.Count(); ++i) {
        const dbf::DbfIndexDef& def = indexes.At(i);
        if (!def.FilledFromFile()) continue;  // only the production index's tags
        dbf::Field* field = PlainField(dataSet, def.SortField());
        if (!field) continue;
        const bool descending = def.Options().Has(dbf::IndexOption::ixDescending);
        db.Exec("CREATE INDEX " + QuoteName(options.tableName + "_" + def.IndexFile()) + " ON " +
                QuoteName(options.tableName) + " (" + QuoteName(columnNames[static_cast<size_t>(field->Index())]) +
                (descending ? " DESC" : "") + ")");
    }
}

}  // namespace

// The steps run in this order: parse the options, open the table read-only (showing deleted
// records only with --deleted), then write everything inside one transaction. The output stream is
// not used.
int RunExport(const std::vector<std::string>& args, std::ostream& out)
{
    (void)out;
    const ExportOptions options = ParseExportOptions(args);

    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, options.table);
    dataSet.SetReadOnly(true);
    dataSet.SetShowDeleted(options.withDeleted);
    OpenDataset(dataSet);
    // The records are walked in their own order: they are read a chunk at a time.
    dataSet.TableFile()->SetReadAhead(true);
    const int codePage = TextCodePage(*dataSet.TableFile());
    std::vector<std::string> columnNames;
    // Names are converted to UTF-8 once and shared by the CREATE TABLE and CREATE INDEX
    // statements.
    for (int i = 0; i < dataSet.FieldCount(); ++i) columnNames.push_back(ToUtf8(codePage, dataSet.Fields()[i].FieldName()));

    dbf::FileSystem& files = *dbf::EngineGlobals().Files;
    // Checked before Database opens the path, since opening creates the file; the catch block
    // needs to know which case it is in.
    const bool existed = files.IsRegularFile(options.database);
    try {
        Database db(options.database);
        db.Begin();
        ExportRecords(dataSet, db, options, columnNames);
        ExportIndexes(dataSet, db, options, columnNames);
        db.Commit();
    } catch (...) {
        // A database this export made holds nothing of use; one that was
        // there before has had its transaction rolled back. Only files are
        // removed: a path naming anything else was never this export's.
        if (!existed) {
            // Also removes SQLite's rollback journal, named after the database with "-journal"
            // appended, when it was left behind.
            for (const std::string& made : {options.database, options.database + "-journal"})
                if (files.IsRegularFile(made)) files.Remove(made);
        }
        // Rethrown so the caller reports the error and sets the exit status.
        throw;
    }
    return 0;
}

}  // namespace dbftool
