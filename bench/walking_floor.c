/* The walking floor for the checker's benchmark: the least a scan that
 * walks every member chain must do through system calls. Lists the folder
 * in name order, stats each entry, opens it, reads its first 4 KB in one
 * call and, when a member header stands at 1290 or 1322, follows the chain
 * of headers: a header inside that block costs nothing more, any other one
 * costs one positioned read of its fixed part and name. Then it closes the
 * file. The chain ends at a header size byte of 0, at a header that is not
 * one ("-l" at bytes 2 and 3), at the end of the file, or at a next
 * position that does not move past the current one.
 *
 * With -r it walks the tree below FOLDER depth first: each folder's files
 * in name order, then its folders in name order. Entries are opened and
 * stat'ed relative to their folder's handle, so no path is looked up
 * twice; a symbolic link is stat'ed through to a file but never descended.
 *
 *     walking_floor [-r] FOLDER
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
    kBlock = 4096,
    kFixed = 22,       /* header size .. name length */
    kMostName = 255,
    kNameLength = 21,
    kPackedSize = 7,
};

static unsigned char block[kBlock];
static unsigned char header[kFixed + kMostName];

static int is_header(const unsigned char* h, size_t have)
{
    return have >= kFixed && h[0] != 0 && h[2] == '-' && h[3] == 'l';
}

static uint32_t packed_size(const unsigned char* h)
{
    return (uint32_t)h[kPackedSize] | (uint32_t)h[kPackedSize + 1] << 8 |
           (uint32_t)h[kPackedSize + 2] << 16 | (uint32_t)h[kPackedSize + 3] << 24;
}

/* Follows the chain from `position`; returns the number of headers seen. */
static unsigned long walk(int fd, size_t got, uint32_t position)
{
    unsigned long headers = 0;
    for (;;) {
        const unsigned char* h;
        size_t have;
        if ((size_t)position + kFixed <= got &&
            (size_t)position + kFixed + block[position + kNameLength] <= got) {
            h = block + position;
            have = got - position;
        } else {
            ssize_t read_now = pread(fd, header, sizeof header, position);
            if (read_now <= 0) return headers;
            h = header;
            have = (size_t)read_now;
        }
        if (!is_header(h, have) || have < (size_t)kFixed + h[kNameLength]) return headers;
        ++headers;
        uint32_t next = position + 24u + h[kNameLength] + packed_size(h);
        if (next <= position) return headers;
        position = next;
    }
}

static int visible(const struct dirent* entry)
{
    return entry->d_name[0] != '.';
}

struct tally {
    unsigned long files, archives, headers, folders;
};

/* Reads the first block of the open file `fd` and walks its chain, if any. */
static void examine(int fd, struct tally* tally)
{
    ssize_t got = read(fd, block, sizeof block);
    size_t have = got > 0 ? (size_t)got : 0;
    static const uint32_t starts[] = {1290, 1322};
    for (int s = 0; s < 2; ++s) {
        if (starts[s] + kFixed <= have && is_header(block + starts[s], have - starts[s])) {
            ++tally->archives;
            tally->headers += walk(fd, have, starts[s]);
            break;
        }
    }
    close(fd);
    ++tally->files;
}

static int flat(const char* folder, struct tally* tally)
{
    if (chdir(folder) != 0) return 1;
    struct dirent** entries;
    int count = scandir(".", &entries, visible, alphasort);
    if (count < 0) return 1;
    for (int i = 0; i < count; ++i) {
        struct stat info;
        const char* name = entries[i]->d_name;
        if (stat(name, &info) == 0 && S_ISREG(info.st_mode)) {
            int fd = open(name, O_RDONLY);
            if (fd >= 0) examine(fd, tally);
        }
        free(entries[i]);
    }
    free(entries);
    return 0;
}

static int by_name(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

/* The names of the open folder `dir`, sorted; NULL on failure. */
static char** list(DIR* dir, size_t* count)
{
    size_t room = 64;
    char** names = malloc(room * sizeof *names);
    *count = 0;
    struct dirent* entry;
    while (names != NULL && (entry = readdir(dir)) != NULL) {
        if (!visible(entry)) continue;
        if (*count == room) {
            room *= 2;
            char** more = realloc(names, room * sizeof *names);
            if (more == NULL) {
                free(names);
                return NULL;
            }
            names = more;
        }
        names[(*count)++] = strdup(entry->d_name);
    }
    if (names != NULL) qsort(names, *count, sizeof *names, by_name);
    return names;
}

/* Walks the folder `name` of the folder `parent`: its files, then its
 * folders. The folder stays open until its folders are walked. */
static int tree(int parent, const char* name, struct tally* tally)
{
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 1;
    DIR* dir = fdopendir(fd);
    if (dir == NULL) {
        close(fd);
        return 1;
    }
    size_t count;
    char** names = list(dir, &count);
    if (names == NULL) {
        closedir(dir);
        return 1;
    }
    ++tally->folders;
    int failed = 0;
    size_t folders = 0;
    for (size_t i = 0; i < count; ++i) {
        struct stat info;
        if (fstatat(fd, names[i], &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(info.st_mode)) {
                names[folders++] = names[i]; /* kept for after the files, in order */
                continue;
            }
            if (S_ISLNK(info.st_mode) && fstatat(fd, names[i], &info, 0) != 0) info.st_mode = 0;
            if (S_ISREG(info.st_mode)) {
                int file = openat(fd, names[i], O_RDONLY | O_CLOEXEC);
                if (file >= 0) examine(file, tally);
            }
        }
        free(names[i]);
    }
    for (size_t i = 0; i < folders; ++i) {
        failed |= tree(fd, names[i], tally);
        free(names[i]);
    }
    free(names);
    closedir(dir);
    return failed;
}

int main(int argc, char** argv)
{
    int recursive = argc == 3 && strcmp(argv[1], "-r") == 0;
    if (argc != 2 && !recursive) {
        fprintf(stderr, "usage: walking_floor [-r] FOLDER\n");
        return 2;
    }
    struct tally tally = {0, 0, 0, 0};
    if (recursive) {
        if (tree(AT_FDCWD, argv[2], &tally) != 0) return 1;
        printf("%lu files, %lu archives, %lu headers, %lu folders\n", tally.files,
               tally.archives, tally.headers, tally.folders);
    } else {
        if (flat(argv[1], &tally) != 0) return 1;
        printf("%lu files, %lu archives, %lu headers\n", tally.files, tally.archives,
               tally.headers);
    }
    return 0;
}
