/*
 * Changes letter case, trims, takes file names apart and searches byte blocks. Replacing an
 * extension relies on the dot search, which turns down a dot with a folder separator soon after
 * it. Text positions count from 1, while the byte search returns an offset from 0.
 */
#include "text_helpers.h"

#include "dos_services.h"

namespace {

// Only so many characters after a dot are looked at for a folder separator.
constexpr unsigned kExtensionScan = 64;

}  // namespace

ShortText UpperText(const ShortText& text)
{
    ShortText result = text;
    for (unsigned i = 0; i < result.len; ++i) result.ch[i] = UpperChar(result.ch[i]);
    return result;
}

ShortText TrimText(const ShortText& text)
{
    unsigned end = text.len;
    while (end > 0 && text.ch[end - 1] <= 32) --end;
    // The end is settled first, so a text of blanks only has end = 0 and the scan from the start
    // stops at once.
    unsigned start = 0;
    while (start < end && text.ch[start] <= 32) ++start;
    return MakeText(text.ch + start, end - start);
}

bool FindExtensionDot(const ShortText& name, std::uint16_t& dotPosition)
{
    dotPosition = 0;
    for (unsigned pos = name.len; pos >= 1; --pos) {
        if (name.At(pos) == '.') {
            dotPosition = static_cast<std::uint16_t>(pos);
            break;
        }
    }
    // The position stays set even when the answer is false: DIR.X\FILE gives 4 and false.
    if (dotPosition == 0) return false;
    for (unsigned pos = dotPosition + 1; pos <= name.len && pos <= dotPosition + kExtensionScan;
         ++pos)
        if (IsFolderSeparator(name.At(pos))) return false;
    return true;
}

ShortText ReplaceExtension(const ShortText& name, const ShortText& extension)
{
    std::uint16_t dot = 0;
    ShortText result;
    if (FindExtensionDot(name, dot)) {
        // The dot is kept, so the extension is passed without one: PROG.EXE with COM becomes PROG.
        // and then PROG.COM.
        result = LeftPart(name, dot);
    } else {
        result = name;
        AppendChar(result, '.');
    }
    AppendText(result, extension);
    return result;
}

ShortText DirectoryPart(const ShortText& path)
{
    unsigned i = path.len;
    while (i >= 1 && !IsPathDelimiter(path.At(i))) --i;
    if (i == 0) return MakeText("");
    if (i == 1) return LeftPart(path, 1);
    if (IsFolderSeparator(path.At(i))) {
        // A drive's root keeps its separator, since C: alone means the current directory there:
        // C:\FILE gives C:\, while C:\DIR\FILE gives C:\DIR.
        if (path.At(i - 1) == ':') return LeftPart(path, i);
        return LeftPart(path, i - 1);
    }
    return LeftPart(path, i);
}

ShortText EnsureBackslash(const ShortText& directory)
{
    // An empty directory stays empty, because a lone backslash would mean the root.
    if (directory.len == 0 || IsPathDelimiter(directory.At(directory.len))) return directory;
    ShortText result = directory;
    AppendChar(result, '\\');
    return result;
}

std::uint16_t FindBytes(const void* block, std::uint16_t blockLength, const void* pattern,
                        std::uint16_t patternLength)
{
    if (patternLength == 0 || blockLength < patternLength) return kBytesNotFound;
    const std::uint8_t* b = static_cast<const std::uint8_t*>(block);
    const std::uint8_t* p = static_cast<const std::uint8_t*>(pattern);
    // A block has at most 65535 bytes, so a match lies at 65534 or below and cannot equal
    // kBytesNotFound.
    for (unsigned offset = 0; offset + patternLength <= blockLength; ++offset) {
        unsigned k = 0;
        while (k < patternLength && b[offset + k] == p[k]) ++k;
        if (k == patternLength) return static_cast<std::uint16_t>(offset);
    }
    return kBytesNotFound;
}
