// The host's command interpreter for COMSPEC: "/C program words...". It
// finds the program in the current folder first (exact name, then any case),
// then along PATH, and runs it with the words as its arguments. Nothing in
// the line is interpreted: no redirection, pipes, variables or separators,
// so no file name can smuggle in a command.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos_vocabulary.h"

namespace {

bool IsProgramFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// `name` in `folder`, matched exactly first and then without regard to case.
std::string FindIn(const std::string& folder, const std::string& name)
{
    std::string exact = folder + "/" + name;
    if (IsProgramFile(exact)) return exact;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (struct dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0 &&
            IsProgramFile(folder + "/" + entry->d_name)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string Locate(const std::string& name)
{
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\') c = '/';
        return IsProgramFile(path) ? path : "";
    }
    std::string here = FindIn(".", name);
    if (!here.empty()) return here;
    const char* pathVariable = std::getenv("PATH");
    std::string entries = pathVariable != nullptr ? pathVariable : "";
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string folder = entries.substr(start, end - start);
        if (!folder.empty()) {
            std::string found = FindIn(folder, name);
            if (!found.empty()) return found;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    // The line may arrive as one argument or as words: join, then split into
    // words as a DOS program reads its command tail.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    std::vector<std::string> words;
    const auto* text = reinterpret_cast<const std::uint8_t*>(line.data());
    unsigned at = 0;
    unsigned start = 0;
    while (dos::NextWord(text, static_cast<unsigned>(line.size()), at, start))
        words.emplace_back(line, start, at - start);

    if (words.empty() || (words[0] != "/C" && words[0] != "/c")) {
        std::fputs("Usage: COMMAND.COM /C program [parameters]\n", stderr);
        return 1;
    }
    if (words.size() < 2) return 0;
    std::string program = Locate(words[1]);
    if (program.empty()) {
        std::fputs("Bad command or file name\r\n", stdout);
        return 1;
    }
    std::vector<char*> args;
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(words[i].data());
    args.push_back(nullptr);
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        execv(program.c_str(), args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
