// LHARC stand-in: command A packs files into a level-0 LZH archive,
// command S turns such an archive into a self-extracting program.
#include "archive_check.h"
#include "archiver_contract.h"
#include "command_line.h"
#include "dos_services.h"
#include "dos_vocabulary.h"
#include "lharc_state.h"
#include "lzh_writer.h"
#include "own_output.h"
#include "runtime.h"
#include "sfx_writer.h"
#include "text_helpers.h"

namespace {

ShortText archiveName;  // upper-cased, with its extension
ByteFile archiveFile;
std::uint32_t ArchiveEnd;
std::uint32_t ArchiveSize;
ShortText memberShown;  // the member being packed
bool progressWanted;    // its line may show how far the packing is
bool progressShown;
unsigned progressPercent;  // the figure last shown
// "  Adding " and the widest figure, " 100%", within 79 columns: a line that
// wrapped could not be rewritten from its start.
constexpr unsigned kProgressRoom = 79 - 9 - 5;

void ShowUsage()
{
    WriteLn("Usage:  LHARC A archive file...   pack the files into archive.LZH");
    WriteLn("        LHARC S archive           make archive.COM or .EXE from archive.LZH");
}

// Where the name proper starts (0-based), after any drive or folder part.
unsigned NameStart(const ShortText& path)
{
    unsigned start = path.len;
    while (start > 0 && !IsPathDelimiter(path.ch[start - 1])) --start;
    return start;
}

// Upper-cases the name proper only: folders keep their spelling on the host.
ShortText UpperName(const ShortText& path)
{
    unsigned start = NameStart(path);
    ShortText result = LeftPart(path, start);
    AppendText(result, UpperText(MakeText(path.ch + start, path.len - start)));
    return result;
}

void CheckNameLength(const ShortText& name)
{
    if (name.len > dos::kMaxDosName) Refuse("Name too long: ", name);
}

ShortText ArchiveFileName(const ShortText& given)
{
    ShortText name = UpperName(given);
    std::uint16_t dot = 0;
    if (!FindExtensionDot(name, dot)) {
        AppendChar(name, '.');
        AppendText(name, kArchiveExtension);
    }
    CheckNameLength(name);
    return name;
}

// Not a DOS error: the name opens a device (CON, NUL; on the host a FIFO).
constexpr std::uint16_t kOpensDevice = 0xFFFF;

// 0 when the file opens for reading, else the DOS error or kOpensDevice. A
// device is never read: a read could wait for ever.
std::uint16_t OpenError(const ShortText& name)
{
    dos::Handle handle = 0;
    std::uint16_t error = dos::Open(name, dos::kAccessRead, handle);
    if (error != 0) return error;
    std::uint16_t info = 0;
    bool device = dos::DeviceInfo(handle, info) != 0 || (info & dos::kDeviceBit) != 0;
    error = dos::Close(handle);
    return device ? kOpensDevice : error;
}

bool NotFound(std::uint16_t error)
{
    return error == dos::kErrFileNotFound || error == dos::kErrPathNotFound;
}

// Every input must open before the archive is touched: a refusal leaves
// nothing half-written.
void CheckInput(const ShortText& name)
{
    CheckNameLength(name);
    if (NameStart(name) == name.len) Refuse("Not a file name: ", name);
    if (TextEquals(UpperName(name), archiveName))
        Refuse("Cannot pack the archive into itself: ", name);
    std::uint16_t error = OpenError(name);
    if (NotFound(error)) Refuse("File not found: ", name);
    if (error == kOpensDevice) Refuse("Not a disk file: ", name);
    if (error != 0) Refuse("Cannot read: ", name);
}

// A file this run would write over: the archiver makes new files only
// (own_output.h), so that nothing of the user's is replaced by a mistyped
// name. Asked first for the clearer answer; the creation asks again.
void RefuseExisting(const char* text, const ShortText& name)
{
    std::uint16_t error = OpenError(name);
    if (!NotFound(error)) Refuse(text, name);
}

void AddFiles()
{
    unsigned count = ParamCount();
    if (count < 3) Refuse(MakeText("Command A needs an archive name and at least one file."));
    archiveName = ArchiveFileName(ParamStr(2));
    for (unsigned i = 3; i <= count; ++i) CheckInput(ParamStr(i));
    RefuseExisting("Archive already exists: ", archiveName);

    AssignFile(archiveFile, archiveName);
    if (!CreateOwnOutput(archiveFile)) Refuse("Archive already exists: ", archiveName);
    Write("Creating ");
    WriteShown(archiveName);
    WriteLn();
    ArchiveEnd = 0;
    for (unsigned i = 3; i <= count; ++i) {
        ShortText source = ParamStr(i);
        unsigned start = NameStart(source);
        ShortText member = UpperText(MakeText(source.ch + start, source.len - start));
        Write("  Adding ");
        WriteShown(member);
        memberShown = member;
        progressWanted = ConsoleOnScreen() && member.len <= kProgressRoom;
        progressShown = false;
        bool littleMemory = false;
        MemberMethod method = AddMember(archiveFile, ArchiveEnd, source, member, littleMemory);
        // The final text covers the figure: each is wider than " 100%".
        if (progressShown) {
            Write("\r  Adding ");
            WriteShown(member);
        }
        if (littleMemory)
            WriteLn(method == MemberMethod::Lh5   ? " (-lh5-, little memory)"
                    : method == MemberMethod::Lh6 ? " (-lh6-, little memory)"
                                                  : " (stored, too little memory)");
        else
            WriteLn(method == MemberMethod::Lh5   ? " (lh5)"
                    : method == MemberMethod::Lh6 ? " (lh6)"
                    : method == MemberMethod::Lh7 ? " (lh7)"
                                                  : " (stored)");
    }
    WriteEndMark(archiveFile);
    KeepOwnOutput(archiveFile);
}

void MakeSelfExtracting()
{
    if (ParamCount() != 2) Refuse(MakeText("Command S takes one archive name."));
    archiveName = ArchiveFileName(ParamStr(2));
    AssignFile(archiveFile, archiveName);
    std::uint16_t error = OpenError(archiveName);
    if (NotFound(error)) Refuse("Archive not found: ", archiveName);
    if (error == kOpensDevice) Refuse("Not a disk file: ", archiveName);
    if (error != 0) Refuse("Cannot read: ", archiveName);
    ResetFile(archiveFile);
    ArchiveSize = FileSizeOf(archiveFile);
    if (!IsSoundArchive(archiveFile, ArchiveSize)) Refuse("Not a sound archive: ", archiveName);
    bool asCom = FitsAsCom(ArchiveSize);
    // On the stack: the command's texts and file need no room of their own.
    ShortText resultName = ReplaceExtension(archiveName, MakeText(asCom ? "COM" : "EXE"));
    if (TextEquals(resultName, archiveName))
        Refuse("The result would replace the archive: ", archiveName);
    CheckNameLength(resultName);
    RefuseExisting("File already exists: ", resultName);
    ByteFile resultFile{};
    AssignFile(resultFile, resultName);
    if (!CreateOwnOutput(resultFile)) Refuse("File already exists: ", resultName);
    Write("Creating ");
    WriteShown(resultName);
    WriteLn();
    WriteSelfExtracting(archiveFile, ArchiveSize, asCom, resultFile);
    KeepOwnOutput(resultFile);
    CloseFile(archiveFile);
}

}  // namespace

void ShowProgress(std::uint32_t done, std::uint32_t total)
{
    if (!progressWanted || total == 0) return;
    // done * 100 would pass 32 bits for a member past 40 MB.
    std::uint32_t percent = total < 0x1000000 ? done * 100 / total : done / (total / 100);
    if (progressShown && percent == progressPercent) return;
    if (progressShown) {
        Write("\r  Adding ");
        WriteShown(memberShown);
    }
    Write(" ");
    Write(DecimalText(static_cast<std::int32_t>(percent), 3));
    Write("%");
    FlushConsole();
    progressShown = true;
    progressPercent = static_cast<unsigned>(percent);
}

void Refuse(const ShortText& line)
{
    WriteShown(line);
    WriteLn();
    Halt(1);
}

void Refuse(const char* text, const ShortText& name) { Refuse(Concat(MakeText(text), name)); }

void ProgramMain()
{
    ConsoleToStdOut();
    FileMode = dos::kAccessRead;
    if (ParamCount() == 0) {
        ShowUsage();
        Halt(1);
    }
    ShortText commandWord = UpperText(ParamStr(1));
    if (TextEquals(commandWord, "A")) {
        AddFiles();
    } else if (TextEquals(commandWord, "S")) {
        MakeSelfExtracting();
    } else {
        Refuse("Unknown command: ", ParamStr(1));
    }
    Halt(0);
}
