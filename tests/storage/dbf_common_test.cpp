/*
 * Checks the engine's shared helpers against fixed inputs: path tests and joins, padded integer
 * text, byte swaps, millisecond time stamps, code-page translation, byte scans and the mapping of
 * drive-letter paths onto a real folder. Most tests walk a table of cases. The Paths test sets
 * SONGMERGE_DRIVE_* variables and unsets them before it ends.
 */
#include "storage/dbf_common.h"

#include "platform/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace dbf;

TEST(DbfCommon, IsAbsolutePath)
{
    // A drive letter, with or without a backslash after it, a double-backslash share or a slash
    // root counts as absolute; a lone backslash root, a digit before the colon and the empty
    // string do not.
    const std::pair<const char*, bool> cases[] = {
        {"c:\\data", true}, {"C:data", true},   {"\\\\server\\share", true}, {"/home/x", true},
        {"\\data", false},  {"data\\x.dbf", false}, {"c", false},            {"1:\\x", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(IsAbsolutePath(path), expected) << path;
}

TEST(DbfCommon, TrailingBackslashAndResolve)
{
    EXPECT_EQ(WithTrailingBackslash(""), "\\");
    EXPECT_EQ(WithTrailingBackslash("a"), "a\\");
    EXPECT_EQ(WithTrailingBackslash("a\\"), "a\\");
    EXPECT_EQ(WithTrailingBackslash("a/"), "a/");
    EXPECT_EQ(ResolvePath("", ""), "");
    // In these cases the drive letter comes back upper-case, an absolute second part replaces the
    // base, ".." is collapsed, and every resolved folder ends in a backslash, even after slashes.
    EXPECT_EQ(ResolvePath("c:\\base", "sub"), "C:\\base\\sub\\");
    EXPECT_EQ(ResolvePath("c:\\base", "d:\\abs"), "d:\\abs\\");
    EXPECT_EQ(ResolvePath("/srv/base", "sub/../other"), "/srv/base/other\\");
    EXPECT_EQ(ResolveFileName("c:\\base", "idx\\names.ndx"), "C:\\base\\idx\\names.ndx");
}

TEST(DbfCommon, FormatIntPadded)
{
    struct Case { int32_t value; int width; char pad; const char* text; };
    // A value wider than its field loses its leftmost digits but keeps its sign: -4321 in 3 gives
    // "-21", and 987 in 2 gives "87".
    const Case cases[] = {
        {7, 4, '0', "0007"}, {-7, 4, ' ', "  -7"}, {-4321, 3, ' ', "-21"}, {987, 2, ' ', "87"},
        {12, 6, ' ', "    12"}, {-12, 6, ' ', "   -12"}, {12, 10, '0', "0000000012"},
        {0, 1, ' ', "0"}, {INT32_MIN, 11, ' ', "-2147483648"},
    };
    for (const auto& c : cases) {
        // Filled with '?' so that any position the call leaves unwritten shows in the comparison.
        std::string buf(static_cast<size_t>(c.width), '?');
        FormatIntPadded(c.value, c.width, buf.data(), c.pad);
        EXPECT_EQ(buf, c.text) << c.value;
    }
    char untouched[2] = {'x', 'x'};
    // A width of 0 writes no byte at all.
    FormatIntPadded(5, 0, untouched, ' ');
    EXPECT_EQ(untouched[0], 'x');
    std::string wide(20, '?');
    FormatInt64Padded(20, wide.data(), ' ', INT64_MIN);
    EXPECT_EQ(wide, "-9223372036854775808");
}

TEST(DbfCommon, FormatIntDigits)
{
    char buf[16];
    // The digits come without the sign and their count is returned: -120 gives "120" and 3.
    EXPECT_EQ(FormatIntDigits(-120, buf), 3);
    EXPECT_EQ(std::string(buf, 3), "120");
    EXPECT_EQ(FormatIntDigits(0, buf), 1);
    EXPECT_EQ(buf[0], '0');
}

TEST(DbfCommon, ByteSwaps)
{
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8];
    SwapBytes64(in, out);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[7], 1);
}

TEST(DbfCommon, MillisecondTimeStamps)
{
    // Date-time 0 and 59926521600000 ms map onto each other both ways.
    EXPECT_DOUBLE_EQ(DateTimeToMilliseconds(0), 59926521600000.0);
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(59926521600000.0), 0.0);
    DateTime d;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, d));
    const double noon = d + 0.5;
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(noon)), noon);
    // Negative date-times carry the time as an unsigned fraction.
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(-1.25)), -1.25);
    // A fraction of a millisecond is dropped, and a count far out of range gives 0.
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(59926521600000.4), 0.0);
    EXPECT_DOUBLE_EQ(MillisecondsToDateTime(1e300), 0.0);
}

TEST(DbfCommon, TranslateText)
{
    // Length -1 converts up to the terminator, in place; from 1252 to 850 the byte E9 becomes 82.
    char text[] = "caf\xE9";
    EXPECT_EQ(TranslateText(1252, 1252, text, -1, text), 4);
    EXPECT_STREQ(text, "caf\xE9");
    EXPECT_EQ(TranslateText(1252, 850, text, -1, text), 4);
    EXPECT_STREQ(text, "caf\x82");
    // Text longer than any fixed working buffer is converted in full.
    std::string big(5000, '\x82');
    std::string out(5000, ' ');
    // 0x82 in code page 437 becomes 0xE9 in 1252, across all 5000 bytes.
    TranslateText(437, 1252, big.data(), 5000, out.data());
    EXPECT_EQ(out, std::string(5000, '\xE9'));
}

TEST(DbfCommon, ScanBytes)
{
    const char text[] = "ab\x1A\x1A";
    // The index of the first match within the length; nullopt when none lies in the first n bytes,
    // or n is 0.
    EXPECT_EQ(ScanBytes(text, 0x1A, 4), 2);
    EXPECT_EQ(ScanBytes(text, 0x1A, 2), std::nullopt);
    EXPECT_EQ(ScanBytes(text, 'a', 0), std::nullopt);
}

TEST(Paths, DriveMappingAndCaseInsensitiveComponents)
{
    dbftest::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "songmerge" / "hymnDeck");
    std::ofstream(dir.Path() / "songmerge" / "hymnDeck" / "Songs.DBF") << "x";
    setenv("SONGMERGE_DRIVE_C", dir.Path().c_str(), 1);
    const std::string root = dir.Path().string();
    // Existing folders and files are matched in any case and returned as stored on disk; a name
    // that does not exist, such as new.dbf, keeps the spelling given.
    EXPECT_EQ(NativePath("C:\\songmerge\\hymndeck\\songs.dbf"), root + "/songmerge/hymnDeck/Songs.DBF");
    EXPECT_EQ(NativePath("c:/SONGMERGE/HymnDeck/new.dbf"), root + "/songmerge/hymnDeck/new.dbf");
    EXPECT_EQ(NativePath("C:\\songmerge\\databases\\"), root + "/songmerge/databases/");
    EXPECT_TRUE(FileExists("C:\\SongMerge\\HYMNDECK\\songs.dbf"));
    EXPECT_TRUE(DirectoryExists("C:\\songmerge\\hymndeck\\"));
    // A drive letter with no variable maps to nothing, so the file is not found until the variable
    // is set.
    unsetenv("SONGMERGE_DRIVE_Q");
    EXPECT_FALSE(FileExists("Q:\\songmerge\\hymndeck\\songs.dbf"));
    setenv("SONGMERGE_DRIVE_Q", dir.Path().c_str(), 1);
    EXPECT_TRUE(FileExists("Q:\\songmerge\\hymndeck\\songs.dbf"));
    unsetenv("SONGMERGE_DRIVE_Q");
    unsetenv("SONGMERGE_DRIVE_C");
}
