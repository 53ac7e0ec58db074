// Directory search with DOS wildcard rules over a host folder. Entries come
// back sorted by name, so that a run is repeatable. As on DOS, each record
// carries its own search: any number may run side by side.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "byte_order.h"
#include "host_internal.h"

namespace dos {
namespace {

struct Entry {
    std::string name;
    std::uint8_t attribute;
    std::uint32_t size;
};

struct Search {
    std::vector<Entry> found;
    // What the search answers once the entries are given out: no more files,
    // or the failure of a folder read that stopped part-way.
    std::uint16_t endStatus;
};
// The searches under way, by serial. A record's state holds the serial
// (bytes 0-3, 0 for none), the index of the next entry it gives (bytes 4-7),
// so that a copy of a record goes on by itself, and once its search has
// ended the status it ended with (bytes 8-9). A search is given back when a
// record reaches its end, so that a walk over a tree holds the searches of
// the levels it stands in, not of every folder it passed.
std::unordered_map<std::uint32_t, Search> searches;
std::uint32_t lastSerial;
constexpr unsigned kStateSerial = 0;
constexpr unsigned kStateNext = 4;
constexpr unsigned kStateEnd = 8;

std::uint8_t Upper(char c) { return UpperChar(static_cast<std::uint8_t>(c)); }

// DOS matches a name part against a pattern part: '?' takes any one
// character or none at the end, '*' takes the rest; what follows '*' is ignored.
bool PartMatches(const std::string& pattern, const std::string& part)
{
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '*') return true;
        if (pattern[i] == '?') continue;
        if (i >= part.size() || Upper(pattern[i]) != Upper(part[i])) return false;
    }
    return part.size() <= i;
}

void Split(const std::string& name, std::string& base, std::string& extension)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        base = name;
        extension.clear();
    } else {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
}

// A pattern's extension follows its last dot, as a name's does: A.B.COM
// finds the file that *.COM finds.
bool NameMatches(const std::string& pattern, const std::string& name)
{
    std::string patternBase, patternExtension, base, extension;
    std::size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) {
        patternBase = pattern;
    } else {
        patternBase = pattern.substr(0, dot);
        patternExtension = pattern.substr(dot + 1);
    }
    Split(name, base, extension);
    return PartMatches(patternBase, base) && PartMatches(patternExtension, extension);
}

// A host name that no DOS name can be: a folder separator in it would take
// the name joined to a folder somewhere else ("..\EVIL.COM"), a drive colon
// would be dropped from it, and a control byte has no place in a name.
bool IsDosName(const std::string& name)
{
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || b == '\\' || b == '/' || b == ':') return false;
    }
    return true;
}

// The record's next entry, or the end its search reached (no more files for
// a record that no FindFirst began, or a copy left behind by one that ended).
std::uint16_t Deliver(FindRecord& record)
{
    std::uint32_t serial = Get32(record.state + kStateSerial);
    auto held = serial == 0 ? searches.end() : searches.find(serial);
    if (held == searches.end()) {
        std::uint16_t ended = Get16(record.state + kStateEnd);
        return ended != 0 ? ended : kErrNoMoreFiles;
    }
    Search& search = held->second;
    std::uint32_t next = Get32(record.state + kStateNext);
    if (next >= search.found.size()) {
        Put16(record.state + kStateEnd, search.endStatus);
        Put32(record.state + kStateSerial, 0);
        searches.erase(held);
        return Get16(record.state + kStateEnd);
    }
    const Entry& entry = search.found[next];
    record.name = MakeText(entry.name.data(), static_cast<unsigned>(entry.name.size()));
    record.attribute = entry.attribute;
    record.size = entry.size;
    Put32(record.state + kStateNext, next + 1);
    return 0;
}

}  // namespace

std::uint16_t FindFirst(const ShortText& pattern, std::uint8_t attributeMask, FindRecord& record)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::FindFirst, &pattern)) return fault;
    std::memset(record.state, 0, sizeof record.state);
    // The name part follows the last delimiter; the folder is what lies
    // before it, without a trailing separator unless that is a root ("\",
    // "C:\").
    unsigned nameStart = pattern.len;
    while (nameStart > 0 && !IsPathDelimiter(pattern.ch[nameStart - 1])) --nameStart;
    unsigned folderLength = nameStart;
    if (folderLength > 1 && IsFolderSeparator(pattern.ch[folderLength - 1]) &&
        pattern.ch[folderLength - 2] != ':')
        --folderLength;
    ShortText folderText = LeftPart(pattern, folderLength);
    std::string namePattern(reinterpret_cast<const char*>(pattern.ch) + nameStart,
                            pattern.len - nameStart);
    std::string folder = folderText.len == 0 ? std::string(".") : host::HostPath(folderText);
    if (folder.empty()) folder = ".";
    Search search{{}, dos::kErrNoMoreFiles};
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // A folder that is not there is DOS's "path not found"; one that may
        // not be read is not "nothing there".
        return errno == ENOENT || errno == ENOTDIR ? dos::kErrPathNotFound : host::DosError(errno);
    }
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) search.endStatus = dos::kErrCriticalBase + dos::kCriticalReadFault;
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool foreign = !IsDosName(name);
        if (foreign && (attributeMask & kAttrHostForeignName) == 0) continue;
        if (!NameMatches(namePattern, name)) continue;
        // An entry that cannot be looked at is still an entry: dropping it
        // would let a file pass unexamined. Its opening then reports why.
        // Each is looked at through the open folder, its path not walked again.
        std::uint8_t attribute = kAttrArchive;
        std::uint32_t size = 0;
        struct stat st;
        // A walk's look for folders learns of a plain file by its entry alone.
        bool plainFile = (attributeMask & kAttrHostLink) != 0 && entry->d_type == DT_REG;
        if (plainFile) {
            attribute = kAttrArchive;
        } else if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) {
            attribute = S_ISDIR(st.st_mode) ? kAttrFolder : kAttrArchive;
            if (!host::IsWritableMode(st.st_mode)) attribute |= kAttrReadOnly;
            if (!S_ISDIR(st.st_mode)) size = static_cast<std::uint32_t>(st.st_size);
        } else if (entry->d_type == DT_DIR) {
            attribute = kAttrFolder;
        }
        // Only a search that asks learns that a folder is a link to one.
        if ((attributeMask & kAttrHostLink) != 0 && (attribute & kAttrFolder) != 0 &&
            (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) {
            struct stat own;
            if (fstatat(dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(own.st_mode))
                attribute |= kAttrHostLink;
        }
        if (foreign) {
            attribute |= kAttrHostForeignName;
            for (char& c : name)
                if (!IsDosName(std::string(1, c))) c = '?';
        }
        if (name[0] == '.') attribute |= kAttrHidden;
        // Hidden, system and folder entries only when the mask asks for them.
        if ((attribute & (kAttrHidden | kAttrSystem | kAttrFolder) & ~attributeMask) != 0) continue;
        search.found.push_back(Entry{name, attribute, size});
    }
    closedir(dir);
    std::sort(search.found.begin(), search.found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    if (++lastSerial == 0) lastSerial = 1;
    searches[lastSerial] = std::move(search);
    Put32(record.state + kStateSerial, lastSerial);
    return Deliver(record);
}

std::uint16_t FindNext(FindRecord& record)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::FindNext, nullptr)) return fault;
    return Deliver(record);
}

}  // namespace dos

namespace host {

std::size_t SearchesUnderWay() { return dos::searches.size(); }

}  // namespace host
