#include "hidden_name.h"

#include <cstdint>

#include "text_helpers.h"

namespace {

// Bytes the stub refuses in a name, besides those of 32 or less and 127.
constexpr char kStubRefused[] = "\"*+,/:;<=>?[\\]|";

bool StubRefuses(std::uint8_t c)
{
    if (c <= ' ' || c == 127) return true;
    for (const char* p = kStubRefused; *p != 0; ++p)
        if (c == static_cast<std::uint8_t>(*p)) return true;
    return false;
}

std::uint8_t MovedUp(std::uint8_t c)
{
    std::uint8_t moved = static_cast<std::uint8_t>(c + 1);
    return moved == '[' ? static_cast<std::uint8_t>('A') : moved;
}

std::uint8_t HiddenChar(std::uint8_t c)
{
    if (c == '9') return '0';
    std::uint8_t moved = MovedUp(c);
    // The dot too: a second one would end the name's base.
    return StubRefuses(moved) || moved == '.' ? static_cast<std::uint8_t>('_') : moved;
}

ShortText ShiftBase(const ShortText& name, std::uint8_t (*shift)(std::uint8_t))
{
    ShortText hidden = name;
    unsigned dot = FirstDot(name);
    unsigned end = dot == 0 ? name.len + 1 : dot;
    for (unsigned i = 0; i + 1 < end; ++i) hidden.ch[i] = shift(name.ch[i]);
    return hidden;
}

// The stub's hash of a name's base: rotated left by one, the byte xored in.
std::uint16_t DeviceHash(const char* base)
{
    std::uint16_t hash = 0;
    for (const char* p = base; *p != 0; ++p)
        hash = static_cast<std::uint16_t>(((hash << 1) | (hash >> 15)) ^
                                          static_cast<std::uint8_t>(*p));
    return hash;
}

constexpr const char* kDevices[] = {"CON",  "NUL",  "AUX",  "PRN",  "CLOCK$", "COM1",
                                    "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};

}  // namespace

unsigned FirstDot(const ShortText& name)
{
    for (unsigned pos = 1; pos <= name.len; ++pos)
        if (name.At(pos) == '.') return pos;
    return 0;
}

ShortText HiddenNameOf(const ShortText& name) { return ShiftBase(name, HiddenChar); }

ShortText FirstHiddenNameOf(const ShortText& name) { return ShiftBase(name, MovedUp); }

bool StubWritesName(const ShortText& name)
{
    if (name.Empty()) return false;
    // The stub sees the name as the archiver stores it, upper-cased.
    ShortText stored = UpperText(name);
    unsigned dots = 0;
    std::uint16_t hash = 0;
    for (unsigned i = 0; i < stored.len; ++i) {
        std::uint8_t c = stored.ch[i];
        if (StubRefuses(c)) return false;
        if (c == '.') {
            if (++dots > 1) return false;
            continue;
        }
        if (dots == 0) hash = static_cast<std::uint16_t>(((hash << 1) | (hash >> 15)) ^ c);
    }
    for (const char* device : kDevices)
        if (hash == DeviceHash(device)) return false;
    return true;
}
