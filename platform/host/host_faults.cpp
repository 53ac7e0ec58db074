// The file-call faults of host_control.h: read once from SFX_FAULT and
// SFX_FAULT_LOG at start-up; every file and search wrapper asks FileCall
// first. Unarmed (the variables unset, or another program named) the
// wrappers see one false flag and nothing else happens.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_internal.h"

namespace host {

bool FaultsArmed;

namespace {

constexpr const char* kServiceNames[] = {
    "Open",  "Create",     "Read",      "Write",    "Seek",   "Close",           "Rename",
    "Erase", "DeviceInfo", "FindFirst", "FindNext", "ReadAt", "GetFileDateTime", "SetFileDateTime",
    "Commit"};
static_assert(sizeof kServiceNames / sizeof kServiceNames[0] ==
                  static_cast<unsigned>(FileService::Commit) + 1,
              "a name for each file service, in the order of FileService");

unsigned long callCount;
unsigned long faultCall;   // 0: count and log only
std::uint16_t faultError;  // the error the faulted call returns
bool faultShort;           // the faulted call, a Write, stores half
bool faultSignal;          // the faulted call is met by a SIGTERM first
int logFd = -1;
std::string programName;

// A control that cannot be read must not pass for a run without faults:
// the test that set it would walk nothing.
[[noreturn]] void Unreadable(const char* text, const std::string& field)
{
    std::fprintf(stderr, "SFX_FAULT: cannot read \"%s\" (at \"%s\")\n", text, field.c_str());
    _exit(2);
}

bool Number(const std::string& digits, unsigned long limit, unsigned long& value)
{
    if (digits.empty() || digits.size() > 9) return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value >= 1 && value <= limit;
}

void LogLine(const std::string& line)
{
    std::string text = programName + " " + std::to_string(getpid()) + " " + line + "\n";
    ssize_t ignored = ::write(logFd, text.data(), text.size());
    (void)ignored;
}

}  // namespace

void StartFaults(int argc, char** argv)
{
    // Afresh each time (the unit tests start it more than once).
    FaultsArmed = false;
    callCount = 0;
    faultCall = 0;
    faultError = 0;
    faultShort = false;
    faultSignal = false;
    const char* control = std::getenv("SFX_FAULT");
    if (control == nullptr) return;
    std::string program = argc > 0 ? argv[0] : "";
    std::size_t slash = program.rfind('/');
    if (slash != std::string::npos) program.erase(0, slash + 1);
    std::string firstWord = argc > 1 ? argv[1] : "";

    bool counting = false, selected = true;
    std::string text = control;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string field = text.substr(start, end - start);
        start = end + 1;
        std::size_t equals = field.find('=');
        std::string key = field.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : field.substr(equals + 1);
        unsigned long number = 0;
        if (field == "count")
            counting = true;
        else if (field == "short")
            faultShort = true;
        else if (field == "signal")
            faultSignal = true;
        else if (key == "call" && Number(value, 999999999, number))
            faultCall = number;
        else if (key == "error" && Number(value, 255, number))
            faultError = static_cast<std::uint16_t>(number);
        else if (key == "program" && !value.empty())
            selected = selected && SameLetters(value, program);
        else if (key == "arg" && !value.empty())
            selected = selected && SameLetters(value, firstWord);
        else
            Unreadable(control, field);
    }
    unsigned kinds = (faultError != 0) + faultShort + faultSignal;
    bool faulting = faultCall != 0 && kinds == 1;
    if (!counting && !faulting)
        Unreadable(control, "call= with one of error=, short and signal, or count");
    if (counting && faultCall != 0) Unreadable(control, "count with call=");
    if (!selected) return;

    programName = program;
    if (const char* log = std::getenv("SFX_FAULT_LOG")) {
        logFd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (logFd < 0) {
            std::fprintf(stderr, "SFX_FAULT_LOG: cannot open %s\n", log);
            _exit(2);
        }
    } else if (counting) {
        logFd = 2;
    }
    FaultsArmed = true;
}

std::uint16_t CountFileCall(FileService service, const ShortText* name, long handle, unsigned count,
                            const ShortText* target)
{
    ++callCount;
    bool hit = callCount == faultCall;
    if (logFd >= 0) {
        std::string line =
            std::to_string(callCount) + " " + kServiceNames[static_cast<int>(service)];
        if (name != nullptr)
            line += " " + std::string(reinterpret_cast<const char*>(name->ch), name->len);
        if (target != nullptr)
            line += " " + std::string(reinterpret_cast<const char*>(target->ch), target->len);
        if (handle >= 0) line += " handle=" + std::to_string(handle);
        if (service == FileService::Read || service == FileService::ReadAt ||
            service == FileService::Write)
            line += " count=" + std::to_string(count);
        if (hit && faultSignal)
            line += " FAULT signal";
        else if (hit && faultShort)
            line += service == FileService::Write ? " FAULT short"
                                                  : " FAULT short (not a write: no fault)";
        else if (hit)
            line += " FAULT error=" + std::to_string(faultError);
        LogLine(line);
    }
    if (!hit) return 0;
    if (faultSignal) {
        // As if the user broke the run off just before this call: the
        // break is taken here, and the call is never made.
        kill(getpid(), SIGTERM);
        PollBreak();
    }
    if (faultShort) return service == FileService::Write ? kShortWrite : 0;
    return faultError;
}

}  // namespace host
