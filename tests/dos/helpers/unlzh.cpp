// UNLZH T ARCHIVE   decodes every member of a level-0 archive (starting at
//                   offset 0) and checks it: one line per member.
// UNLZH X ARCHIVE   the same, and writes member k's bytes to k.OUT in the
//                   current folder, whatever the result.
// A line: the member's name, ": ", the result, " ", the bytes decoded.
// The walk ends at the end mark, at a header it cannot read, or at the end
// of the file ("end of file"). Built for both targets, so that the tests
// and benchmarks run the library's decoder on the host and under DOS alike.
#include "command_line.h"
#include "dos_services.h"
#include "heap.h"
#include "lzh_decoder.h"
#include "lzh_header.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "text_helpers.h"

namespace {

LzhDecoder decoder;
std::uint8_t archiveCache[8192];

const char* ResultName(LzhResult result)
{
    switch (result) {
    case LzhResult::Ok: return "ok";
    case LzhResult::Stopped: return "stopped";
    case LzhResult::CrcMismatch: return "crc error";
    case LzhResult::DataEnds: return "data ends";
    case LzhResult::FileEnds: return "file ends";
    case LzhResult::BadTable: return "bad table";
    case LzhResult::BadCode: return "bad code";
    case LzhResult::BadDistance: return "bad distance";
    case LzhResult::UnknownMethod: return "unknown method";
    }
    return "?";
}

}  // namespace

void ProgramMain()
{
    ConsoleToStdOut();
    ShortText command = UpperText(ParamStr(1));
    bool extract = TextEquals(command, "X");
    if (!extract && !TextEquals(command, "T")) {
        WriteLn("usage: UNLZH T|X ARCHIVE");
        Halt(2);
    }
    if (!TakeHeapBlock(kLzhLargestWindow, decoder.window)) {
        WriteLn("not enough memory for the window");
        Halt(3);
    }
    FileMode = dos::kAccessRead;
    ByteFile archive{};
    AssignFile(archive, ParamStr(2));
    UseReadCache(archive, archiveCache, sizeof archiveCache);
    ResetFile(archive);
    std::uint32_t size = FileSizeOf(archive);
    std::uint32_t position = 0;
    for (unsigned index = 0;; ++index) {
        LzhHeader header;
        LzhStep step = ReadLzhHeader(archive, position, size, header);
        if (step == LzhStep::EndMark || step == LzhStep::NoEndMark) break;
        if (step != LzhStep::Member) {
            WriteLn("broken header");
            break;
        }
        const LzhMember& member = header.member;
        const ShortText& name = header.name;
        ByteFile out{};
        LzhOutput output{};
        if (extract) {
            AssignFile(out, Concat(DecimalText(static_cast<std::int32_t>(index), 0), ".OUT"));
            RewriteFile(out);
            output.file = &out;
        }
        LzhResult result = DecodeMember(decoder, archive, member, output);
        if (extract) CloseFile(out);
        WriteShown(name);
        Write(": ");
        Write(ResultName(result));
        Write(" ");
        WriteLn(DecimalText(static_cast<std::int32_t>(output.produced), 0));
        position = header.next;
        if (position >= size) {
            WriteLn("end of file");
            break;
        }
    }
    CloseFile(archive);
    Halt(0);
}
