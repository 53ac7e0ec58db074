// The memory functions g++ calls even in freestanding code (structure
// copies, clears). String instructions, so that the compiler cannot turn
// them back into calls to themselves. DS = ES and DF = 0 throughout.
#include <cstddef>

extern "C" {

void* memcpy(void* to, const void* from, std::size_t count)
{
    void* result = to;
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* to, const void* from, std::size_t count)
{
    char* d = static_cast<char*>(to);
    const char* s = static_cast<const char*>(from);
    if (d <= s || d >= s + count) return memcpy(to, from, count);
    // Overlap with the target above the source: copy from the top down.
    d += count - 1;
    s += count - 1;
    asm volatile(
        "std\n\t"
        "rep movsb\n\t"
        "cld"
        : "+D"(d), "+S"(s), "+c"(count)
        :
        : "memory");
    return to;
}

void* memset(void* to, int value, std::size_t count)
{
    void* result = to;
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return result;
}

int memcmp(const void* a, const void* b, std::size_t count)
{
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
}

}  // extern "C"
