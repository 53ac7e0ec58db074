// The host's switches of the programs themselves: DOS's "/?", and the
// "--help" and "--version" every host command answers.
#include "dos_services.h"

namespace dos {

Request RequestOf(const ShortText& firstWord)
{
    if (TextEquals(firstWord, "/?") || TextEquals(firstWord, "--help")) return Request::Help;
    if (TextEquals(firstWord, "--version")) return Request::Version;
    return Request::None;
}

}  // namespace dos
