// Turns a flagged self-extracting file back into a plain LZH archive: the
// bytes from the archive offset to the end, under the first free name among
// NAME.LZH, NAME.LZI, NAME.LZJ, ... NAME.LZ[. A name is free when creating
// it anew succeeds: no file is opened, replaced or erased that this run did
// not make, whatever spelling of the name another program holds or saves.
#include "checker_state.h"
#include "dos_services.h"
#include "dos_vocabulary.h"
#include "report_sink.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

ByteFile sourceFile;  // a second handle: CurrentFile stays as the walk left it
ByteFile targetFile;
dos::FileIdentity targetIdentity;
bool targetMade;  // targetFile is this run's, and not yet whole
// CopyArchive runs under RunCaught, which calls its work without parameters:
// the run it converts in.
CheckerRun* convertingRun;
// The copy goes in blocks of 1 KB through the block the report lends.
std::uint8_t* const copyBuffer = SharedBlock;

// A conversion that ends early (a failed read or write, a full disk, a
// break) leaves no cut archive behind: the file this run created goes
// again, and only while it is still that file. The original is only read.
void EraseCutTarget()
{
    if (sourceFile.open) dos::Close(sourceFile.handle);
    sourceFile.open = false;
    if (!targetMade) return;
    targetMade = false;
    if (targetFile.open) dos::Close(targetFile.handle);
    targetFile.open = false;
    dos::EraseIfSame(targetFile.name, targetIdentity);
}

void CopyArchive()
{
    const CheckerRun* run = convertingRun;
    AssignFile(sourceFile, run->currentFileName);
    ResetFile(sourceFile);
    SeekFile(sourceFile, run->archiveOffset);
    SetEndRescue(EraseCutTarget);
    // Each raise of the last character tries the next name. After Z comes
    // [; the backslash behind it would name a folder, so there the names
    // are used up: "file exists" for the last of them.
    AssignFile(targetFile, TrimText(ReplaceExtension(run->currentFileName, MakeText("LZH"))));
    while (CreateNewFile(targetFile) != 0) {
        std::uint8_t& last = targetFile.name.ch[targetFile.name.len - 1];
        if (last == '[') RunError(dos::kErrFileExists, IoOp::Create);
        ++last;
    }
    // Unknown, it matches no file: the cut copy then stays rather than
    // anything else going.
    dos::IdentityOf(targetFile.handle, targetIdentity);
    targetMade = true;
    run->sink->creating(targetFile.name);
    for (;;) {
        std::uint16_t got = ReadBlock(sourceFile, copyBuffer, kCopyBlockBytes);
        if (got == 0) break;
        WriteBlock(targetFile, copyBuffer, got);
    }
    CloseFile(sourceFile);
    CloseFile(targetFile);
    targetMade = false;
    SetEndRescue(nullptr);
}

}  // namespace

std::uint16_t ConvertToLzh(CheckerRun* run)
{
    convertingRun = run;
    if (!run->scan) {
        CopyArchive();
        return 0;
    }
    std::uint16_t error = RunCaught(CopyArchive);
    if (error != 0) {
        EraseCutTarget();
        SetEndRescue(nullptr);
    }
    return error;
}

const ShortText& ConvertedName() { return targetFile.name; }
