// ShortText: a length-prefixed text of at most 255 one-byte characters.
// Positions count from 1, as in the DOS tools these programs come from: At(),
// and every helper that takes or gives a position (FirstDot, LeftPart's
// count, FindExtensionDot). `ch` is the bytes themselves, indexed from 0, for
// a loop over the whole text; no line mixes the two.
// Plain data (no constructors) so that globals need no start-up code.
#pragma once
#include <cstdint>

struct ShortText {
    std::uint8_t len;
    std::uint8_t ch[255];

    std::uint8_t At(unsigned pos) const { return ch[pos - 1]; }  // 1-based
    unsigned Length() const { return len; }
    bool Empty() const { return len == 0; }
};

// Builders. Every result longer than 255 characters is cut to 255.
ShortText MakeText(const char* cstr);
ShortText MakeText(const void* bytes, unsigned count);
void AppendChar(ShortText& text, std::uint8_t c);
void AppendText(ShortText& text, const ShortText& tail);
void AppendText(ShortText& text, const char* tail);
ShortText Concat(const ShortText& a, const ShortText& b);
ShortText Concat(const ShortText& a, const char* b);
ShortText LeftPart(const ShortText& text, unsigned count);   // first count chars
ShortText RightPart(const ShortText& text, unsigned count);  // last count chars
bool TextEquals(const ShortText& a, const ShortText& b);
bool TextEquals(const ShortText& a, const char* b);
// Decimal, optionally right-aligned in a field of `width` blanks.
ShortText DecimalText(std::int32_t value, unsigned width);
// The same for an unsigned value: a header's 32-bit sizes.
ShortText UnsignedDecimalText(std::uint32_t value, unsigned width);
