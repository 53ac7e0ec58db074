// Turns a flagged self-extracting file back into a plain LZH archive: the
// bytes from the archive offset to the end, under the first free name among
// NAME.LZH, NAME.LZI, NAME.LZJ, ...
#include "checker_state.h"
#include "dos_services.h"
#include "dos_vocabulary.h"
#include "environment.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

ByteFile sourceFile;  // a second handle: CurrentFile stays as the walk left it
ByteFile targetFile;
// The copy goes in blocks of 1 KB through the block the report lends.
std::uint8_t* const copyBuffer = SharedBlock;

// A name is free only when DOS answers "file not found" for it; any other
// failure to open it (access denied, too many open files) says nothing of
// whether a file is there, and ends the run with the I/O failure report.
// The name probed is the whole name that is then created, so that each
// raise of its last character probes another name.
ShortText FreeTargetName(const ShortText& fileName)
{
    ShortText candidate = TrimText(ReplaceExtension(fileName, MakeText("LZH")));
    // No upper bound: after Z come [ and the backslash, which the file
    // system may refuse when the target is created.
    for (;;) {
        std::uint16_t answer = OpenAnswer(candidate);
        if (answer == dos::kErrFileNotFound) return candidate;
        if (answer != 0) RunError(answer, IoOp::Open);
        ++candidate.ch[candidate.len - 1];
    }
}

// A conversion that ends early (a failed write, a full disk, a break)
// leaves no cut archive behind: the file this run created goes again. The
// original is only read and stays as it is.
void EraseCutTarget()
{
    if (targetFile.open) dos::Close(targetFile.handle);
    dos::Erase(targetFile.name);
}

}  // namespace

const ShortText& ConvertToLzh(const ShortText& fileName)
{
    AssignFile(sourceFile, fileName);
    ResetFile(sourceFile);
    SeekFile(sourceFile, ArchiveOffset);
    AssignFile(targetFile, FreeTargetName(fileName));
    RewriteFile(targetFile);
    SetEndRescue(EraseCutTarget);
    if (!RecordsRequested) {
        Write("   Creating ");
        WriteShown(targetFile.name);
        WriteLn();
    }
    for (;;) {
        std::uint16_t got = ReadBlock(sourceFile, copyBuffer, kCopyBlockBytes);
        if (got == 0) break;
        WriteBlock(targetFile, copyBuffer, got);
    }
    CloseFile(sourceFile);
    CloseFile(targetFile);
    SetEndRescue(nullptr);
    return targetFile.name;
}
