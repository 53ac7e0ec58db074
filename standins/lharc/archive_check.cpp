#include "archive_check.h"

#include "lzh_header.h"

bool IsSoundArchive(ByteFile& archive, std::uint32_t size)
{
    LzhHeader header;
    for (std::uint32_t at = 0;;) {
        switch (ReadLzhHeader(archive, at, size, header)) {
        case LzhStep::EndMark: return true;
        case LzhStep::Member: break;
        default: return false;
        }
        // The reader's full view and the stub's must agree: a plain level-0
        // header, "-lh?-"-like, with its data inside the file.
        if (header.level != 0 || header.dataCut || header.methodId[4] != '-' ||
            header.member.dataPosition - at != 24u + header.name.len)
            return false;
        at = header.next;
    }
}
