// How a DOS call reaches INT 21h: every wrapper fills a Registers record and
// hands it to Int21, which issues the call through dos_int21 and turns the
// carry into an error number.
#include "dos_internal.h"

namespace dosplat {

bool Int21(Registers& r)
{
    dos_int21(&r);
    bool carry = (r.flags & 1) != 0;
    bool critical = dos_critical_pending != 0;
    dos_critical_pending = 0;
    // A critical error that the handler failed comes back as DOS error 83.
    if (carry && critical && r.ax == dos::kErrFailedOnCritical)
        r.ax = static_cast<std::uint16_t>(dos::kErrCriticalBase + dos_critical_code);
    return carry;
}

bool ToDosName(const ShortText& name, DosName& out)
{
    unsigned length = name.len < dos::kMaxDosName ? name.len : dos::kMaxDosName;
    for (unsigned i = 0; i < length; ++i) out.text[i] = static_cast<char>(name.ch[i]);
    out.text[length] = 0;
    return length == name.len;
}

}  // namespace dosplat
