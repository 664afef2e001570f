/*
 * Checks how numeric and text keys are encoded and compared. Numbers become twelve-byte BCD keys,
 * from a double or from a 64-bit integer, or eight-byte double keys. Text keys compare as unsigned
 * bytes that end at the first NUL. Each encoding test pairs the exact bytes written with the order
 * the comparer gives, so the two must change together.
 */
#include "index/index_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace dbf;

namespace {

using Bytes = std::array<uint8_t, 12>;

Bytes Bcd(double value)
{
    Bytes key{};
    EncodeBcdKey(value, key.data());
    return key;
}

// The int64_t overload; for 1, -25 and 0 it must write the same bytes as the double path.
Bytes BcdInt(int64_t value)
{
    Bytes key{};
    EncodeBcdKey(value, key.data());
    return key;
}

}  // namespace

TEST(BcdKeys, EncodesDigitsExponentAndSign)
{
    struct Case {
        double value;
        Bytes expected;
    };
    // Each expected array lists only its leading bytes; std::array value-initialises the rest of
    // the twelve to zero.
    const Case cases[] = {
        {1, {0x35, 0x09, 0x10}},
        {-25, {0x36, 0x89, 0x25}},
        {0.5, {0x34, 0x09, 0x50}},
        {1000, {0x38, 0x09, 0x10}},
        {0, {0x34, 0x01}},
        {123.456, {0x37, 0x19, 0x12, 0x34, 0x56}},
        {-0.0125, {0x33, 0x91, 0x12, 0x50}},
        // Fifteen significant digits: 1/3 keeps fifteen 3s.
        {1.0 / 3, {0x34, 0x41, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x30}},
    };
    for (const Case& c : cases) EXPECT_EQ(Bcd(c.value), c.expected) << c.value;
    EXPECT_EQ(BcdInt(1), Bcd(1));
    EXPECT_EQ(BcdInt(-25), Bcd(-25));
    EXPECT_EQ(BcdInt(0), Bcd(0));
    // Integers keep every digit.
    const Bytes big = BcdInt(1234567890123456789LL);
    // 1234567890123456789 has nineteen digits, more than the fifteen a double keeps; only the
    // first, second and last bytes are checked.
    EXPECT_EQ(big[0], 0x34 + 19);
    EXPECT_EQ(big[1], 8 * 10 + 1);
    EXPECT_EQ(big[11], 0x90);
}

TEST(BcdKeys, OrderNumerically)
{
    // The values are listed in ascending order, so the expected sign of each comparison follows
    // from their positions alone, and every pair, equal ones too, is tried.
    const std::vector<double> values = {-1e6, -1000, -25.5, -25, -1, -0.5, -0.05, 0, 0.05, 0.5, 1, 1.5, 25, 1000, 1e6};
    for (size_t i = 0; i < values.size(); ++i) {
        for (size_t j = 0; j < values.size(); ++j) {
            const Bytes a = Bcd(values[i]);
            const Bytes b = Bcd(values[j]);
            const int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(CompareBcdKeys(a.data(), b.data()), expected) << values[i] << " vs " << values[j];
        }
    }
    // Only the exponent, the sign bit and sixteen digits count: the digit
    // count in byte 1 (other programs store the field width there) does not.
    Bytes ten = Bcd(10);
    ten[1] = 0x29;
    EXPECT_EQ(CompareBcdKeys(ten.data(), Bcd(10).data()), 0);
}

TEST(DoubleKeys, OrderNumerically)
{
    std::vector<double> values = {-3.5, -1, 0, 0.25, 7, 1e10};
    for (size_t i = 0; i + 1 < values.size(); ++i) {
        uint8_t a[8], b[8];
        EncodeDoubleKey(values[i], a);
        EncodeDoubleKey(values[i + 1], b);
        EXPECT_EQ(CompareDoubleKeys(a, b), -1);
        EXPECT_EQ(CompareDoubleKeys(b, a), 1);
        EXPECT_EQ(CompareDoubleKeys(a, a), 0);
    }
}

TEST(BinaryKeys, EndAtTheFirstNul)
{
    // ab and ab2 differ only after the NUL and compare equal; ab ends before abc and sorts first;
    // 0xE9 sorts above 'C' only when bytes are unsigned.
    const uint8_t ab[] = {'A', 'B', 0, 'X'};
    const uint8_t ab2[] = {'A', 'B', 0, 'Y'};
    const uint8_t abc[] = {'A', 'B', 'C', 0};
    const uint8_t high[] = {'A', 0xE9, ' ', ' '};
    EXPECT_EQ(CompareBinaryKeys(ab, ab2, 4), 0);
    EXPECT_EQ(CompareBinaryKeys(ab, abc, 4), -1);
    EXPECT_EQ(CompareBinaryKeys(abc, ab, 4), 1);
    EXPECT_EQ(CompareBinaryKeys(abc, high, 4), -1);  // unsigned bytes
}
