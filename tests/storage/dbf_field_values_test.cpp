/*
 * Checks how DbfFile reads and writes field values in a record buffer, and the text helpers that
 * parse and format numbers. The Table helper writes a layout to a temporary file, opens it shared
 * read-only and keeps a blank record of RecordLength bytes; WriteFieldValue (by field index) and
 * ReadFieldValue (by definition) work on that buffer alone, so read-only access is enough.
 * ReadFieldValue returns whether the field holds a value, and with a null destination only answers
 * that. The cases cover dBase text fields, dBase 7 and FoxPro binary forms with their null flags,
 * defaults, locales, pads and numbers too wide for their fields.
 */
#include "storage/dbf_file.h"

#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_field_text.h"
#include "table_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>

using namespace dbf;
using enum FieldType;
using dbftest::TableLayout;

namespace {

// A table of the given layout, opened read-only; records are composed in memory.
class Table {
public:
    // The record starts as all blanks, so its first byte, the deletion flag, is blank and every
    // text field is empty until a case writes it.
    explicit Table(const TableLayout& layout)
    {
        path_ = dir_.File("t.dbf");
        dbftest::WriteFileBytes(path_, dbftest::TableBytes(layout));
        file.SetPathName(path_);
        file.SetAccessMode(FileAccessMode::amSharedReadOnly);
        file.OpenTable();
        record.assign(static_cast<size_t>(file.RecordLength()), ' ');
    }
    // Writing wants the field's position and reading its definition; FindField matches names
    // without regard to case, as a later case shows.
    int Index(const std::string& name) { return file.FieldDefinitions().IndexOf(file.FindField(name)); }
    const DbfFieldDef& Def(const std::string& name) { return *file.FindField(name); }
    std::string Bytes(const std::string& name)
    {
        const DbfFieldDef& d = Def(name);
        // The span is cut at the record's end, so a definition larger than the bytes left never
        // reads past the buffer.
        const int span = std::min(d.Size(), file.RecordLength() - d.FieldOffset());
        return std::string(reinterpret_cast<const char*>(record.data() + d.FieldOffset()), static_cast<size_t>(span));
    }
    void SetBytes(const std::string& name, const std::string& bytes)
    {
        // Copies exactly the given bytes, so a shorter text leaves the rest of the field as it
        // was.
        std::memcpy(record.data() + Def(name).FieldOffset(), bytes.data(), bytes.size());
    }
    template <typename T>
    void Write(const std::string& name, FieldType type, T value)
    {
        // The field type says how the pointed-to value is read, so T must match it: int16_t for
        // ftSmallint, uint16_t for ftBoolean, int64_t for ftLargeint and ftBCD, double for
        // ftFloat, ftCurrency and the date types.
        file.WriteFieldValue(Index(name), type, record.data(), &value);
    }
    void WriteNull(const std::string& name, FieldType type = ftString)
    {
        // A null value pointer writes the field's empty or null form.
        file.WriteFieldValue(Index(name), type, record.data(), nullptr);
    }
    template <typename T>
    bool Read(const std::string& name, FieldType type, T& value)
    {
        return file.ReadFieldValue(Def(name), type, &value, record.data());
    }
    bool HasValue(const std::string& name) { return file.ReadFieldValue(Def(name), ftString, nullptr, record.data()); }

    DbfFile file;
    std::vector<uint8_t> record;

private:
    dbftest::TempDir dir_;
    std::string path_;
};

TableLayout TextTable()
{
    TableLayout layout;
    layout.version = 0x83;
    // NOTE is a memo field whose block number is kept as ten digits of text, as the written cases
    // show.
    layout.fields = {{"NAME", 'C', 8},  {"QTY", 'N', 5},     {"SMALL", 'N', 4},   {"PRICE", 'N', 10, 2},
                   {"NEG", 'N', 6},   {"BIG", 'N', 20},    {"OK", 'L', 1},      {"DAY", 'D', 8},
                   {"NOTE", 'M', 10}, {"RATE", 'F', 8, 3}};
    return layout;
}

// Two uppercase hex digits per byte, so binary fields compare as readable strings.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", c);
        out += buffer;
    }
    return out;
}

DateTime Date(int y, int m, int d)
{
    // A date the calendar lacks fails the test and returns 0.
    DateTime value = 0;
    EXPECT_TRUE(TryEncodeDate(y, m, d, value));
    return value;
}

}  // namespace

TEST(DbfFieldValues, TextFieldsRead)
{
    Table t(TextTable());
    struct Case {
        const char* field;
        const char* bytes;
        bool hasValue;
        const char* asString;
    };
    // A string read trims trailing blanks only (" ab c   " gives " ab c"), keeps a number's
    // leading blanks, and an all-blank field has no value and gives an empty string.
    const Case cases[] = {
        {"QTY", "  123", true, "  123"},    {"NAME", "        ", false, ""}, {"NAME", " ab c   ", true, " ab c"},
        {"OK", "t", true, "t"},             {"OK", " ", false, ""},         {"DAY", "20240229", true, "20240229"},
    };
    for (const Case& c : cases) {
        t.SetBytes(c.field, c.bytes);
        char text[32];
        // The z fill shows that the terminator is written even when the field holds no value.
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(t.Read(c.field, ftString, text), c.hasValue) << c.field << " " << c.bytes;
        EXPECT_STREQ(text, c.asString);
        EXPECT_EQ(t.HasValue(c.field), c.hasValue);
    }
}

TEST(DbfFieldValues, NumbersLogicalsAndDatesFromText)
{
    Table t(TextTable());
    int32_t i = 0;
    t.SetBytes("QTY", "  123");
    EXPECT_TRUE(t.Read("QTY", ftInteger, i));
    EXPECT_EQ(i, 123);
    t.SetBytes("QTY", "  1x3");  // no number: no value
    EXPECT_FALSE(t.Read("QTY", ftInteger, i));
    int16_t s = 0;
    t.SetBytes("SMALL", "-999");
    EXPECT_TRUE(t.Read("SMALL", ftSmallint, s));
    EXPECT_EQ(s, -999);
    double d = 0;
    t.SetBytes("PRICE", "   1234.50");
    EXPECT_TRUE(t.Read("PRICE", ftFloat, d));
    EXPECT_DOUBLE_EQ(d, 1234.5);
    t.SetBytes("PRICE", "     1.5e3");
    EXPECT_TRUE(t.Read("PRICE", ftFloat, d));
    EXPECT_DOUBLE_EQ(d, 1500);
    t.SetBytes("PRICE", "      1,25");
    EXPECT_FALSE(t.Read("PRICE", ftFloat, d));
    // With no destination the answer is the same: a comma is no decimal point, so there is no
    // value.
    EXPECT_FALSE(t.file.ReadFieldValue(t.Def("PRICE"), ftFloat, nullptr, t.record.data()));
    int64_t big = 0;
    t.SetBytes("BIG", " 9223372036854775807");
    EXPECT_TRUE(t.Read("BIG", ftLargeint, big));
    EXPECT_EQ(big, INT64_MAX);

    // Beyond 64 bits: no whole number (never held at the range's end), but the double it spells.
    const std::pair<const char*, double> beyond[] = {
        {"-9223372036854775809", -9223372036854775809.0}, {"10000000000000000000", 1e19},
        {" 9223372036854775808", 9223372036854775808.0}};
    for (const auto& [text, expected] : beyond) {
        t.SetBytes("BIG", std::string(text).substr(0, 20));
        big = 7;
        EXPECT_FALSE(t.Read("BIG", ftLargeint, big)) << text;
        d = 0;
        EXPECT_TRUE(t.Read("BIG", ftFloat, d)) << text;
        EXPECT_DOUBLE_EQ(d, expected) << text;
    }
    t.SetBytes("BIG", "-9223372036854775808");
    // INT64_MIN is read although its text fills all 20 bytes of the field.
    EXPECT_TRUE(t.Read("BIG", ftLargeint, big));
    EXPECT_EQ(big, INT64_MIN);
    t.SetBytes("BIG", "    1,200.00        ");  // no number at all
    EXPECT_FALSE(t.Read("BIG", ftLargeint, big));
    EXPECT_FALSE(t.Read("BIG", ftFloat, d));

    // dBase and FoxPro programs write Y and N.
    const std::pair<const char*, bool> logicals[] = {{"T", true},  {"t", true},  {"Y", true},  {"y", true},
                                                     {"N", false}, {"n", false}, {"?", false}, {"F", false}};
    // Every character but a blank gives a value; only T, t, Y and y read as true.
    for (const auto& [text, value] : logicals) {
        t.SetBytes("OK", text);
        uint16_t b = 7;
        EXPECT_TRUE(t.Read("OK", ftBoolean, b)) << text;
        EXPECT_EQ(b != 0, value) << text;
    }
    t.SetBytes("OK", " ");
    uint16_t b = 0;
    EXPECT_FALSE(t.Read("OK", ftBoolean, b));

    DateTime date = -1;
    t.SetBytes("DAY", "20240229");
    EXPECT_TRUE(t.Read("DAY", ftDate, date));
    EXPECT_EQ(date, Date(2024, 2, 29));
    t.SetBytes("DAY", "20230229");
    EXPECT_FALSE(t.Read("DAY", ftDate, date));  // no such day: no value
    EXPECT_FALSE(t.file.ReadFieldValue(t.Def("DAY"), ftDate, nullptr, t.record.data()));
    t.SetBytes("DAY", "        ");
    EXPECT_FALSE(t.Read("DAY", ftDate, date));
}

TEST(DbfFieldValues, TextFieldsWritten)
{
    Table t(TextTable());
    struct Case {
        const char* field;
        std::function<void(Table&)> write;
        const char* bytes;
    };
    // The cases run on one record in turn, so each write replaces what the case before left. A
    // string is cut to the width and blank-padded; -0.004 rounds to 0.00 with no sign; RATE (F
    // 8,3) shows 123456.7 with one decimal because three would not fit; a date keeps only its day,
    // dropping the 0.75; a memo number is written as ten zero-padded digits.
    const Case cases[] = {
        {"NAME", [](Table& x) { x.file.WriteFieldValue(x.Index("NAME"), ftString, x.record.data(), "abc"); }, "abc     "},
        {"NAME", [](Table& x) { x.file.WriteFieldValue(x.Index("NAME"), ftString, x.record.data(), "0123456789"); },
         "01234567"},
        {"NAME", [](Table& x) { x.WriteNull("NAME"); }, "        "},
        {"PRICE", [](Table& x) { x.Write("PRICE", ftFloat, 1234.5); }, "   1234.50"},
        {"PRICE", [](Table& x) { x.Write("PRICE", ftFloat, -0.004); }, "      0.00"},
        {"NEG", [](Table& x) { x.Write<int32_t>("NEG", ftInteger, -12); }, "   -12"},
        {"SMALL", [](Table& x) { x.Write<int16_t>("SMALL", ftSmallint, 42); }, "  42"},
        {"BIG", [](Table& x) { x.Write<int64_t>("BIG", ftLargeint, -9000000000LL); }, "         -9000000000"},
        {"RATE", [](Table& x) { x.Write("RATE", ftFloat, 3.14159); }, "   3.142"},
        {"RATE", [](Table& x) { x.Write("RATE", ftFloat, 123456.7); }, "123456.7"},
        {"OK", [](Table& x) { x.Write<uint16_t>("OK", ftBoolean, 1); }, "T"},
        {"OK", [](Table& x) { x.Write<uint16_t>("OK", ftBoolean, 0); }, "F"},
        {"OK", [](Table& x) { x.WriteNull("OK", ftBoolean); }, " "},
        {"DAY", [](Table& x) { x.Write("DAY", ftDate, Date(2024, 2, 29) + 0.75); }, "20240229"},
        {"NOTE", [](Table& x) { x.Write<int32_t>("NOTE", ftInteger, 12); }, "0000000012"},
    };
    for (const Case& c : cases) {
        c.write(t);
        EXPECT_EQ(t.Bytes(c.field), c.bytes) << c.field;
    }
    // Written values read back.
    t.Write<int32_t>("NEG", ftInteger, -12);
    int32_t i = 0;
    EXPECT_TRUE(t.Read("NEG", ftInteger, i));
    EXPECT_EQ(i, -12);
    EXPECT_EQ(t.record[0], ' ');  // the deletion flag is not a field
}

TEST(DbfFieldValues, Dbase7BinaryEncodings)
{
    TableLayout layout;
    layout.version = 0x04;
    layout.languageName = "DBWINUS0";
    layout.fields = {{"I", 'I', 4}, {"A", '+', 4}, {"O", 'O', 8}, {"TS", '@', 8}};
    Table t(layout);
    struct IntCase {
        int32_t value;
        const char* hex;
    };
    for (const IntCase& c : {IntCase{1, "80000001"}, IntCase{-1, "7FFFFFFF"}, IntCase{0, "80000000"},
                             IntCase{2147483647, "FFFFFFFF"}}) {
        t.Write("I", ftInteger, c.value);
        EXPECT_EQ(Hex(t.Bytes("I")), c.hex);
        int32_t back = 99;
        EXPECT_TRUE(t.Read("I", ftInteger, back));
        EXPECT_EQ(back, c.value);
    }
    t.WriteNull("I", ftInteger);
    EXPECT_EQ(Hex(t.Bytes("I")), "00000000");
    EXPECT_FALSE(t.HasValue("I"));
    t.Write<int32_t>("I", ftInteger, INT32_MIN);  // collides with the null form
    EXPECT_FALSE(t.HasValue("I"));

    struct DoubleCase {
        double value;
        const char* hex;
    };
    // O keeps a double big-endian with the sign bit set for positives and every bit inverted for
    // negatives, so 0.0 is 8000000000000000 and differs from the all-zero null; -199.99 is only
    // checked to read back.
    for (const DoubleCase& c : {DoubleCase{1.0, "BFF0000000000000"}, DoubleCase{-1.0, "400FFFFFFFFFFFFF"},
                                DoubleCase{0.0, "8000000000000000"}, DoubleCase{-199.99, ""}}) {
        t.Write("O", ftFloat, c.value);
        if (*c.hex) {
            EXPECT_EQ(Hex(t.Bytes("O")), c.hex);
        }
        double back = 99;
        EXPECT_TRUE(t.Read("O", ftFloat, back));
        EXPECT_EQ(back, c.value);
    }
    // Byte order sorts like the value.
    t.Write("O", ftFloat, -2.5);
    const std::string low = t.Bytes("O");
    t.Write("O", ftFloat, 0.5);
    EXPECT_LT(low, t.Bytes("O"));
    t.WriteNull("O", ftFloat);
    EXPECT_FALSE(t.HasValue("O"));

    // With the default handling the stored double is a converted value, not the DateTime itself;
    // with dtDateTime below it is stored as given.
    t.Write("TS", ftDateTime, 0.0);
    EXPECT_EQ(BitsToDouble(ReadBE64(reinterpret_cast<const uint8_t*>(t.Bytes("TS").data()))), 59926521600000.0);
    DateTime when = Date(2000, 1, 1) + 0.5;
    t.Write("TS", ftDateTime, when);
    DateTime back = 0;
    EXPECT_TRUE(t.Read("TS", ftDateTime, back));
    EXPECT_NEAR(back, when, 1e-9);
    t.file.SetDateTimeHandling(DateTimeHandling::dtDateTime);
    t.Write("TS", ftDateTime, 12.25);
    EXPECT_EQ(BitsToDouble(ReadBE64(reinterpret_cast<const uint8_t*>(t.Bytes("TS").data()))), 12.25);
    t.SetBytes("TS", std::string("\x41\x00\x00\x00\x00\x00\x00\x00", 8));  // second half zero: null
    EXPECT_FALSE(t.HasValue("TS"));
}

// A V or Q length mark that says more than the field holds, or the mark of a
// field of no bytes, is damage: the bytes within the field are read.
TEST(DbfFieldValues, DamagedVariableLengthMarksReadTheFieldsBytes)
{
    TableLayout layout;
    layout.version = 0x32;
    layout.fields = {{"NONE", 'V', 0}, {"TEXT", 'V', 5}, {"BYTES", 'Q', 5}, {"_NULLFLAGS", '0', 1, 0, 0x05}};
    Table t(layout);
    // The last byte holds the length mark; 255 is more than the four bytes before it, so those
    // four are read.
    t.SetBytes("TEXT", "abcd\xFF");
    t.SetBytes("BYTES", "wxyz\x09");
    t.SetBytes("_NULLFLAGS", "\x07");  // every length mark set
    char text[8];
    EXPECT_FALSE(t.Read("NONE", ftString, text));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(t.Read("TEXT", ftString, text));
    EXPECT_STREQ(text, "abcd");
    // A ftVarBytes destination gets a two-byte little-endian length followed by the bytes.
    uint8_t bytes[2 + 8] = {};
    EXPECT_TRUE(t.Read("BYTES", ftVarBytes, bytes));
    EXPECT_EQ(ReadLE16(bytes), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 2), 4), "wxyz");
    // NONE has no bytes at all, so it has no value and its length comes back as 0.
    EXPECT_FALSE(t.file.ReadFieldValue(t.Def("NONE"), ftVarBytes, bytes, t.record.data()));
    EXPECT_EQ(ReadLE16(bytes), 0u);
}

TEST(DbfFieldValues, FoxProBinaryEncodingsAndNullFlags)
{
    TableLayout layout;
    layout.version = 0x30;
    layout.languageId = 0x03;
    layout.fields = {{"ID", 'I', 4},        {"NAME", 'C', 6, 0, 0x02}, {"PRICE", 'Y', 8, 4, 0x02},
                   {"WHEN", 'T', 8, 0, 0x02}, {"_NULLFLAGS", '0', 1, 0, 0x05}};
    Table t(layout);
    // InitializeRecord blanks the deletion flag, sets every null flag and zeroes the binary
    // fields.
    t.file.InitializeRecord(t.record.data());
    EXPECT_EQ(t.record[0], ' ');
    EXPECT_EQ(Hex(t.Bytes("_NULLFLAGS")), "FF");
    for (const char* name : {"ID", "PRICE", "WHEN"}) EXPECT_EQ(Hex(t.Bytes(name)), std::string(2 * t.Def(name).Size(), '0'));
    EXPECT_FALSE(t.HasValue("NAME"));
    EXPECT_FALSE(t.file.ReadFieldValue(t.Def("PRICE"), ftFloat, nullptr, t.record.data()));
    EXPECT_FALSE(t.HasValue("WHEN"));
    EXPECT_TRUE(t.HasValue("ID"));  // FoxPro integers are never null

    t.file.WriteFieldValue(t.Index("NAME"), ftString, t.record.data(), "abc");
    // NAME is the first nullable field, so writing it clears the lowest flag bit; writing null
    // sets it again.
    EXPECT_EQ(Hex(t.Bytes("_NULLFLAGS")), "FE");
    EXPECT_TRUE(t.HasValue("NAME"));
    t.WriteNull("NAME");
    EXPECT_EQ(Hex(t.Bytes("_NULLFLAGS")), "FF");

    t.Write<int32_t>("ID", ftInteger, -5);
    EXPECT_EQ(Hex(t.Bytes("ID")), "FBFFFFFF");

    t.Write("PRICE", ftCurrency, 1.5);
    // Y keeps the amount scaled by 10,000 as a little-endian int64; ftBCD reads and writes that
    // scaled integer, so -123456 is -12.3456.
    EXPECT_EQ(ReadLE64(reinterpret_cast<const uint8_t*>(t.Bytes("PRICE").data())), 15000u);
    int64_t raw = 0;
    EXPECT_TRUE(t.Read("PRICE", ftBCD, raw));
    EXPECT_EQ(raw, 15000);
    t.Write<int64_t>("PRICE", ftBCD, -123456);
    double amount = 0;
    EXPECT_TRUE(t.Read("PRICE", ftCurrency, amount));
    EXPECT_DOUBLE_EQ(amount, -12.3456);
    t.Write("PRICE", ftCurrency, 1e300);  // held at the end of the range
    EXPECT_TRUE(t.Read("PRICE", ftBCD, raw));
    EXPECT_EQ(raw, INT64_MAX);
    EXPECT_EQ(Hex(t.Bytes("_NULLFLAGS")), "FD");  // NAME null, PRICE set, WHEN null

    const DateTime noon = Date(2000, 1, 1) + 0.5;
    t.Write("WHEN", ftDateTime, noon);
    const std::string when = t.Bytes("WHEN");
    // T keeps the day number and the milliseconds since midnight, each as four little-endian
    // bytes; noon is 0.5 × 86,400,000 = 43,200,000.
    EXPECT_EQ(ReadLE32(reinterpret_cast<const uint8_t*>(when.data())), 2451545u);
    EXPECT_EQ(ReadLE32(reinterpret_cast<const uint8_t*>(when.data()) + 4), 43200000u);
    DateTime back = 0;
    EXPECT_TRUE(t.Read("WHEN", ftDateTime, back));
    EXPECT_DOUBLE_EQ(back, noon);
    // A day or a time out of range is damage: no value, and no error that
    // would stop a reader going through the records.
    const std::string damaged[] = {
        std::string("\x05\x00\x00\x00\x01\x00\x00\x00", 8),  // day 5: before year 1
        std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8),  // after year 9999
        std::string("\x59\x68\x25\x00\x00\x5C\x26\x05", 8),  // 2000-01-01, 86,400,000 ms
        std::string("\x59\x68\x25\x00\xFF\xFF\xFF\xFF", 8),  // negative time
    };
    for (const std::string& bytes : damaged) {
        t.SetBytes("WHEN", bytes);
        EXPECT_FALSE(t.Read("WHEN", ftDateTime, back)) << Hex(bytes);
    }
}

TEST(DbfFieldValues, NewRecordsOfDbase7TablesTakeDefaults)
{
    TableLayout layout;
    layout.version = 0x04;
    layout.languageName = "DBWINUS0";
    layout.fields = {{"ID", '+', 4}, {"NAME", 'C', 4}, {"O", 'O', 8}, {"TS", '@', 8}};
    // The bytes after the header's terminator give NAME the default "dflt"; InitializeRecord
    // copies it into the new record, while the binary fields without a default stay zero, their
    // null form.
    std::vector<uint8_t> props(16, 0);
    props[0] = 1;
    props[2] = 16;
    std::vector<uint8_t> entry(15, 0);
    entry[2] = 2;
    entry[4] = 4;
    entry[11] = 31;
    entry[13] = 4;
    props.insert(props.end(), entry.begin(), entry.end());
    for (char c : std::string("dflt")) props.push_back(static_cast<uint8_t>(c));
    layout.afterTerminator = props;
    Table t(layout);
    t.file.InitializeRecord(t.record.data());
    EXPECT_EQ(t.Bytes("NAME"), "dflt");
    for (const char* name : {"ID", "O", "TS"}) {
        EXPECT_EQ(Hex(t.Bytes(name)), std::string(2 * t.Def(name).Size(), '0')) << name;
        EXPECT_FALSE(t.HasValue(name)) << name;
    }
}

TEST(DbfFieldText, ParsingAndFormatting)
{
    struct IntCase {
        const char* text;
        int32_t expected;
    };
    // Leading blanks, a sign and the $ or 0x hex prefixes are taken; inner or trailing blanks,
    // letters, an empty text or a value beyond 32 bits give the default passed last.
    for (const IntCase& c : {IntCase{"  12", 12}, IntCase{"-7", -7}, IntCase{"+8", 8}, IntCase{"$1F", 31},
                             IntCase{"0x10", 16}, IntCase{"12a", -1}, IntCase{"", -1}, IntCase{" 1 2", -1},
                             IntCase{"99999999999", -1}, IntCase{"-2147483648", INT32_MIN}, IntCase{"12 ", -1}})
        EXPECT_EQ(ParseIntegerText(c.text, static_cast<int>(std::strlen(c.text)), -1), c.expected) << c.text;
    EXPECT_EQ(ParseIntegerText("2024", 2, 0), 20);  // exactly `length` characters
    EXPECT_EQ(ParseInt64Text("-9223372036854775808", 20), INT64_MIN);
    // A 64-bit value out of range gives 0.
    EXPECT_EQ(ParseInt64Text("9223372036854775808", 19), 0);

    struct DecimalCase {
        const char* text;
        bool number;
        double expected;
    };
    // Only a point is a decimal separator; an exponent needs digits, and inf or a lone point is no
    // number; on failure the value is set to 0.
    for (const DecimalCase& c :
         {DecimalCase{"1.5e3", true, 1500}, DecimalCase{"  -0.25", true, -0.25}, DecimalCase{"1,5", false, 0},
          DecimalCase{"1,200.00", false, 0}, DecimalCase{"abc", false, 0}, DecimalCase{".5", true, 0.5},
          DecimalCase{"7.", true, 7}, DecimalCase{"inf", false, 0}, DecimalCase{"1e", false, 0},
          DecimalCase{".", false, 0}}) {
        double value = -1;
        EXPECT_EQ(ParseDecimalText(c.text, static_cast<int>(std::strlen(c.text)), value), c.number) << c.text;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
    }
    double padded = 0;
    // Trailing NULs count as padding.
    EXPECT_TRUE(ParseDecimalText("1234.\0\0\0", 8, padded));
    EXPECT_DOUBLE_EQ(padded, 1234);

    // A text that does not fit is refused, never cut: nothing is written.
    struct FormatCase {
        int width, decimals;
        double value;
        const char* text;
    };
    // The text is right-aligned in exactly width characters and never terminated, so out[width]
    // keeps its z. A leading zero goes when room is short (0.5 in 3 with 2 decimals is ".50") and
    // zeros at the end of the decimals may go (123456.7 in 8 with 3), but 123456.75 in 8 is
    // refused; 0.125 rounds to 0.13.
    for (const FormatCase& c :
         {FormatCase{10, 2, 1234.5, "   1234.50"}, FormatCase{5, 2, 123.456, "zzzzz"}, FormatCase{6, 0, -12, "   -12"},
          FormatCase{3, 0, 0, "  0"}, FormatCase{4, 1, 1e10, "zzzz"}, FormatCase{8, 3, -1.0005, "  -1.000"},
          FormatCase{1, 0, 7, "7"}, FormatCase{6, 2, 0.125, "  0.13"}, FormatCase{5, 0, 123456, "zzzzz"},
          FormatCase{3, 0, -1e200, "zzz"}, FormatCase{3, 2, 0.5, ".50"}, FormatCase{4, 2, -0.5, "-.50"},
          FormatCase{3, 2, -0.5, "-.5"}, FormatCase{20, 0, 1e19, "10000000000000000000"},
          FormatCase{8, 3, 123456.7, "123456.7"}, FormatCase{9, 3, 123456.75, "123456.75"},
          FormatCase{8, 3, 123456.75, "zzzzzzzz"}, FormatCase{6, 2, 123456, "123456"}, FormatCase{20, 1, 1e19, "zzzzzzzzzzzzzzzzzzzz"}, FormatCase{18, 0, 1e18, "zzzzzzzzzzzzzzzzzz"}}) {
        char out[32];
        std::memset(out, 'z', sizeof out);
        const bool fits = FormatDecimalText(c.width, c.decimals, out, c.value);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.width)), c.text) << c.value;
        EXPECT_EQ(fits, c.text[0] != 'z') << c.value;
        EXPECT_EQ(out[c.width], 'z');
    }
}

// Fields whose descriptor gives fewer bytes than their letter's usual size
// (Visual FoxPro keeps memo block numbers in 4 binary bytes, doubles in "B"
// fields of 8; damaged files have logical fields of length 0): reading and
// writing keep to the bytes the descriptor gives, never those of the next field.
TEST(FieldValues, FieldsShorterThanTheirLetterLeaveTheirNeighboursAlone)
{
    TableLayout layout;
    layout.version = 0x30;
    layout.fields = {{"NOTES", 'M', 4}, {"AMOUNT", 'B', 8}, {"FLAG", 'L', 0}, {"NAME", 'C', 6}};
    Table t(layout);
    // 1 + 4 + 8 + 0 + 6: the lengths come from the descriptors, not from the letters' usual sizes.
    ASSERT_EQ(t.file.RecordLength(), 19);
    const std::string record = std::string(" ") + std::string("\x07\0\0\0", 4) + std::string(8, '\0') + "abcdef";
    std::memcpy(t.record.data(), record.data(), record.size());
    t.Write("NOTES", ftInteger, int32_t{12});
    t.Write("AMOUNT", ftInteger, int32_t{3});
    t.Write("FLAG", ftBoolean, uint16_t{1});
    t.WriteNull("NOTES");
    // NAME starts at byte 13 and is untouched by the writes to the three fields before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.record.data()) + 13, 6), "abcdef");
    std::string name;
    name.resize(7);
    EXPECT_TRUE(t.Read("NAME", ftString, name[0]));
    EXPECT_STREQ(name.c_str(), "abcdef");
    int32_t block = -1;
    std::memcpy(t.record.data() + 1, "\x09\0\0\0", 4);
    std::memcpy(t.record.data() + 5, "00000000", 8);
    // NOTES reads its four bytes as a little-endian block number, 9, although the next field holds
    // digits.
    EXPECT_TRUE(t.Read("NOTES", ftInteger, block));
    EXPECT_EQ(block, 9);
}

TEST(FieldValues, NumbersStoredWiderThanTwentyUseTheWholeField)
{
    TableLayout layout;
    layout.fields = {{"VALUE", 'F', 30, 3}, {"COUNT", 'N', 25, 0}, {"NAME", 'C', 4}};
    Table t(layout);
    // 1 + 30 + 25 + 4: both number fields keep their full descriptor widths.
    ASSERT_EQ(t.file.RecordLength(), 60);
    t.SetBytes("VALUE", std::string(24, ' ') + "12.345");
    t.SetBytes("COUNT", std::string(24, ' ') + "4");
    t.SetBytes("NAME", "abcd");
    double value = 0;
    EXPECT_TRUE(t.Read("VALUE", ftFloat, value));
    EXPECT_DOUBLE_EQ(value, 12.345);
    int64_t count = 0;
    EXPECT_TRUE(t.Read("COUNT", ftLargeint, count));
    EXPECT_EQ(count, 4);

    t.Write("VALUE", ftFloat, 7.5);
    t.Write("COUNT", ftLargeint, int64_t{-12});
    const std::string bytes(reinterpret_cast<const char*>(t.record.data()), t.record.size());
    // Writes right-align over the whole width: 7.5 with 3 decimals is 5 characters after 25
    // blanks, and -12 is 3 after 22.
    EXPECT_EQ(bytes.substr(1, 30), std::string(25, ' ') + "7.500");
    EXPECT_EQ(bytes.substr(31, 25), std::string(22, ' ') + "-12");
    EXPECT_EQ(bytes.substr(56, 4), "abcd");
    EXPECT_TRUE(t.Read("VALUE", ftFloat, value));
    EXPECT_DOUBLE_EQ(value, 7.5);
    t.WriteNull("COUNT", ftLargeint);
    EXPECT_FALSE(t.HasValue("COUNT"));
}

// Programs run under the user's locale; number fields read and write "." and
// the same digits under a locale whose decimal separator is a comma.
TEST(FieldValues, NumbersAreTheSameInEveryLocale)
{
    std::string why;
    if (!dbftest::EnsureLocale("de_DE.UTF-8", why)) GTEST_SKIP() << why;
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Restores the saved locale on every way out of the test, including assertions that return
    // early.
    struct Restore {
        std::string name;
        ~Restore() { std::setlocale(LC_ALL, name.c_str()); }
    } restore{saved};

    Table t(TextTable());
    struct Case {
        double value;
        const char* text;
    };
    // Under a comma locale the file still gets a point, and -0.125 rounds to -0.13.
    for (const Case& c : {Case{1234.5, "   1234.50"}, Case{-0.125, "     -0.13"}, Case{-12345.678, " -12345.68"}}) {
        t.Write("PRICE", ftFloat, c.value);
        EXPECT_EQ(t.Bytes("PRICE"), c.text) << c.value;
    }
    t.SetBytes("PRICE", "   1234.50");
    double d = 0;
    EXPECT_TRUE(t.Read("PRICE", ftFloat, d));
    EXPECT_DOUBLE_EQ(d, 1234.5);
    t.SetBytes("PRICE", "   1234,50");  // a comma is no decimal point in a file: no number
    EXPECT_FALSE(t.Read("PRICE", ftFloat, d));
    t.Write("RATE", ftFloat, 2.5);
    EXPECT_EQ(t.Bytes("RATE"), "   2.500");
    EXPECT_EQ(t.file.FindField("price"), &t.Def("PRICE"));
}

// Pads are found eight bytes at a time, the bytes in front of a short field
// read along with it: whatever its neighbours hold, a field's value is its own
// bytes, and NULs are pads only in number and date fields.
TEST(FieldValues, PadsAreTrimmedWhateverTheNeighboursHold)
{
    TableLayout layout;
    layout.fields = {{"A", 'C', 3}, {"B", 'N', 4}, {"C", 'C', 9}, {"D", 'D', 8}, {"E", 'C', 17}};
    Table t(layout);
    ASSERT_EQ(t.file.RecordLength(), 42);
    struct Case {
        const char* field;
        std::string bytes;
        std::string neighbours;  // the bytes of every other field
        bool hasValue;
        std::string asString;
    };
    const std::string blank17(17, ' ');
    // A and E show that a text field keeps leading blanks and drops trailing ones, also across 17
    // bytes; NULs around B's and D's digits are pads, while a NUL inside C is kept as text.
    const Case cases[] = {
        {"A", "ab ", "x", true, "ab"},
        {"A", "   ", "x", false, ""},
        {"A", "  a", " ", true, "  a"},
        {"B", "    ", "x", false, ""},
        {"B", std::string("\0\0\0\0", 4), "x", false, ""},
        {"B", std::string("\0\0 7", 4), "x", true, "7"},
        {"B", std::string(" 7\0\0", 4), "x", true, " 7"},
        {"B", "7   ", "\0", true, "7"},
        {"C", "abcdefgh ", "x", true, "abcdefgh"},
        {"C", "        x", " ", true, "        x"},
        {"C", "x        ", "x", true, "x"},
        {"C", "         ", "x", false, ""},
        {"C", std::string("a\0       ", 9), " ", true, std::string("a\0", 2)},
        {"D", std::string("2024\0\0\0\0", 8), "x", true, "2024"},
        {"D", std::string("\0\0\0\0\0\0\0\0", 8), "x", false, ""},
        {"E", "a" + std::string(16, ' '), "x", true, "a"},
        {"E", std::string(16, ' ') + "b", "x", true, std::string(16, ' ') + "b"},
        {"E", std::string(8, ' ') + "b" + std::string(8, ' '), "x", true, std::string(8, ' ') + "b"},
        {"E", blank17, "x", false, ""},
    };
    for (const Case& c : cases) {
        // Every byte after the deletion flag takes the neighbour byte first, then the field gets
        // its own bytes.
        std::memset(t.record.data() + 1, static_cast<unsigned char>(c.neighbours[0]), t.record.size() - 1);
        t.SetBytes(c.field, c.bytes);
        char text[32];
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(t.Read(c.field, ftString, text), c.hasValue) << c.field << " '" << Hex(c.bytes) << "'";
        const size_t length = c.hasValue ? c.asString.size() : 0;
        EXPECT_EQ(std::string(text, length), c.asString) << c.field << " '" << Hex(c.bytes) << "'";
        // The terminator sits right after the value, or at the start when there is none.
        EXPECT_EQ(text[length], '\0') << c.field << " '" << Hex(c.bytes) << "'";
    }
}

// A date is eight digits that name a day of the calendar; anything else
// (no such day, separators, blanks or NULs among the digits) has no value,
// never 30 December 1899 or a day shifted from the one meant.
TEST(FieldValues, DatesOfEightDigitsAndOthers)
{
    TableLayout layout;
    layout.fields = {{"D", 'D', 8}};
    Table t(layout);
    // "18991230" is a real day and reads as 0, the DateTime of that day.
    const std::pair<std::string, DateTime> dates[] = {
        {"20240229", Date(2024, 2, 29)}, {"99991231", Date(9999, 12, 31)}, {"00010101", Date(1, 1, 1)},
        {"18991230", 0},
    };
    for (const auto& [bytes, expected] : dates) {
        t.SetBytes("D", bytes);
        DateTime date = -1;
        EXPECT_TRUE(t.Read("D", ftDate, date)) << bytes;
        EXPECT_EQ(date, expected) << bytes;
    }
    const std::string noDates[] = {
        "00000000", "20230229", "19991399", "20241301", "2023-1-1", "2024022/", "2024022:", "/0240229",
        "2024 229", "20240\x7F" "29", std::string("202402\0\0", 8), "202402  ", " 2024022", "  990101",
    };
    for (const std::string& bytes : noDates) {
        t.SetBytes("D", bytes);
        DateTime date = -1;
        EXPECT_FALSE(t.Read("D", ftDate, date)) << Hex(bytes);
        EXPECT_FALSE(t.file.ReadFieldValue(t.Def("D"), ftDate, nullptr, t.record.data())) << Hex(bytes);
        char text[16];
        EXPECT_TRUE(t.Read("D", ftString, text)) << Hex(bytes);  // the text stays as stored
    }
}

// A number whose fixed-point text is wider than its field is refused with
// the field and the value, and the record (null flags included) stays as it
// was; decimals are still rounded, and a value that fits is written as ever.
TEST(FieldValues, NumbersTooWideForTheirFieldAreRefused)
{
    TableLayout layout;
    layout.version = 0x30;
    layout.fields = {{"AGE", 'N', 3, 0, 0x02}, {"CODE", 'N', 6},      {"QTY", 'N', 5},
                     {"PRICE", 'N', 5, 2},     {"RATE", 'F', 4, 2},   {"HUGE", 'F', 20},
                     {"_NULLFLAGS", '0', 1, 0, 0x05}};
    Table t(layout);
    t.file.InitializeRecord(t.record.data());
    struct Case {
        const char* field;
        FieldType type;
        double value;  // written as the type asks
        const char* stored;  // null: refused
        const char* message;
    };
    // The message gives the value, the field name, its letter, width and decimals. Rounding
    // decides: 999.4 becomes 999 and fits, 999.5 becomes 1000 and is refused; 123.456 as currency
    // needs six characters in N 5,2.
    const Case cases[] = {
        {"AGE", ftInteger, 1000, nullptr, "Value 1000 is too wide for field 'AGE' (N 3,0)"},
        {"AGE", ftSmallint, -100, nullptr, "Value -100 is too wide for field 'AGE' (N 3,0)"},
        {"AGE", ftInteger, 999, "999", nullptr},
        {"AGE", ftInteger, -99, "-99", nullptr},
        {"AGE", ftFloat, 999.4, "999", nullptr},
        {"AGE", ftFloat, 999.5, nullptr, "Value 999.5 is too wide for field 'AGE' (N 3,0)"},
        {"CODE", ftInteger, 1234567, nullptr, "Value 1234567 is too wide for field 'CODE' (N 6,0)"},
        {"CODE", ftLargeint, 123456, "123456", nullptr},
        {"QTY", ftFloat, 123456, nullptr, "Value 123456 is too wide for field 'QTY' (N 5,0)"},
        {"PRICE", ftFloat, 123456.7, nullptr, "Value 123456.7 is too wide for field 'PRICE' (N 5,2)"},
        // Rounding that carries into a new digit: the rounded number, without
        // the zeros of its decimals where the field has no room for them.
        {"PRICE", ftFloat, 99.996, "100.0", nullptr},
        {"PRICE", ftFloat, 99999.996, nullptr, "Value 99999.996 is too wide for field 'PRICE' (N 5,2)"},
        {"PRICE", ftFloat, 99999.5, nullptr, "Value 99999.5 is too wide for field 'PRICE' (N 5,2)"},
        {"PRICE", ftFloat, 99.994, "99.99", nullptr},
        {"PRICE", ftFloat, -9.99, "-9.99", nullptr},
        {"PRICE", ftFloat, -9.996, "-10.0", nullptr},
        {"PRICE", ftCurrency, 123.456, nullptr, "Value 123.456 is too wide for field 'PRICE' (N 5,2)"},
        {"PRICE", ftFloat, 0.5, " 0.50", nullptr},
        {"RATE", ftFloat, -0.5, "-.50", nullptr},
        {"RATE", ftFloat, 9.999, "10.0", nullptr},
        {"RATE", ftFloat, -99.5, nullptr, "Value -99.5 is too wide for field 'RATE' (F 4,2)"},
        {"HUGE", ftFloat, 1e19, "10000000000000000000", nullptr},
        {"HUGE", ftFloat, -1e19, nullptr, "Value -1e+19 is too wide for field 'HUGE' (F 20,0)"},
    };
    for (const Case& c : cases) {
        // Writing null first gives each case a known record, and the copy taken after it shows
        // that a refused write changes nothing, null flag included.
        t.WriteNull(c.field, c.type);
        const std::vector<uint8_t> before = t.record;
        auto write = [&] {
            switch (c.type) {
            case ftSmallint: t.Write(c.field, c.type, static_cast<int16_t>(c.value)); break;
            case ftInteger: t.Write(c.field, c.type, static_cast<int32_t>(c.value)); break;
            case ftLargeint: t.Write(c.field, c.type, static_cast<int64_t>(c.value)); break;
            default: t.Write(c.field, c.type, c.value); break;
            }
        };
        if (!c.stored) {
            try {
                write();
                ADD_FAILURE() << c.field << " took " << c.value;
            } catch (const DbfError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_EQ(t.record, before) << c.field << " " << c.value;
            continue;
        }
        write();
        const std::string bytes = t.Bytes(c.field);
        // Only the end of the field is compared, since a value shorter than the width sits after
        // blanks.
        EXPECT_EQ(bytes.substr(bytes.size() - std::strlen(c.stored)), c.stored) << c.field << " " << c.value;
        EXPECT_TRUE(t.HasValue(c.field));
    }
}
