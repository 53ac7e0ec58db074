// Has the archiver build NAME.LZH and turn it into the self-extracting
// file, checks what each run left, gives the result the program's date,
// removes the intermediate files and reports the sizes.
#include "archiver_contract.h"
#include "dos_services.h"
#include "environment.h"
#include "packer_state.h"
#include "run_command.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

ShortText commandLine;  // the command line last built and echoed
std::int16_t runStatus;
std::int32_t compressedSize;

void Echo(const ShortText& line)
{
    Write("   ");
    WriteLn(line);
}

// A second line for a failure road that leaves a file under the archive's
// or the result's name: this run did not check it as its own, so it stays,
// and the user is told whose it is.
ShortText LeftByArchiver()
{
    const char* extensions[] = {kArchiveExtension, "COM", "EXE"};
    for (const char* extension : extensions) {
        ShortText name = ReplaceExtension(ProgName, MakeText(extension));
        if (!TextEquals(name, ProgName) && OpenAnswer(name) == 0)
            return Concat(name, " stays: it is not what this run wrote.");
    }
    return MakeText("");
}

// A failure road: the result this run checked as its own goes, the program
// gets its own name back, and then this run's NAME.LZH goes, before the
// failure is shown. A rename that fails (a file came under the program's
// name) leaves the program hidden and says where.
[[noreturn]] void FailRun(const char* message)
{
    EraseResultMade();
    std::uint16_t error = dos::Rename(HiddenName, ProgName);
    Stage = PackStage::Checking;
    SetEndRescue(nullptr);
    if (error != 0) {
        WriteLn();
        Write("ERROR: The program is left under the name ");
        Write(HiddenName);
        Write(": it could not be renamed ");
        Write(ProgName);
        WriteLn(".");
        RunError(error, IoOp::Rename);
    }
    EraseArchiveMade();
    FatalError(MakeText(message), LeftByArchiver());
}

// Erases a file this run made and checked, only while it is that file.
void EraseOwn(const ShortText& name, const dos::FileIdentity& identity)
{
    if (std::uint16_t error = dos::EraseIfSame(name, identity)) RunError(error, IoOp::Erase);
}

// The self-extracting file: the program's own name, else the extension
// COM, else EXE, the first that is sound (another program may have saved a
// file under one of them); empty when none is.
ShortText FindResult()
{
    const char* extensions[] = {nullptr, "COM", "EXE"};
    for (const char* extension : extensions) {
        ShortText name =
            extension == nullptr ? ProgName : ReplaceExtension(ProgName, MakeText(extension));
        if (FileExists(name) && IsSoundResult(name, extension, ArchiveName())) return name;
    }
    return MakeText("");
}

void WriteReport()
{
    WriteLn();
    WriteLn("Operation complete:");
    Write("   Original Size:   ");
    WriteLn(DecimalText(OriginalSize, 10));
    Write("   Compressed Size: ");
    WriteLn(DecimalText(compressedSize, 10));
    // Signed 32-bit difference, wrapping as the size fields do.
    std::int32_t saved = static_cast<std::int32_t>(static_cast<std::uint32_t>(OriginalSize) -
                                                   static_cast<std::uint32_t>(compressedSize));
    Write("   ");
    Write(DecimalText(saved, 0));
    WriteLn(" bytes saved.");
    WriteLn();
}

}  // namespace

void BuildArchive()
{
    WriteLn("Compressing archive.");

    commandLine = Concat(ArchiverCommand, kBuildArchiveWord);
    AppendText(commandLine, BaseName);
    AppendChar(commandLine, ' ');
    AppendText(commandLine, kLauncherBatchName);
    AppendChar(commandLine, ' ');
    AppendText(commandLine, HiddenName);
    Echo(commandLine);
    Stage = PackStage::ArchiveRun;
    runStatus = RunCommand(commandLine);
    // Only a whole archive that holds both files counts as built. It is
    // checked whatever the status says: what holds exactly this run's files
    // is this run's, and a failure road erases it.
    bool whole = IsWholeArchive(ArchiveName());
    if (runStatus != 0 || !whole) FailRun("Compression not successful.");
    Stage = PackStage::ArchiveSound;
    WriteLn("Compression successful.");
    WriteLn("Creating self-extracting file.");

    commandLine = Concat(ArchiverCommand, kMakeSelfExtractingWord);
    AppendText(commandLine, BaseName);
    Echo(commandLine);
    Stage = PackStage::ResultRun;
    runStatus = RunCommand(commandLine);
    // Nothing is erased before the result is known to be sound: it must pass
    // the checker's own test and carry NAME.LZH byte for byte.
    ShortText result = FindResult();
    if (runStatus != 0 || result.Empty())
        FailRun("Creation of self-extracting file not successful.");
    // Measured and given the program's date while a failure still erases it
    // and gives the program back.
    AssignFile(WorkFile, result);
    ResetFile(WorkFile);
    compressedSize = static_cast<std::int32_t>(FileSizeOf(WorkFile));
    // The program's permission bits: a program only its owner may read or
    // run stays so once packed.
    if (dos::GiveAccess(WorkFile.handle, ProgramAccess) != 0)
        FailRun("Creation of self-extracting file not successful.");
    SetFileDateTime(WorkFile, ProgramDate);
    // On the disk before the only other copies are erased: a write the
    // system reports late (a network drive, a failing disk) fails the run
    // here, with the program still there to give back.
    std::uint16_t flushed = dos::Commit(WorkFile.handle);
    CloseFile(WorkFile);
    if (flushed != 0) FailRun("Creation of self-extracting file not successful.");
    Stage = PackStage::ResultSound;
    SetEndRescue(nullptr);
    WriteLn("Creation of self-extracting file successful.");
    WriteLn("Deleting old files.");

    commandLine = Concat(MakeText("DEL     "), ArchiveName());
    Echo(commandLine);
    EraseOwn(ArchiveName(), ArchiveIdentity);
    commandLine = Concat(MakeText("DEL     "), HiddenName);
    Echo(commandLine);
    EraseOwn(HiddenName, ProgramIdentity);

    ProgName = result;
    WriteReport();
    Halt(0);
}
