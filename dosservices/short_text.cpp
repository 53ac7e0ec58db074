#include "short_text.h"

ShortText MakeText(const void* bytes, unsigned count)
{
    ShortText t;
    t.len = 0;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
    for (unsigned i = 0; i < count && t.len < 255; ++i) t.ch[t.len++] = p[i];
    return t;
}

// Measures up to the zero byte, or 255 characters, and leaves the copying to the counted form.
ShortText MakeText(const char* cstr)
{
    unsigned n = 0;
    while (cstr[n] != 0 && n < 255) ++n;
    return MakeText(cstr, n);
}

void AppendChar(ShortText& text, std::uint8_t c)
{
    if (text.len < 255) text.ch[text.len++] = c;
}

void AppendText(ShortText& text, const ShortText& tail)
{
    for (unsigned i = 0; i < tail.len; ++i) AppendChar(text, tail.ch[i]);
}

void AppendText(ShortText& text, const char* tail)
{
    while (*tail != 0) AppendChar(text, static_cast<std::uint8_t>(*tail++));
}

ShortText Concat(const ShortText& a, const ShortText& b)
{
    ShortText t = a;
    AppendText(t, b);
    return t;
}

ShortText Concat(const ShortText& a, const char* b)
{
    ShortText t = a;
    AppendText(t, b);
    return t;
}

ShortText LeftPart(const ShortText& text, unsigned count)
{
    ShortText t = text;
    if (count < t.len) t.len = static_cast<std::uint8_t>(count);
    return t;
}

ShortText RightPart(const ShortText& text, unsigned count)
{
    if (count >= text.len) return text;
    // Of "README" the last 2 characters start at index 6 - 2 = 4, which gives "ME".
    return MakeText(text.ch + (text.len - count), count);
}

bool TextEquals(const ShortText& a, const ShortText& b)
{
    if (a.len != b.len) return false;
    // Only the first len bytes count; those behind them may differ between equal texts.
    for (unsigned i = 0; i < a.len; ++i)
        if (a.ch[i] != b.ch[i]) return false;
    return true;
}

bool TextEquals(const ShortText& a, const char* b) { return TextEquals(a, MakeText(b)); }

namespace {

ShortText FormatDecimal(std::uint32_t magnitude, bool negative, unsigned width)
{
    // Ten digits of a 32-bit value and a sign fit in 12.
    char digits[12];
    unsigned n = 0;
    // Runs at least once, so 0 still gives a digit; the lowest digit comes out first.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    if (negative) digits[n++] = '-';
    ShortText t;
    t.len = 0;
    // -42 in width 5 has n = 3 and gets two blanks; a number wider than the field is not cut.
    for (unsigned pad = n; pad < width; ++pad) AppendChar(t, ' ');
    while (n > 0) AppendChar(t, static_cast<std::uint8_t>(digits[--n]));
    return t;
}

}  // namespace

ShortText DecimalText(std::int32_t value, unsigned width)
{
    // The magnitude as unsigned, so that INT32_MIN needs no special case.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    return FormatDecimal(magnitude, value < 0, width);
}

ShortText UnsignedDecimalText(std::uint32_t value, unsigned width)
{
    return FormatDecimal(value, false, width);
}
