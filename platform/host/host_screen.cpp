// The screen stand-in: the controlling terminal when there is one, so that
// text meant for the screen cannot be redirected; else standard output.
#include <fcntl.h>
#include <unistd.h>

#include "host_internal.h"

namespace {

int screenFd = 1;
bool screenIsTerminal;

}  // namespace

namespace dos {

void ScreenInit()
{
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        screenFd = fd;
        screenIsTerminal = true;
    } else {
        screenFd = 1;
        screenIsTerminal = false;
    }
}

void ScreenClear()
{
    static const char kClearAndHome[] = "\x1b[H\x1b[2J";
    if (!screenIsTerminal) return;
    ssize_t ignored = ::write(screenFd, kClearAndHome, sizeof kClearAndHome - 1);
    (void)ignored;
}

std::uint16_t ScreenWrite(const void* bytes, std::uint16_t count)
{
    std::uint16_t written = 0;
    std::uint16_t error = host::WriteHandle(screenFd, bytes, count, written);
    if (error != 0) return error;
    return written == count ? 0 : dos::kErrDiskFull;
}

}  // namespace dos
