// The process side of the host platform: start-up, the command tail, the
// environment block, the version, Ctrl-C and the exit.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_control.h"
#include "host_internal.h"

extern char** environ;

namespace {

ShortText commandTail;
std::string programPath;

// Ctrl-C ends the run with 255, as the DOS break handler does, after the
// program's end rescue; so do the end of the terminal (SIGHUP) and a plain
// kill (SIGTERM), which would otherwise leave the program under its hidden
// name. The handler only notes it: the run time's end runs at the next DOS
// call (host::PollBreak), where it may call what it likes.
volatile std::sig_atomic_t breakPending;

void OnBreak(int) { breakPending = 1; }

std::string OwnPath(const char* argv0)
{
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    return argv0;
}

}  // namespace

namespace host {

std::string EnvironmentCopy;

void PollBreak()
{
    if (breakPending == 0) return;
    breakPending = 0;
    BreakRun();
}

void StartEnvironment(int argc, char** argv)
{
    commandTail.len = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) AppendChar(commandTail, ' ');
        AppendText(commandTail, argv[i]);
    }

    programPath = OwnPath(argc > 0 ? argv[0] : "");
    bool haveComspec = false;
    for (char** p = environ; *p != nullptr; ++p) {
        std::string text = *p;
        if (text.empty()) continue;
        if (text.compare(0, 5, "PATH=") == 0)
            for (std::size_t i = 5; i < text.size(); ++i)
                if (text[i] == ':') text[i] = ';';
        if (text.compare(0, 8, "COMSPEC=") == 0) haveComspec = true;
        EnvironmentCopy += text;
        EnvironmentCopy += '\0';
    }
    // A DOS machine always names its interpreter; here it is the stand-in
    // that sits beside the program.
    if (!haveComspec) {
        std::size_t slash = programPath.rfind('/');
        std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
        EnvironmentCopy += "COMSPEC=" + folder + "/COMMAND.COM";
        EnvironmentCopy += '\0';
    }
    if (EnvironmentCopy.empty()) EnvironmentCopy += '\0';
    EnvironmentCopy += '\0';
    EnvironmentCopy += '\x01';
    EnvironmentCopy += '\0';
    EnvironmentCopy += programPath;
    EnvironmentCopy += '\0';
    if (EnvironmentCopy.size() > 0xFFFF) EnvironmentCopy.resize(0xFFFF);

    // No SA_RESTART: a call that blocks returns EINTR, and its wrapper polls.
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
}

}  // namespace host

namespace dos {

std::uint16_t Version() { return 0x0500; }

bool ShellExpandsPatterns() { return true; }

const char* NativeLineEnd() { return "\n"; }

const std::uint8_t* EnvironmentBlock(std::uint16_t& length)
{
    length = static_cast<std::uint16_t>(host::EnvironmentCopy.size());
    return reinterpret_cast<const std::uint8_t*>(host::EnvironmentCopy.data());
}

ShortText CommandTail() { return commandTail; }

void Exit(std::uint8_t code) { std::exit(code); }

}  // namespace dos
