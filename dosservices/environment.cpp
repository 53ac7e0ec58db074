#include "environment.h"

#include "dos_services.h"
#include "runtime.h"
#include "text_helpers.h"

namespace {

constexpr std::uint8_t kTwoNuls[2] = {0, 0};
constexpr std::uint8_t kPathKey[5] = {'P', 'A', 'T', 'H', '='};

std::uint16_t Min16(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::uint16_t>(a < b ? a : b);
}

// Offset of the NUL that ends the variable list: the second of the two NULs,
// or offset 0 for a block that holds no variable at all. False when the end
// is not within the scan limit.
bool FindListEnd(const std::uint8_t* block, std::uint16_t length, std::uint16_t& end)
{
    if (length == 0) return false;
    std::uint16_t first = FindBytes(block, Min16(length, kEnvScanLimit), kTwoNuls, 2);
    // A block that begins with its ending NUL, straight before the count.
    if (block[0] == 0 && first != 0) {
        end = 0;
        return true;
    }
    if (first == kBytesNotFound) return false;
    end = static_cast<std::uint16_t>(first + 1);
    return true;
}

// The block, or the end of the run when the program has no room to read it:
// a variable left out would be a wrong answer given as a right one.
const std::uint8_t* EnvironmentOrFail(std::uint16_t& length)
{
    const std::uint8_t* block = dos::EnvironmentBlock(length);
    if (block == nullptr) RunError(dos::kErrNotEnoughMemory, IoOp::Environment);
    return block;
}

}  // namespace

std::uint16_t QueryDosVersion() { return dos::Version(); }

ShortText GetEnvValueIn(const std::uint8_t* block, std::uint16_t length, const ShortText& name)
{
    ShortText value = MakeText("");
    if (name.len == 0) return value;
    ShortText key = UpperText(name);
    if (key.At(key.len) != '=') AppendChar(key, '=');

    std::uint16_t listEnd = 0;
    if (!FindListEnd(block, length, listEnd)) listEnd = Min16(length, kEnvScanLimit);
    unsigned start = 0;
    while (start < listEnd) {
        unsigned end = start;
        while (end < listEnd && block[end] != 0) ++end;
        unsigned textLength = end - start;
        if (textLength >= key.len) {
            unsigned k = 0;
            while (k < key.len && block[start + k] == key.ch[k]) ++k;
            if (k == key.len) return MakeText(block + start + key.len, textLength - key.len);
        }
        start = end + 1;
    }
    return value;
}

ShortText GetEnvValue(const ShortText& name)
{
    std::uint16_t length = 0;
    const std::uint8_t* block = EnvironmentOrFail(length);
    return GetEnvValueIn(block, length, name);
}

namespace {

// The whole name reaches the platform, so that the name probed is the name a
// creation then makes.
std::uint16_t OpenWith(const ShortText& name, std::uint8_t access)
{
    dos::Handle handle = 0;
    std::uint16_t error = dos::Open(name, access, handle);
    if (error == 0) dos::Close(handle);
    return error;
}

}  // namespace

bool FileExists(const ShortText& name) { return name.len != 0 && OpenWith(name, FileMode) == 0; }

std::uint16_t OpenAnswer(const ShortText& name)
{
    if (name.len == 0) return dos::kErrFileNotFound;
    return OpenWith(name, dos::kAccessRead);
}

bool FileReadable(const ShortText& name) { return OpenAnswer(name) == 0; }

bool FindOnPathIn(const std::uint8_t* block, std::uint16_t length, std::uint16_t dosVersion,
                  ExistsProbe exists, const ShortText& name, ShortText& fullName, PathPlace* place)
{
    PathPlace ignored = PathPlace::None;
    PathPlace& found = place != nullptr ? *place : ignored;
    found = PathPlace::None;
    fullName = name;
    if (exists(name)) {
        found = PathPlace::AsNamed;
        return true;
    }

    std::uint16_t listEnd = 0;
    if (!FindListEnd(block, length, listEnd)) {
        fullName = name;
        return false;
    }

    // The program's own directory: its path follows the list's end and the count.
    std::uint32_t pathStart = static_cast<std::uint32_t>(listEnd) + 3;
    if (dosVersion >= 0x0300 && pathStart < length) {
        std::uint16_t nul =
            FindBytes(block + pathStart, Min16(length - pathStart, kProgramPathScan), kTwoNuls, 1);
        if (nul != kBytesNotFound) {
            ShortText program = MakeText(block + pathStart, nul);
            fullName = Concat(EnsureBackslash(DirectoryPart(program)), name);
            if (exists(fullName)) {
                found = PathPlace::ProgramFolder;
                return true;
            }
        }
    }

    // PATH= at the start of a variable text, within the list.
    std::uint16_t searchEnd = listEnd == 0 ? 0 : static_cast<std::uint16_t>(listEnd - 1);
    std::uint16_t from = 0;
    bool havePath = false;
    while (from < searchEnd) {
        std::uint16_t hit = FindBytes(block + from, static_cast<std::uint16_t>(searchEnd - from),
                                      kPathKey, sizeof kPathKey);
        if (hit == kBytesNotFound) break;
        std::uint16_t at = static_cast<std::uint16_t>(from + hit);
        if (at == 0 || block[at - 1] == 0) {
            from = at;
            havePath = true;
            break;
        }
        from = static_cast<std::uint16_t>(at + 1);
    }

    if (havePath) {
        unsigned i = from + sizeof kPathKey;
        for (;;) {
            unsigned entryStart = i;
            while (block[i] != ';' && block[i] != 0) ++i;
            if (i > entryStart) {
                ShortText entry = MakeText(block + entryStart, i - entryStart);
                fullName = Concat(EnsureBackslash(entry), name);
                if (exists(fullName)) {
                    found = PathPlace::PathEntry;
                    return true;
                }
            }
            if (block[i] == 0) break;
            ++i;
        }
    }

    fullName = name;
    return false;
}

bool FindOnPath(const ShortText& name, ShortText& fullName, PathPlace* place)
{
    std::uint16_t length = 0;
    const std::uint8_t* block = EnvironmentOrFail(length);
    return FindOnPathIn(block, length, QueryDosVersion(), FileReadable, name, fullName, place);
}

bool FoundByInterpreter(const ShortText& name)
{
    std::uint16_t length = 0;
    const std::uint8_t* block = EnvironmentOrFail(length);
    ShortText ignored;
    // A version before 3.0 leaves the program's own folder out of the search.
    return FindOnPathIn(block, length, 0, FileReadable, name, ignored);
}
