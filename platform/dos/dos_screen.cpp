// The screen stand-in through the BIOS (INT 10h): text at the cursor, so
// it reaches the screen even when standard output is redirected.
#include "dos_internal.h"

namespace {

// Until ScreenInit: the 80 x 25 text screen, page 0.
std::uint8_t screenPage;
std::uint8_t lastColumn;
std::uint8_t lastRow;

using dosplat::Int10;
using dosplat::Registers;

std::uint8_t LastColumn() { return lastColumn != 0 ? lastColumn : 79; }
std::uint8_t LastRow() { return lastRow != 0 ? lastRow : 24; }

}  // namespace

namespace dos {

void ScreenInit()
{
    Registers r{.ax = 0x0F00};
    Int10(r);
    std::uint8_t columns = static_cast<std::uint8_t>(r.ax >> 8);
    lastColumn = static_cast<std::uint8_t>(columns != 0 ? columns - 1 : 79);
    screenPage = static_cast<std::uint8_t>(r.bx >> 8);
    // Rows - 1; BIOSes before the EGA leave the byte 0 and have 25 rows.
    std::uint8_t rows = 0;
    dos::FarGet(dosplat::LinearOf(0x0040, 0x0084), &rows, 1);
    lastRow = rows != 0 ? rows : 24;
}

void ScreenClear()
{
    Registers cell{.ax = 0x0800, .bx = static_cast<std::uint16_t>(screenPage << 8)};
    Int10(cell);
    std::uint8_t attribute = static_cast<std::uint8_t>(cell.ax >> 8);
    // A cell whose text would be invisible gives no current attribute.
    if ((attribute >> 4 & 7) == (attribute & 15)) attribute = 0x07;
    Registers blank{.ax = 0x0600,
                    .bx = static_cast<std::uint16_t>(attribute << 8),
                    .dx = static_cast<std::uint16_t>(LastRow() << 8 | LastColumn())};
    Int10(blank);
    Registers home{.ax = 0x0200, .bx = static_cast<std::uint16_t>(screenPage << 8)};
    Int10(home);
}

std::uint16_t ScreenWrite(const void* bytes, std::uint16_t count)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Teletype output: CR, LF, backspace and bell act, the rest is shown;
        // the BIOS wraps at the last column and scrolls at the last row.
        Registers r{.ax = static_cast<std::uint16_t>(0x0E00 | p[i]),
                    .bx = static_cast<std::uint16_t>(screenPage << 8 | 0x07)};
        Int10(r);
    }
    return 0;
}

}  // namespace dos
