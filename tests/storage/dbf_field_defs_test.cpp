/*
 * Checks DbfFieldDef as kept in a DbfFieldDefs: how a stored type letter with its size and
 * precision becomes a dataset FieldType with clamped sizes, how a chosen FieldType picks its
 * letter and default size for each table format, the DbfError raised when a format has no letter
 * for a type, and copying to and from the platform's FieldDef. Every definition is made by
 * AddFieldDef on a set whose table format and float setting are set first, because the letter and
 * size rules depend on them.
 */
#include "storage/dbf_field_defs.h"

#include "platform/field_def.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

using namespace dbf;
using enum FieldType;

namespace {

// A definition read from a descriptor: size and precision first, then the letter.
DbfFieldDef& FromDescriptor(DbfFieldDefs& defs, uint8_t letter, int32_t size, int32_t precision)
{
    // Setting the letter last is what chooses the dataset type and clamps the size and precision
    // already in place, the order the cases below rely on.
    DbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName("F");
    def.SetSize(size);
    def.SetPrecision(precision);
    def.SetNativeFieldType(letter);
    return def;
}

}  // namespace

// These ordinals are what the error messages print in hex, so ftDateTime (0xB) appears as "b".
TEST(DbfFieldDef, FieldTypeOrdinalsAreThePlatformOnes)
{
    EXPECT_EQ(FieldTypeOrdinal(ftString), 1);
    EXPECT_EQ(FieldTypeOrdinal(ftCurrency), 7);
    EXPECT_EQ(FieldTypeOrdinal(ftTime), 0xA);
    EXPECT_EQ(FieldTypeOrdinal(ftDateTime), 0xB);
    EXPECT_EQ(FieldTypeOrdinal(ftAutoInc), 0xE);
    EXPECT_EQ(FieldTypeOrdinal(ftDBaseOle), 0x14);
    EXPECT_EQ(FieldTypeOrdinal(ftLargeint), 0x19);
    EXPECT_STREQ(FieldTypeName(ftLargeint), "ftLargeint");
}

TEST(DbfFieldDef, LettersReadAsDatasetTypesWithTheirSizeRules)
{
    struct Case {
        TableFormat format;
        bool useFloat;
        uint8_t letter;
        int32_t size, precision;
        FieldType type;
        uint8_t storedLetter;
        int32_t clampedSize, clampedPrecision;
    };
    const TableFormat d3 = TableFormat::tfDbase3, d4 = TableFormat::tfDbase4, fox = TableFormat::tfFoxPro,
                      d7 = TableFormat::tfDbase7;
    // C sizes are held to 0..65534; a numeric letter without decimals becomes ftSmallint up to
    // width 4, ftInteger up to 9 and ftLargeint above, with width 0 raised to 1 and widths above
    // 20 cut to 20; decimals make ftFloat with precision held at width minus 2 (N 3,2 keeps 1). L,
    // D, M and the dBase 7 I, +, O and @ letters take fixed sizes; an unknown letter gives
    // ftUnknown, stores letter 0 and keeps the size it was given.
    const Case cases[] = {
        {d4, false, 'C', 10, 0, ftString, 'C', 10, 0},
        {d4, false, 0x91, 12, 3, ftString, 0x91, 12, 0},
        {d4, false, 'C', 70000, 0, ftString, 'C', 65534, 0},
        {d4, false, 'C', -3, 0, ftString, 'C', 0, 0},
        {d4, false, 'n', 4, 0, ftSmallint, 'N', 4, 0},
        {d4, false, 'N', 5, 0, ftInteger, 'N', 5, 0},
        {d4, true, 'N', 5, 0, ftFloat, 'N', 5, 0},
        {d4, true, 'N', 4, 0, ftSmallint, 'N', 4, 0},
        {d4, false, 'N', 9, 0, ftInteger, 'N', 9, 0},
        {d4, false, 'N', 10, 0, ftLargeint, 'N', 10, 0},
        {d4, false, 'N', 3, 2, ftFloat, 'N', 3, 1},
        {d4, false, 'N', 3, 5, ftFloat, 'N', 3, 1},
        {d4, false, 'N', 25, 0, ftLargeint, 'N', 20, 0},
        {d4, false, 'N', 0, 0, ftSmallint, 'N', 1, 0},
        {d4, false, 'F', 20, 18, ftFloat, 'F', 20, 18},
        {d4, false, 'L', 3, 1, ftBoolean, 'L', 1, 0},
        {d4, false, 'D', 10, 0, ftDate, 'D', 8, 0},
        {d4, false, 'M', 4, 0, ftMemo, 'M', 10, 0},
        {d4, false, 'B', 10, 0, ftBlob, 'B', 10, 0},
        {d4, false, 'G', 10, 0, ftDBaseOle, 'G', 10, 0},
        {d7, false, 'I', 9, 2, ftInteger, 'I', 4, 0},
        {d7, false, '+', 9, 0, ftAutoInc, '+', 4, 0},
        {d7, false, 'O', 4, 0, ftFloat, 'O', 8, 0},
        {d7, false, '@', 4, 0, ftDateTime, '@', 8, 0},
        {fox, false, 'T', 4, 0, ftDateTime, 'T', 8, 0},
        {d3, false, 'T', 4, 0, ftDateTime, 'T', 14, 0},
        {fox, false, 'Y', 4, 0, ftBCD, 'Y', 8, 4},
        {fox, false, '0', 3, 0, ftBytes, '0', 3, 0},
        {d4, false, 'V', 7, 2, ftUnknown, 0, 7, 2},
        {d4, false, 0, 7, 0, ftUnknown, 0, 7, 0},
    };
    for (const Case& c : cases) {
        // A fresh set per case, so one case's format and float setting never reach the next.
        DbfFieldDefs defs;
        defs.SetTableFormat(c.format);
        // With UseFloatFields an N(5,0) reads as ftFloat, yet N(4,0) stays ftSmallint.
        defs.SetUseFloatFields(c.useFloat);
        const DbfFieldDef& def = FromDescriptor(defs, c.letter, c.size, c.precision);
        // The letter is traced as a number because several letters are not printable.
        SCOPED_TRACE(testing::Message() << "letter " << static_cast<int>(c.letter) << " size " << c.size
                                        << " precision " << c.precision);
        EXPECT_EQ(def.FieldType(), c.type);
        EXPECT_EQ(def.NativeFieldType(), c.storedLetter);
        EXPECT_EQ(def.Size(), c.clampedSize);
        EXPECT_EQ(def.Precision(), c.clampedPrecision);
    }
}

TEST(DbfFieldDef, DatasetTypesChooseLettersAndDefaultSizesPerFormat)
{
    struct Case {
        FieldType type;
        TableFormat format;
        uint8_t letter;
        int32_t size, precision;
    };
    const TableFormat d3 = TableFormat::tfDbase3, d4 = TableFormat::tfDbase4, fox = TableFormat::tfFoxPro,
                      d7 = TableFormat::tfDbase7;
    // Strings take 30; ftInteger is N 9 below dBase 7 and I 4 in it; ftFloat is N 18,9 at every
    // level shown; ftCurrency and ftBCD are Y 8,4 in FoxPro; ftDateTime is T in FoxPro and @ in
    // dBase 7; the memo types take 10.
    const Case cases[] = {
        {ftString, d3, 'C', 30, 0},     {ftFixedChar, d7, 'C', 30, 0},  {ftWideString, fox, 'C', 30, 0},
        {ftSmallint, d4, 'N', 4, 0},    {ftWord, d7, 'N', 4, 0},        {ftInteger, d4, 'N', 9, 0},
        {ftInteger, fox, 'N', 9, 0},    {ftInteger, d7, 'I', 4, 0},     {ftLargeint, d3, 'N', 18, 0},
        {ftFloat, d4, 'N', 18, 9},      {ftFloat, d7, 'N', 18, 9},      {ftBoolean, d4, 'L', 1, 0},
        {ftCurrency, fox, 'Y', 8, 4},   {ftBCD, fox, 'Y', 8, 4},        {ftDate, d3, 'D', 8, 0},
        {ftDateTime, fox, 'T', 8, 0},   {ftDateTime, d7, '@', 8, 0},    {ftAutoInc, d4, '+', 4, 0},
        {ftAutoInc, d7, '+', 4, 0},     {ftBlob, d4, 'B', 10, 0},       {ftMemo, d3, 'M', 10, 0},
        {ftDBaseOle, fox, 'G', 10, 0},
    };
    for (const Case& c : cases) {
        DbfFieldDefs defs;
        defs.SetTableFormat(c.format);
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName("X");
        def.SetFieldType(c.type);
        SCOPED_TRACE(testing::Message() << FieldTypeName(c.type) << " level " << TableLevelOf(c.format));
        EXPECT_EQ(def.FieldType(), c.type);
        EXPECT_EQ(def.NativeFieldType(), c.letter);
        EXPECT_EQ(def.Size(), c.size);
        EXPECT_EQ(def.Precision(), c.precision);
    }
}

TEST(DbfFieldDef, TypesWithoutLetterRaiseWithTheHexOrdinal)
{
    struct Case {
        FieldType type;
        TableFormat format;
        const char* message;
    };
    // Each message names the field and the type's ordinal in lowercase hex without a prefix, as
    // ftTime's "a" and ftGraphic's "11" show.
    const Case cases[] = {
        {ftCurrency, TableFormat::tfDbase7, "Cannot create field \"PRICE\", field type 7 not supported by DBF."},
        {ftBCD, TableFormat::tfDbase4, "Cannot create field \"PRICE\", field type 8 not supported by DBF."},
        {ftDateTime, TableFormat::tfDbase4, "Cannot create field \"PRICE\", field type b not supported by DBF."},
        {ftTime, TableFormat::tfFoxPro, "Cannot create field \"PRICE\", field type a not supported by DBF."},
        {ftGraphic, TableFormat::tfDbase7, "Cannot create field \"PRICE\", field type 11 not supported by DBF."},
    };
    for (const Case& c : cases) {
        DbfFieldDefs defs;
        defs.SetTableFormat(c.format);
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName("PRICE");
        try {
            def.SetFieldType(c.type);
            ADD_FAILURE() << "no error for " << FieldTypeName(c.type);
        } catch (const DbfError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The failed call still records the dataset type; only the letter is left at 0.
        EXPECT_EQ(def.FieldType(), c.type);
        EXPECT_EQ(def.NativeFieldType(), 0);
    }
}

TEST(DbfFieldDef, SizeChangesAreClampedByTheLetter)
{
    DbfFieldDefs defs;
    DbfFieldDef& def = defs.AddFieldDef();
    // No format is set, so the set's default applies; a string starts at 30 and takes a wider size
    // as asked.
    def.SetFieldType(ftString);
    EXPECT_EQ(def.Size(), 30);
    def.SetSize(100);
    EXPECT_EQ(def.Size(), 100);
    def.SetFieldType(ftFloat);
    def.SetSize(6);
    EXPECT_EQ(def.Precision(), 4);  // 18, 9 -> N(6, 4)
    // Precision is held against the current width, so 9 on a width of 6 comes back as 4, the
    // width-minus-2 rule of the descriptor cases.
    def.SetPrecision(9);
    EXPECT_EQ(def.Precision(), 4);
    EXPECT_EQ(def.FieldType(), ftFloat);
}

TEST(DbfFieldDef, AssignCopiesWithoutRederiving)
{
    DbfFieldDefs source;
    // The source is dBase 7 and the target dBase 3, so any re-derivation for the target's format
    // would show in the values checked below.
    source.SetTableFormat(TableFormat::tfDbase7);
    source.AddFieldDef().SetFieldName("FIRST");
    DbfFieldDef& def = source.AddFieldDef();
    def.SetFieldName("AMOUNT");
    def.SetFieldType(ftFloat);
    def.SetSize(12);
    def.SetPrecision(3);
    def.SetRequired(true);
    def.SetNullPosition(2);
    def.SetFieldOffset(17);
    def.SetAutoIncNext(5);
    // The buffers are sized by the field, 12 bytes here, which is what ValueBufferSize reports on
    // the copy.
    def.AllocateValueBuffers();
    def.DefaultValue()[0] = 'D';
    def.MinimumValue()[11] = 'm';
    def.MaximumValue()[5] = 'X';
    def.SetHasDefault(true);
    def.SetHasMaximum(true);

    DbfFieldDefs target;
    target.SetTableFormat(TableFormat::tfDbase3);
    DbfFieldDef& copy = target.AddFieldDef();
    copy.Assign(def);
    EXPECT_EQ(copy.FieldName(), "AMOUNT");
    EXPECT_EQ(copy.FieldType(), ftFloat);
    EXPECT_EQ(copy.NativeFieldType(), 'N');
    EXPECT_EQ(copy.Size(), 12);
    EXPECT_EQ(copy.Precision(), 3);
    EXPECT_TRUE(copy.Required());
    EXPECT_EQ(copy.NullPosition(), 2);
    EXPECT_EQ(copy.FieldOffset(), 17);
    EXPECT_EQ(copy.AutoIncNext(), 5);
    // SourceIndex is the source definition's position in its own set: FIRST is 0, AMOUNT 1.
    EXPECT_EQ(copy.SourceIndex(), 1);
    EXPECT_TRUE(copy.HasDefault());
    // The minimum buffer's bytes are copied although its flag stays false.
    EXPECT_FALSE(copy.HasMinimum());
    EXPECT_TRUE(copy.HasMaximum());
    ASSERT_EQ(copy.ValueBufferSize(), 12);
    EXPECT_EQ(copy.DefaultValue()[0], 'D');
    EXPECT_EQ(copy.MinimumValue()[11], 'm');
    EXPECT_EQ(copy.MaximumValue()[5], 'X');
}

TEST(DbfFieldDef, AssignFromPlatformDefinitionTakesTheTypeDefault)
{
    FieldDefs platform;
    platform.Add("NAME", ftString, 12);
    FieldDef& count = platform.Add("COUNT", ftInteger, 3, true);
    count.SetPrecision(1);
    platform.Add("WHEN", ftDateTime);

    DbfFieldDefs defs;
    defs.SetTableFormat(TableFormat::tfDbase7);
    DbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldOffset(9);
    // Assigning from a platform definition re-derives: integer size 3 with precision 1 in dBase 7
    // becomes I 4,0, the offset of 9 set before is reset to 0 and the buffer follows the new size.
    def.Assign(count);
    EXPECT_EQ(def.FieldName(), "COUNT");
    EXPECT_EQ(def.NativeFieldType(), 'I');
    EXPECT_EQ(def.Size(), 4);
    EXPECT_EQ(def.Precision(), 0);
    EXPECT_TRUE(def.Required());
    // 1 is COUNT's place in the platform list.
    EXPECT_EQ(def.SourceIndex(), 1);
    EXPECT_EQ(def.FieldOffset(), 0);
    EXPECT_EQ(def.ValueBufferSize(), 4);

    // A string takes the default 30; the caller sets its own size again.
    DbfFieldDef& name = defs.AddFieldDef();
    name.AssignFromFieldDef(platform[0]);
    EXPECT_EQ(name.Size(), 30);

    DbfFieldDefs level4;
    level4.SetTableFormat(TableFormat::tfDbase4);
    DbfFieldDef& when = level4.AddFieldDef();
    // dBase 4 has no letter for ftDateTime, as the error cases show, so the copy throws.
    EXPECT_THROW(when.AssignFromFieldDef(platform[2]), DbfError);
}

TEST(DbfFieldDef, AssignToPlatformDefinition)
{
    DbfFieldDefs defs;
    DbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName("QTY");
    def.SetSize(7);
    def.SetNativeFieldType('N');
    def.SetRequired(true);

    FieldDefs platform;
    FieldDef& target = platform.AddFieldDef();
    target.SetAttribute(FieldAttribute::faReadonly, true);
    target.ChildDefs().Add("PART", ftString);
    // AssignTo replaces the target: the read-only attribute and the child definitions set before
    // are gone, and N 7,0 maps to ftInteger by the width rule.
    def.AssignTo(target);
    EXPECT_EQ(target.Name(), "QTY");
    EXPECT_EQ(target.DataType(), ftInteger);
    EXPECT_EQ(target.Size(), 7);
    EXPECT_TRUE(target.Required());
    EXPECT_FALSE(target.HasAttribute(FieldAttribute::faReadonly));
    EXPECT_FALSE(target.HasChildDefs());
}

TEST(DbfFieldDef, MemoLettersUseTheMemoFile)
{
    DbfFieldDefs defs;
    // All are added to one set; M, B and G use the memo file, C, N, L and D do not.
    for (uint8_t letter : {'M', 'B', 'G'}) EXPECT_TRUE(FromDescriptor(defs, letter, 10, 0).UsesMemoFile());
    for (uint8_t letter : {'C', 'N', 'L', 'D'}) EXPECT_FALSE(FromDescriptor(defs, letter, 10, 0).UsesMemoFile());
}
