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

ShortText CommandLine;  // the command line last built and echoed
std::int16_t RunStatus;
std::int32_t CompressedSize;

void Echo(const ShortText& line)
{
    Write("   ");
    WriteLn(line);
}

void EraseNamed(const ShortText& name)
{
    AssignFile(WorkFile, name);
    EraseFile(WorkFile);
}

ShortText ArchiveName() { return Concat(Concat(BaseName, "."), kArchiveExtension); }

// A failure road: what this run made and is not sound goes, and the program
// gets its own name back (a failure of that rename is reported), before the
// failure is shown.
[[noreturn]] void FailRun(const char* message)
{
    EraseUnsound();
    AssignFile(WorkFile, HiddenName);
    RenameFile(WorkFile, ProgName);
    Stage = PackStage::Checking;
    SetEndRescue(nullptr);
    FatalError(MakeText(message), MakeText(""));
}

// The self-extracting file: the program's own name, else the extension
// COM, else EXE; empty when there is none.
ShortText FindResult()
{
    if (FileExists(ProgName)) return ProgName;
    ShortText name = ReplaceExtension(ProgName, MakeText("COM"));
    if (FileExists(name)) return name;
    name = ReplaceExtension(ProgName, MakeText("EXE"));
    if (FileExists(name)) return name;
    return MakeText("");
}

void WriteReport()
{
    WriteLn();
    WriteLn("Operation complete:");
    Write("   Original Size:   ");
    WriteLn(DecimalText(OriginalSize, 10));
    Write("   Compressed Size: ");
    WriteLn(DecimalText(CompressedSize, 10));
    // Signed 32-bit difference, wrapping as the size fields do.
    std::int32_t saved = static_cast<std::int32_t>(static_cast<std::uint32_t>(OriginalSize) -
                                                   static_cast<std::uint32_t>(CompressedSize));
    Write("   ");
    Write(DecimalText(saved, 0));
    WriteLn(" bytes saved.");
    WriteLn();
}

}  // namespace

void BuildArchive()
{
    WriteLn("Compressing archive.");

    CommandLine = Concat(ArchiverCommand, kBuildArchiveWord);
    AppendText(CommandLine, BaseName);
    AppendChar(CommandLine, ' ');
    AppendText(CommandLine, kLauncherBatchName);
    AppendChar(CommandLine, ' ');
    AppendText(CommandLine, HiddenName);
    Echo(CommandLine);
    Stage = PackStage::ArchiveRun;
    RunStatus = RunCommand(CommandLine);
    // Only a whole archive that holds both files counts as built.
    if (RunStatus != 0 || !IsWholeArchive(ArchiveName())) FailRun("Compression not successful.");
    Stage = PackStage::ArchiveSound;
    WriteLn("Compression successful.");
    WriteLn("Creating self-extracting file.");

    CommandLine = Concat(ArchiverCommand, kMakeSelfExtractingWord);
    AppendText(CommandLine, BaseName);
    Echo(CommandLine);
    Stage = PackStage::ResultRun;
    RunStatus = RunCommand(CommandLine);
    // Nothing is erased before the result is known to be sound: it must pass
    // the checker's own test and carry NAME.LZH byte for byte.
    ShortText result = FindResult();
    if (RunStatus != 0 || result.Empty() || !IsSoundResult(result, ArchiveName()))
        FailRun("Creation of self-extracting file not successful.");
    // Measured and given the program's date while a failure still erases it
    // and gives the program back.
    AssignFile(WorkFile, result);
    ResetFile(WorkFile);
    CompressedSize = static_cast<std::int32_t>(FileSizeOf(WorkFile));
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

    CommandLine = Concat(MakeText("DEL     "), ArchiveName());
    Echo(CommandLine);
    EraseNamed(ArchiveName());
    CommandLine = Concat(MakeText("DEL     "), HiddenName);
    Echo(CommandLine);
    EraseNamed(HiddenName);

    ProgName = result;
    WriteReport();
    Halt(0);
}
