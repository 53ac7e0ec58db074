// How a call reaches DOS or the BIOS: every wrapper fills a Registers record
// and hands it to Int21 or Int10, which issue it through dos_intcall; Int21
// turns the carry into an error number.
#include "dos_internal.h"

namespace dosplat {

bool Int21(Registers& r)
{
    dos_intcall(0x21, &r);
    bool carry = (r.flags & 1) != 0;
    bool critical = dos_critical_pending != 0;
    dos_critical_pending = 0;
    // A critical error that the handler failed comes back as DOS error 83.
    if (carry && critical && r.ax == dos::kErrFailedOnCritical)
        r.ax = static_cast<std::uint16_t>(dos::kErrCriticalBase + dos_critical_code);
    return carry;
}

void Int10(Registers& r) { dos_intcall(0x10, &r); }

bool ToDosName(const ShortText& name, DosName& out)
{
    unsigned length = name.len < dos::kMaxDosName ? name.len : dos::kMaxDosName;
    for (unsigned i = 0; i < length; ++i) out.text[i] = static_cast<char>(name.ch[i]);
    out.text[length] = 0;
    return length == name.len;
}

}  // namespace dosplat
