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
 *     walking_floor FOLDER
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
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

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: walking_floor FOLDER\n");
        return 2;
    }
    if (chdir(argv[1]) != 0) return 1;
    struct dirent** entries;
    int count = scandir(".", &entries, visible, alphasort);
    if (count < 0) return 1;
    unsigned long files = 0, archives = 0, headers = 0;
    for (int i = 0; i < count; ++i) {
        struct stat info;
        const char* name = entries[i]->d_name;
        if (stat(name, &info) == 0 && S_ISREG(info.st_mode)) {
            int fd = open(name, O_RDONLY);
            if (fd >= 0) {
                ssize_t got = read(fd, block, sizeof block);
                size_t have = got > 0 ? (size_t)got : 0;
                static const uint32_t starts[] = {1290, 1322};
                for (int s = 0; s < 2; ++s) {
                    if (starts[s] + kFixed <= have &&
                        is_header(block + starts[s], have - starts[s])) {
                        ++archives;
                        headers += walk(fd, have, starts[s]);
                        break;
                    }
                }
                close(fd);
                ++files;
            }
        }
        free(entries[i]);
    }
    free(entries);
    printf("%lu files, %lu archives, %lu headers\n", files, archives, headers);
    return 0;
}
