/*
 * Turns DOS names into host paths and host errors into DOS error numbers. LiteralPath does the
 * purely textual step; HostPath starts from its result and settles the path from left to right, so
 * each component is looked up in the folder already resolved before it. ExactPath joins the folder
 * HostPath found to the last component as LiteralPath spelled it, and Spellings takes such a path
 * to list its case variants. No state is kept between calls: each lookup asks the file system
 * again.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "host_internal.h"

namespace host {

bool SameLetters(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only a to z are folded, 'a' (97) becoming 'A' (65); bytes above 127 must match exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

namespace {

// The entry of `folder` that is `component` exactly or, failing that,
// case-insensitively (the first in name order); the component itself when none.
std::string FindEntry(const std::string& folder, const std::string& component)
{
    if (component == "." || component == "..") return component;
    std::string exact = folder + component;
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // entry.
    if (lstat(exact.c_str(), &st) == 0) return component;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return component;
    std::string best;
    while (struct dirent* entry = readdir(dir)) {
        // readdir promises no order, so the smallest name is kept to make the choice repeatable:
        // of "Readme" and "readme", "Readme" wins for "README".
        if (SameLetters(component, entry->d_name) && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    closedir(dir);
    return best.empty() ? component : best;
}

}  // namespace

std::string LiteralPath(const ShortText& dosName)
{
    std::string name(reinterpret_cast<const char*>(dosName.ch), dosName.len);
    if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::string HostPath(const ShortText& dosName)
{
    std::string name = LiteralPath(dosName);
    std::string result;
    std::size_t i = 0;
    if (!name.empty() && name[0] == '/') {
        result = "/";
        i = 1;
    }
    // With "/DOS/X" and a folder "dos", the first pass makes "/dos/" and the second looks for "X"
    // in it. The last pass sets i past the size, which ends the loop.
    while (i <= name.size()) {
        std::size_t slash = name.find('/', i);
        if (slash == std::string::npos) slash = name.size();
        std::string component = name.substr(i, slash - i);
        // An empty component, from a doubled or trailing slash, adds no name but keeps its slash.
        if (!component.empty()) result += FindEntry(result, component);
        if (slash < name.size()) result += '/';
        i = slash + 1;
    }
    return result;
}

std::string ExactPath(const ShortText& dosName)
{
    std::string path = HostPath(dosName);
    std::string literal = LiteralPath(dosName);
    std::size_t slash = path.rfind('/');
    std::size_t literalSlash = literal.rfind('/');
    std::string last = literal.substr(literalSlash == std::string::npos ? 0 : literalSlash + 1);
    // For "SUB/New.txt" beside an existing "sub/NEW.TXT", HostPath gives "sub/NEW.TXT" and this
    // gives "sub/New.txt".
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + last;
}

std::vector<std::string> Spellings(const std::string& exactPath)
{
    std::vector<std::string> found;
    std::size_t slash = exactPath.rfind('/');
    std::string folder =
        slash == std::string::npos ? std::string() : exactPath.substr(0, slash + 1);
    std::string last = exactPath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (last.empty() || last == "." || last == "..") return found;
    struct stat st;
    // Added before the folder is opened, so a folder that cannot be listed still yields the exact
    // name.
    if (lstat(exactPath.c_str(), &st) == 0) found.push_back(exactPath);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return found;
    std::vector<std::string> others;
    while (struct dirent* entry = readdir(dir)) {
        if (entry->d_name != last && SameLetters(last, entry->d_name))
            others.push_back(folder + entry->d_name);
    }
    closedir(dir);
    std::sort(others.begin(), others.end());
    found.insert(found.end(), others.begin(), others.end());
    return found;
}

bool FolderExists(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return true;
    // For "/X" the part before the slash is empty, so the root is named outright.
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint16_t DosError(int error)
{
    // Any value not listed, 0 included, becomes the general failure, so call this only after an
    // error.
    switch (error) {
    case ENOENT: return dos::kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return dos::kErrPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY: return dos::kErrAccessDenied;
    case EBADF: return dos::kErrInvalidHandle;
    case ENOMEM: return dos::kErrNotEnoughMemory;
    case EXDEV: return dos::kErrNotSameDevice;
    case EROFS: return dos::kErrCriticalBase + dos::kCriticalWriteProtect;
    case EIO: return dos::kErrCriticalBase + dos::kCriticalGeneralFailure;
    default: return dos::kErrGeneralFailure;
    }
}

// One write bit for owner, group or others is enough: 0644 passes, 0444 does not.
bool IsWritableMode(unsigned mode) { return (mode & 0222) != 0; }

}  // namespace host
