// Measures the program, moves it to its hidden name and writes the batch
// that the self-extractor runs after unpacking.
#include "archiver_contract.h"
#include "command_line.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"

namespace {

TextFile BatchFile;  // the launcher batch while it is written

// The hidden name shifts every character before the first dot one code up
// (255 wraps to 0), and a resulting '[' becomes 'A', so Z turns into A.
std::uint8_t ShiftedChar(std::uint8_t c)
{
    std::uint8_t shifted = static_cast<std::uint8_t>(c + 1);
    return shifted == '[' ? static_cast<std::uint8_t>('A') : shifted;
}

unsigned FirstDot(const ShortText& name)
{
    for (unsigned pos = 1; pos <= name.len; ++pos)
        if (name.At(pos) == '.') return pos;
    return 0;
}

}  // namespace

void WriteLauncherBatch()
{
    unsigned dot = FirstDot(ProgName);
    // A name without a dot (XCOM) ends in COM or EXE without having that
    // extension: DOS could not start its hidden copy from the batch.
    if (dot == 0)
        FatalError(MakeText("SFXWRAP works only with COM or EXE files."), MakeText(""));

    AssignFile(WorkFile, ProgName);
    ResetFile(WorkFile);
    OriginalSize = static_cast<std::int32_t>(FileSizeOf(WorkFile));
    CloseFile(WorkFile);
    AssignFile(WorkFile, ProgName);

    HiddenName = ProgName;
    BaseName = LeftPart(ProgName, dot - 1);
    for (unsigned pos = 1; pos < dot; ++pos) HiddenName.ch[pos - 1] = ShiftedChar(ProgName.At(pos));

    RenameFile(WorkFile, HiddenName);

    RewriteText(BatchFile, MakeText(kLauncherBatchName));
    WriteText(BatchFile, "@echo off");
    WriteTextLineEnd(BatchFile);
    WriteText(BatchFile, HiddenName);
    for (; ParamIndex <= static_cast<std::int16_t>(ParamCount()); ++ParamIndex) {
        WriteText(BatchFile, " ");
        WriteText(BatchFile, ParamStr(static_cast<unsigned>(ParamIndex)));
    }
    WriteTextLineEnd(BatchFile);
    WriteText(BatchFile, "DEL     ");
    WriteText(BatchFile, HiddenName);
    WriteTextLineEnd(BatchFile);
    WriteText(BatchFile, "DEL     ");
    WriteText(BatchFile, " ");
    WriteText(BatchFile, kLauncherBatchName);
    WriteTextLineEnd(BatchFile);
    CloseText(BatchFile);
}
