// The four table formats; index files reuse them for their kind
// (tfDbase3: NDX, tfDbase4: dBase IV MDX, tfDbase7: dBase 7 MDX).
#pragma once

namespace dbf {

enum class TableFormat {
    tfDbase3,
    tfDbase4,
    tfFoxPro,
    tfDbase7,
};

// The dataset's TableLevel for a format: 3, 4, 25 or 7.
inline int TableLevelOf(TableFormat format)
{
    switch (format) {
    case TableFormat::tfDbase3: return 3;
    case TableFormat::tfDbase4: return 4;
    case TableFormat::tfFoxPro: return 25;
    case TableFormat::tfDbase7: return 7;
    }
    return 3;
}

}  // namespace dbf
