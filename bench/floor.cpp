// The floor for the checker's benchmark: what any scan of a folder must at
// least do. Lists the folder, and for each entry opens it, reads its first
// 1,400 bytes (the stub's batch fields and both header positions) and
// closes it.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor FOLDER\n");
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    if (dir == nullptr || chdir(argv[1]) != 0) return 1;
    static char buffer[1400];
    unsigned long files = 0, bytes = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = open(entry->d_name, O_RDONLY);
        if (fd < 0) continue;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) bytes += static_cast<unsigned long>(got);
        close(fd);
        ++files;
    }
    closedir(dir);
    std::printf("%lu files, %lu bytes\n", files, bytes);
    return 0;
}
