// Files over POSIX, with DOS's answers: a handle is the host descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host_internal.h"

namespace host {

std::uint16_t WriteHandle(int handle, const void* buffer, std::uint16_t count,
                          std::uint16_t& written)
{
    written = 0;
    const char* p = static_cast<const char*>(buffer);
    while (written < count) {
        ssize_t n = ::write(handle, p + written, count - written);
        if (n < 0) {
            if (errno == EINTR) {
                PollBreak();
                continue;
            }
            // A full disk is a short write, as DOS reports it (AX < CX, no carry).
            if (errno == ENOSPC || errno == EFBIG) return 0;
            return DosError(errno);
        }
        if (n == 0) break;
        written = static_cast<std::uint16_t>(written + n);
    }
    return 0;
}

dos::DateTime DosDateTimeOf(std::int64_t seconds)
{
    constexpr dos::DateTime kFirst{0, (1 << 5) | 1};
    constexpr dos::DateTime kLast{(23 << 11) | (59 << 5) | 29,
                                  ((dos::kLastYear - dos::kFirstYear) << 9) | (12 << 5) | 31};
    std::time_t t = static_cast<std::time_t>(seconds);
    struct tm local;
    // A time too far off for the host's calendar lies outside DOS's as well.
    if (localtime_r(&t, &local) == nullptr) return seconds < 0 ? kFirst : kLast;
    long year = local.tm_year + 1900L;
    if (year < dos::kFirstYear) return kFirst;
    if (year > dos::kLastYear) return kLast;
    // Cut to the even second below, as a FAT directory entry keeps it (a
    // leap second is the last one of its minute).
    unsigned second = local.tm_sec > 59 ? 59u : static_cast<unsigned>(local.tm_sec);
    return {static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2)),
            static_cast<std::uint16_t>(((year - dos::kFirstYear) << 9) | ((local.tm_mon + 1) << 5) |
                                       local.tm_mday)};
}

std::int64_t HostTimeOf(const dos::DateTime& stamp)
{
    struct tm local {};
    local.tm_year = dos::kFirstYear + (stamp.date >> 9) - 1900;
    local.tm_mon = ((stamp.date >> 5) & 15) - 1;
    local.tm_mday = stamp.date & 31;
    local.tm_hour = stamp.time >> 11;
    local.tm_min = (stamp.time >> 5) & 63;
    local.tm_sec = (stamp.time & 31) * 2;
    // Whether summer time holds is the time zone's to say. A local time that
    // comes twice (the hour the clocks go back) is one of the two: either
    // reads back as the same DOS date and time.
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&local));
}

}  // namespace host

namespace dos {
namespace {

// What DOS answers for a name that cannot be opened: 3 when its folder is
// missing, else the mapped error.
std::uint16_t OpenError(const std::string& path, int error)
{
    if (error == ENOENT && !host::FolderExists(path)) return dos::kErrPathNotFound;
    return host::DosError(error);
}

// A seek to a place that cannot be: DOS's seek error.
std::uint16_t SeekError(int error)
{
    return error == EINVAL ? dos::kErrSeek : host::DosError(error);
}

// What Open found a handle to be, so that the device query that follows
// needs no second look; forgotten at Close.
constexpr int kKnownHandles = 1024;
bool knownDiskFile[kKnownHandles];

void KnowKind(int fd, bool diskFile)
{
    if (fd >= 0 && fd < kKnownHandles) knownDiskFile[fd] = diskFile;
}

bool IsKnownDiskFile(int fd) { return fd >= 0 && fd < kKnownHandles && knownDiskFile[fd]; }

// A symbolic link is never followed for a write, a creation, a rename onto
// it or an erasure: it counts as an existing file that cannot be written,
// so that nothing the programs write lands outside the folder.
bool IsLink(const std::string& path)
{
    struct stat st;
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// What lstat found cannot be created over or erased: a link, a folder, or a
// file DOS would see as read-only.
bool RefusesWrite(const struct stat& st)
{
    return S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || !host::IsWritableMode(st.st_mode);
}

}  // namespace

std::uint16_t Open(const ShortText& name, std::uint8_t access, Handle& handle)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Open, &name)) return fault;
    int mode = O_RDONLY;
    if ((access & 7) == kAccessWrite) mode = O_WRONLY;
    if ((access & 7) == kAccessReadWrite) mode = O_RDWR;
    // Without blocking, so that a FIFO opens at once; a terminal never becomes
    // the controlling one; a write never through a symbolic link.
    int flags = mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (mode != O_RDONLY) flags |= O_NOFOLLOW;
    // The name as given first; the search for another spelling only when
    // that fails, which keeps the common case to two calls. The whole name:
    // a file that the search found opens under the name it was found by.
    // A file the last search found opens through its folder's handle.
    std::string path;
    int fd = mode == O_RDONLY ? host::OpenInListedFolder(name, flags) : -1;
    if (fd < 0) {
        path = host::LiteralPath(name);
        fd = path.empty() ? -1 : ::open(path.c_str(), flags);
    }
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        path = host::HostPath(name);
        fd = path.empty() ? -1 : ::open(path.c_str(), flags);
    }
    if (fd < 0 && path.empty()) return dos::kErrFileNotFound;
    if (fd < 0) {
        int error = errno;
        // A link that cannot be followed (a write, or a link to nothing) is
        // a file that is there but cannot be opened.
        if (IsLink(path)) return dos::kErrAccessDenied;
        return OpenError(path, error);
    }
    struct stat st;
    std::uint16_t refused = 0;
    if (fstat(fd, &st) != 0) {
        refused = host::DosError(errno);
    } else if (!S_ISREG(st.st_mode)) {
        // Reads and writes of what is not a disk file block again, as on a
        // DOS device (O_NONBLOCK changes nothing for a regular file).
        int status = fcntl(fd, F_GETFL);
        if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    if (refused == 0 && S_ISDIR(st.st_mode)) refused = dos::kErrAccessDenied;
    // DOS refuses write access to a read-only file even for a privileged user.
    else if (refused == 0 && mode != O_RDONLY && !host::IsWritableMode(st.st_mode))
        refused = dos::kErrAccessDenied;
    if (refused == 0 && fd > 0xFFFF) refused = dos::kErrTooManyOpenFiles;
    if (refused != 0) {
        ::close(fd);
        return refused;
    }
    handle = static_cast<Handle>(fd);
    KnowKind(fd, S_ISREG(st.st_mode));
    return 0;
}

std::uint16_t Create(const ShortText& name, Handle& handle)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Create, &name)) return fault;
    // The name as spelled: a file that only another spelling names is another file.
    std::string path = host::ExactPath(name);
    if (path.empty() || path.back() == '/') return dos::kErrPathNotFound;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (RefusesWrite(st)) return dos::kErrAccessDenied;
    } else if (!host::Spellings(path).empty()) {
        // Only another spelling is there: that file is not replaced, and no
        // second one is made that DOS could not tell from it.
        return dos::kErrAccessDenied;
    }
    // O_NOFOLLOW: a link made since the test above is not followed either.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // Taken before the link test, whose own look would overwrite it.
        int error = errno;
        return IsLink(path) ? dos::kErrAccessDenied : OpenError(path, error);
    }
    handle = static_cast<Handle>(fd);
    return 0;
}

std::uint16_t CreateNew(const ShortText& name, Handle& handle)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Create, &name)) return fault;
    std::string path = host::ExactPath(name);
    if (path.empty() || path.back() == '/') return dos::kErrPathNotFound;
    // A name that any spelling takes is taken, as on DOS: no second file that
    // DOS's case folding could not tell from the first.
    if (!host::Spellings(path).empty()) return dos::kErrFileExists;
    // O_EXCL: whatever stands under the name, a link included, is not replaced.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno == EEXIST ? dos::kErrFileExists : OpenError(path, errno);
    handle = static_cast<Handle>(fd);
    return 0;
}

std::uint16_t Read(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& got)
{
    got = 0;
    if (std::uint16_t fault = host::FileCall(host::FileService::Read, nullptr, handle, count))
        return fault;
    char* p = static_cast<char*>(buffer);
    // One call, as DOS makes it: fewer bytes than asked means the end of a
    // file, or what a device had.
    for (;;) {
        ssize_t n = ::read(handle, p, count);
        if (n >= 0) {
            got = static_cast<std::uint16_t>(n);
            return 0;
        }
        if (errno != EINTR) return host::DosError(errno);
        host::PollBreak();
    }
}

std::uint16_t Write(Handle handle, const void* buffer, std::uint16_t count, std::uint16_t& written)
{
    written = 0;
    std::uint16_t fault = host::FileCall(host::FileService::Write, nullptr, handle, count);
    if (fault == host::kShortWrite)
        count = static_cast<std::uint16_t>(count / 2);
    else if (fault != 0)
        return fault;
    return host::WriteHandle(handle, buffer, count, written);
}

std::uint16_t Seek(Handle handle, std::uint32_t offset, std::uint8_t origin,
                   std::uint32_t& position)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Seek, nullptr, handle))
        return fault;
    int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
    // From the current position or the end the offset is a signed 32-bit
    // number, as DOS takes CX:DX.
    off_t delta = origin == kSeekStart ? static_cast<off_t>(offset)
                                       : static_cast<off_t>(static_cast<std::int32_t>(offset));
    off_t reached = ::lseek(handle, delta, whence);
    if (reached < 0) return SeekError(errno);
    position = static_cast<std::uint32_t>(reached);
    return 0;
}

std::uint16_t ReadAt(Handle handle, std::uint32_t position, void* buffer, std::uint16_t count,
                     std::uint16_t& got, bool& seekFailed)
{
    got = 0;
    seekFailed = false;
    if (std::uint16_t fault = host::FileCall(host::FileService::ReadAt, nullptr, handle, count))
        return fault;
    // One call, as DOS makes its read: fewer bytes than asked is the end.
    for (;;) {
        ssize_t n = ::pread(handle, buffer, count, static_cast<off_t>(position));
        if (n >= 0) {
            got = static_cast<std::uint16_t>(n);
            return 0;
        }
        if (errno == ESPIPE || errno == EINVAL) {
            seekFailed = true;
            return SeekError(errno);
        }
        if (errno != EINTR) return host::DosError(errno);
        host::PollBreak();
    }
}

std::uint16_t Close(Handle handle)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Close, nullptr, handle))
        return fault;
    KnowKind(handle, false);
    if (::close(handle) != 0) return host::DosError(errno);
    return 0;
}

std::uint16_t Rename(const ShortText& from, const ShortText& to)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Rename, &from, -1, 0, &to))
        return fault;
    std::string source = host::HostPath(from);
    std::string target = host::HostPath(to);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0) return OpenError(source, errno);
    if (target.empty()) return dos::kErrPathNotFound;
    if (!host::FolderExists(target)) return dos::kErrPathNotFound;
    if (source == target) return 0;  // a name that differs only in case: the same file
    // DOS never replaces an existing file (a link, even one to nothing, is one).
    if (lstat(target.c_str(), &st) == 0) return dos::kErrAccessDenied;
    // Nor does this when one appears after the test.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL) return OpenError(target, errno);
    // A file system that cannot promise it.
    if (::rename(source.c_str(), target.c_str()) != 0) return OpenError(target, errno);
    return 0;
}

std::uint16_t Erase(const ShortText& name)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Erase, &name)) return fault;
    std::string path = host::HostPath(name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return OpenError(path, errno);
    if (RefusesWrite(st)) return dos::kErrAccessDenied;
    if (::unlink(path.c_str()) != 0) return host::DosError(errno);
    return 0;
}

std::uint16_t DeviceInfo(Handle handle, std::uint16_t& info)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::DeviceInfo, nullptr, handle))
        return fault;
    info = 0;
    if (IsKnownDiskFile(handle)) return 0;  // Open has just looked
    struct stat st;
    if (fstat(handle, &st) != 0) return dos::kErrInvalidHandle;
    // Only a regular file is a disk file. A character device answers as the
    // console does (standard input and output bits); anything else that is
    // not a file (a FIFO, a pipe, a socket) is a device of no kind.
    info = 0;
    if (S_ISCHR(st.st_mode))
        info = static_cast<std::uint16_t>(kDeviceBit | 0x03);
    else if (!S_ISREG(st.st_mode))
        info = kDeviceBit;
    return 0;
}

std::uint16_t GetFileDateTime(Handle handle, DateTime& stamp)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::GetFileDateTime, nullptr, handle))
        return fault;
    struct stat st;
    if (fstat(handle, &st) != 0) return host::DosError(errno);
    stamp = host::DosDateTimeOf(static_cast<std::int64_t>(st.st_mtim.tv_sec));
    return 0;
}

std::uint16_t Commit(Handle handle)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Commit, nullptr, handle))
        return fault;
    if (fsync(handle) != 0) return host::DosError(errno);
    // The folder's entry for the file, so that a crash cannot lose the name.
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%u", static_cast<unsigned>(handle));
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return host::DosError(errno);
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return 0;
    *(slash == path ? slash + 1 : slash) = '\0';
    int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return host::DosError(errno);
    int synced = fsync(folder);
    int error = errno;
    ::close(folder);
    return synced != 0 ? host::DosError(error) : 0;
}

std::uint16_t SetFileDateTime(Handle handle, const DateTime& stamp)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::SetFileDateTime, nullptr, handle))
        return fault;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // DOS keeps no access time
    times[1].tv_sec = static_cast<std::time_t>(host::HostTimeOf(stamp));
    times[1].tv_nsec = 0;
    if (futimens(handle, times) != 0) return host::DosError(errno);
    return 0;
}

std::uint16_t IdentityOf(Handle handle, FileIdentity& identity)
{
    struct stat st;
    if (fstat(handle, &st) != 0) return host::DosError(errno);
    identity =
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return 0;
}

std::uint16_t EraseIfSame(const ShortText& name, const FileIdentity& identity)
{
    if (std::uint16_t fault = host::FileCall(host::FileService::Erase, &name)) return fault;
    for (const std::string& path : host::Spellings(host::ExactPath(name))) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 ||
            static_cast<std::uint64_t>(st.st_dev) != identity.device ||
            static_cast<std::uint64_t>(st.st_ino) != identity.node)
            continue;
        if (RefusesWrite(st)) return dos::kErrAccessDenied;
        if (::unlink(path.c_str()) != 0) return host::DosError(errno);
        return 0;
    }
    return dos::kErrFileNotFound;
}

std::uint16_t AccessOf(Handle handle, FileAccess& access)
{
    struct stat st;
    if (fstat(handle, &st) != 0) return host::DosError(errno);
    access.bits = static_cast<std::uint16_t>(st.st_mode & 0777);
    return 0;
}

std::uint16_t GiveAccess(Handle handle, const FileAccess& access)
{
    // The set-user and set-group bits are never given: a packed or restored
    // program must not run as someone else.
    if (fchmod(handle, static_cast<mode_t>(access.bits & 0777)) != 0) return host::DosError(errno);
    return 0;
}

bool CaseTwins(const ShortText& name, ShortText& first, ShortText& second)
{
    std::vector<std::string> spellings = host::Spellings(host::ExactPath(name));
    if (spellings.size() < 2) return false;
    auto shown = [](const std::string& path) {
        std::size_t slash = path.rfind('/');
        std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
        return MakeText(last.data(), static_cast<unsigned>(last.size()));
    };
    first = shown(spellings[0]);
    second = shown(spellings[1]);
    return true;
}

}  // namespace dos
