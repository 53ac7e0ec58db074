// The JSON writer of J's records.
#include "scan_records.h"

#include "dos_services.h"
#include "runtime.h"

namespace {

// Code page 437's upper half in Unicode.
constexpr std::uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char kHexDigits[] = "0123456789abcdef";

// The escaped text gathers here and goes to the console when nearly full.
struct Piece {
    // Bytes of ch in use. The one piece is shared, so each record function sets this to 0 before
    // it puts anything.
    std::uint8_t len;
    std::uint8_t ch[48];
};
Piece piece;

// Checks no bounds: the callers must flush before the 48 bytes are full.
void Put(std::uint8_t c) { piece.ch[piece.len++] = c; }

// Turns one code page 437 byte into one to six bytes of JSON text in UTF-8.
void PutEscaped(std::uint8_t c)
{
    if (c == '"' || c == '\\') {
        Put('\\');
        Put(c);
    } else if (c < 32 || c == 127) {
        Put('\\');
        Put('u');
        Put('0');
        Put('0');
        Put(static_cast<std::uint8_t>(kHexDigits[c >> 4]));
        Put(static_cast<std::uint8_t>(kHexDigits[c & 15]));
    } else if (c < 128) {
        Put(c);
    } else {
        std::uint16_t u = kUpperHalf[c - 128];
        // Below 0x800 UTF-8 takes two bytes, above it three: 0x80 maps to U+00C7 and gives C3 87,
        // 0xB0 maps to U+2591 and gives E2 96 91.
        if (u < 0x800) {
            Put(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
        } else {
            Put(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
            Put(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
        }
        Put(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
    }
}

void Digits(std::uint32_t value, unsigned width)
{
    // Ten digits hold the largest 32-bit value, 4294967295.
    char digits[10];
    unsigned n = 0;
    // The digits come out last first; the test at the end gives 0 its one digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10u);
        value /= 10u;
    } while (value != 0);
    // The width is a minimum: 5 at width 2 gives 05, while a longer number is never cut.
    while (width > n) {
        Put('0');
        --width;
    }
    while (n > 0) Put(static_cast<std::uint8_t>(digits[--n]));
}

void Flush()
{
    Write(MakeText(piece.ch, piece.len));
    piece.len = 0;
}

bool IsLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysIn(unsigned month, unsigned year)
{
    constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// A key with `first` set also opens the object. The key is written unescaped, so it must need no
// escaping.
void RecordKey(const char* key, bool first)
{
    Write(first ? "{\"" : ",\"");
    Write(key);
    Write("\":");
}

void RecordString(const std::uint8_t* bytes, unsigned count)
{
    piece.len = 0;
    Put('"');
    // At 41 bytes the piece still takes six more and the quote, 48 in all. Flushing comes between
    // characters, so no escape or UTF-8 sequence is split.
    for (unsigned i = 0; i < count; ++i) {
        // Room for the longest escape, six bytes, and the closing quote.
        if (piece.len > sizeof piece.ch - 7) Flush();
        PutEscaped(bytes[i]);
    }
    Put('"');
    Flush();
}

void RecordString(const ShortText& text) { RecordString(text.ch, text.len); }

void RecordNumber(std::uint32_t value)
{
    piece.len = 0;
    Digits(value, 0);
    Flush();
}

void RecordNull() { Write("null"); }

void RecordBool(bool value) { Write(value ? "true" : "false"); }

// Unpacks the DOS bit fields: date 0x1E67 and time 0x73C5 give "1995-03-07T14:30:10".
void RecordDosTime(std::uint16_t date, std::uint16_t time)
{
    const unsigned fields[6] = {1980u + (date >> 9), (date >> 5) & 15u,
                                date & 31u,          static_cast<unsigned>(time) >> 11,
                                (time >> 5) & 63u,   (time & 31u) * 2};
    unsigned month = fields[1];
    // The month is tested first, as DaysIn indexes its table by it. A zero date has month 0 and
    // becomes null, as do seconds of 60 or 62, which the five bits can hold.
    if (month < 1 || month > 12 || fields[2] < 1 || fields[2] > DaysIn(month, fields[0]) ||
        fields[3] > 23 || fields[4] > 59 || fields[5] > 59) {
        RecordNull();
        return;
    }
    // The character behind each field, the last being the closing quote; the whole text is 21
    // bytes and needs no flush midway.
    static const char kAfter[] = "--T::\"";
    piece.len = 0;
    Put('"');
    for (unsigned i = 0; i < 6; ++i) {
        Digits(fields[i], i == 0 ? 4 : 2);
        Put(static_cast<std::uint8_t>(kAfter[i]));
    }
    Flush();
}

// Closes the object and ends its line. Line breaks inside strings are escaped, so they cannot
// split a record.
void RecordEnd()
{
    Write("}");
    Write(dos::NativeLineEnd());
    ReleaseConsole();
}
