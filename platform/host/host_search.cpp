// Directory search with DOS wildcard rules over a host folder. Entries come
// back sorted by name, so that a run is repeatable. As on DOS, each record
// carries its own search: any number may run side by side.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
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

// The folder listed last, kept open with its entries: a walk searches a
// folder for its files, opens them and then looks there for subfolders, and
// all of it is served by one listing and through the folder's handle rather
// than by its path. It is taken again once the folder has changed (its
// times), and forgotten when this process changes names or starts a program.
// A folder's times move by the file system's clock tick (two seconds for a
// FAT file's): one changed shortly before its listing is listed afresh each
// time, as a change in the same tick would leave its times as they were.
struct RawEntry {
    std::string name;
    unsigned char type;  // d_type
};
struct Listing {
    std::string folderText;  // the folder as the search named it
    DIR* dir = nullptr;
    struct timespec modified {
    }, changed{};
    bool reusable = false;  // by another search
    std::vector<RawEntry> entries;
};
Listing listing;
constexpr long kSettledSeconds = 2;

void DropListing()
{
    if (listing.dir != nullptr) closedir(listing.dir);
    listing.dir = nullptr;
    listing.entries.clear();
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when the listing held is of `folderText` and the folder has not
// changed since.
bool ListingHolds(const std::string& folderText)
{
    if (listing.dir == nullptr || !listing.reusable || listing.folderText != folderText)
        return false;
    struct stat now;
    return fstat(dirfd(listing.dir), &now) == 0 && SameTime(now.st_mtim, listing.modified) &&
           SameTime(now.st_ctim, listing.changed);
}

// Lists `folder` afresh into the listing: 0, or DOS's error for a folder
// that cannot be opened; `readFault` when its reading stopped part-way (such
// a listing is not kept for another search).
std::uint16_t ListFolder(const std::string& folderText, const std::string& folder, bool& readFault)
{
    DropListing();
    readFault = false;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // A folder that is not there is DOS's "path not found"; one that may
        // not be read is not "nothing there".
        return errno == ENOENT || errno == ENOTDIR ? dos::kErrPathNotFound : host::DosError(errno);
    }
    struct stat seen {};
    bool timed = fstat(dirfd(dir), &seen) == 0;
    for (;;) {
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            readFault = errno != 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        listing.entries.push_back(RawEntry{entry->d_name, entry->d_type});
    }
    listing.dir = dir;
    listing.folderText = folderText;
    struct timespec now {};
    bool settled = timed && clock_gettime(CLOCK_REALTIME, &now) == 0 &&
                   seen.st_mtim.tv_sec + kSettledSeconds < now.tv_sec &&
                   seen.st_ctim.tv_sec + kSettledSeconds < now.tv_sec;
    // Otherwise the entries serve this search alone; the handle serves opens.
    listing.reusable = settled && !readFault;
    listing.modified = seen.st_mtim;
    listing.changed = seen.st_ctim;
    return 0;
}

// Where a pattern's or a name's last part begins, and its folder: what lies
// before that part, without a trailing separator unless that is a root ("\",
// "C:\").
unsigned SplitFolder(const ShortText& text, ShortText& folderText)
{
    unsigned nameStart = text.len;
    while (nameStart > 0 && !IsPathDelimiter(text.ch[nameStart - 1])) --nameStart;
    unsigned folderLength = nameStart;
    if (folderLength > 1 && IsFolderSeparator(text.ch[folderLength - 1]) &&
        text.ch[folderLength - 2] != ':')
        --folderLength;
    folderText = LeftPart(text, folderLength);
    return nameStart;
}

std::string AsString(const ShortText& text)
{
    return std::string(reinterpret_cast<const char*>(text.ch), text.len);
}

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
    ShortText folderText;
    unsigned nameStart = SplitFolder(pattern, folderText);
    std::string namePattern(reinterpret_cast<const char*>(pattern.ch) + nameStart,
                            pattern.len - nameStart);
    std::string folderKey = AsString(folderText);
    Search search{{}, dos::kErrNoMoreFiles};
    if (!ListingHolds(folderKey)) {
        std::string folder = folderText.len == 0 ? std::string(".") : host::HostPath(folderText);
        if (folder.empty()) folder = ".";
        bool readFault = false;
        if (std::uint16_t error = ListFolder(folderKey, folder, readFault)) return error;
        if (readFault) search.endStatus = dos::kErrCriticalBase + dos::kCriticalReadFault;
    }
    int folderHandle = dirfd(listing.dir);
    for (const RawEntry& entry : listing.entries) {
        std::string name = entry.name;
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
        bool plainFile = (attributeMask & kAttrHostLink) != 0 && entry.type == DT_REG;
        if (plainFile) {
            attribute = kAttrArchive;
        } else if (fstatat(folderHandle, entry.name.c_str(), &st, 0) == 0) {
            attribute = S_ISDIR(st.st_mode) ? kAttrFolder : kAttrArchive;
            if (!host::IsWritableMode(st.st_mode)) attribute |= kAttrReadOnly;
            if (!S_ISDIR(st.st_mode)) size = static_cast<std::uint32_t>(st.st_size);
        } else if (entry.type == DT_DIR) {
            attribute = kAttrFolder;
        }
        // Only a search that asks learns that a folder is a link to one.
        if ((attributeMask & kAttrHostLink) != 0 && (attribute & kAttrFolder) != 0 &&
            (entry.type == DT_LNK || entry.type == DT_UNKNOWN)) {
            struct stat own;
            if (fstatat(folderHandle, entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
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

void ForgetListing() { dos::DropListing(); }

int OpenInListedFolder(const ShortText& name, int flags)
{
    ShortText folderText;
    unsigned nameStart = dos::SplitFolder(name, folderText);
    if (dos::listing.dir == nullptr || nameStart == name.len ||
        dos::listing.folderText != dos::AsString(folderText)) {
        errno = ENOENT;
        return -1;
    }
    std::string last(reinterpret_cast<const char*>(name.ch) + nameStart, name.len - nameStart);
    return ::openat(dirfd(dos::listing.dir), last.c_str(), flags);
}

}  // namespace host
