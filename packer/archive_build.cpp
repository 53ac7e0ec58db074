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
ShortText LeftByArchiver(PackerRun* run)
{
    const char* extensions[] = {kArchiveExtension, "COM", "EXE"};
    for (const char* extension : extensions) {
        ShortText name = ReplaceExtension(run->progName, MakeText(extension));
        if (!TextEquals(name, run->progName) && OpenAnswer(name) == 0)
            return Concat(name, " stays: it is not what this run wrote.");
    }
    return MakeText("");
}

// A failure road: the result this run checked as its own goes, the program
// gets its own name back, and then this run's NAME.LZH goes, before the
// failure is shown. A rename that fails (a file came under the program's
// name) leaves the program hidden and says where.
[[noreturn]] void FailRun(PackerRun* run, const char* message)
{
    EraseResultMade(run);
    std::uint16_t error = dos::Rename(run->hiddenName, run->progName);
    run->packStage = PackStage::Checking;
    SetEndRescue(nullptr);
    if (error != 0) {
        WriteLn();
        Write("ERROR: The program is left under the name ");
        Write(run->hiddenName);
        Write(": it could not be renamed ");
        Write(run->progName);
        WriteLn(".");
        RunError(error, IoOp::Rename);
    }
    EraseArchiveMade(run);
    FatalError(MakeText(message), LeftByArchiver(run));
}

// The self-extracting file: the program's own name, else the extension
// COM, else EXE, the first that is sound (another program may have saved a
// file under one of them); empty when none is.
ShortText FindResult(PackerRun* run)
{
    const char* extensions[] = {nullptr, "COM", "EXE"};
    for (const char* extension : extensions) {
        ShortText name = extension == nullptr
                             ? run->progName
                             : ReplaceExtension(run->progName, MakeText(extension));
        if (FileExists(name) && IsSoundResult(run, name, extension, ArchiveName(run))) return name;
    }
    return MakeText("");
}

void WriteReport(PackerRun* run)
{
    WriteLn();
    WriteLn("Operation complete:");
    Write("   Original Size:   ");
    WriteLn(DecimalText(run->originalSize, 10));
    Write("   Compressed Size: ");
    WriteLn(DecimalText(compressedSize, 10));
    // Signed 32-bit difference, wrapping as the size fields do.
    std::int32_t saved = static_cast<std::int32_t>(static_cast<std::uint32_t>(run->originalSize) -
                                                   static_cast<std::uint32_t>(compressedSize));
    Write("   ");
    Write(DecimalText(saved, 0));
    WriteLn(" bytes saved.");
    WriteLn();
}

}  // namespace

void BuildArchive(PackerRun* run)
{
    WriteLn("Compressing archive.");

    commandLine = Concat(run->archiverCommand, kBuildArchiveWord);
    AppendText(commandLine, run->baseName);
    AppendChar(commandLine, ' ');
    AppendText(commandLine, kLauncherBatchName);
    AppendChar(commandLine, ' ');
    AppendText(commandLine, run->hiddenName);
    Echo(commandLine);
    run->packStage = PackStage::ArchiveRun;
    runStatus = RunCommand(commandLine);
    // Only a whole archive that holds both files counts as built. It is
    // checked whatever the status says: what holds exactly this run's files
    // is this run's, and a failure road erases it.
    bool whole = IsWholeArchive(run, ArchiveName(run));
    if (runStatus != 0 || !whole) FailRun(run, "Compression not successful.");
    run->packStage = PackStage::ArchiveSound;
    WriteLn("Compression successful.");
    WriteLn("Creating self-extracting file.");

    commandLine = Concat(run->archiverCommand, kMakeSelfExtractingWord);
    AppendText(commandLine, run->baseName);
    Echo(commandLine);
    run->packStage = PackStage::ResultRun;
    runStatus = RunCommand(commandLine);
    // Nothing is erased before the result is known to be sound: it must pass
    // the checker's own test and carry NAME.LZH byte for byte.
    ShortText result = FindResult(run);
    if (runStatus != 0 || result.Empty())
        FailRun(run, "Creation of self-extracting file not successful.");
    // Measured and given the program's date while a failure still erases it
    // and gives the program back.
    AssignFile(run->workFile, result);
    ResetFile(run->workFile);
    compressedSize = static_cast<std::int32_t>(FileSizeOf(run->workFile));
    // The program's permission bits: a program only its owner may read or
    // run stays so once packed.
    if (dos::GiveAccess(run->workFile.handle, run->programAccess) != 0)
        FailRun(run, "Creation of self-extracting file not successful.");
    SetFileDateTime(run->workFile, run->programDate);
    // On the disk before the only other copies are erased: a write the
    // system reports late (a network drive, a failing disk) fails the run
    // here, with the program still there to give back.
    std::uint16_t flushed = dos::Commit(run->workFile.handle);
    CloseFile(run->workFile);
    if (flushed != 0) FailRun(run, "Creation of self-extracting file not successful.");
    run->packStage = PackStage::ResultSound;
    SetEndRescue(nullptr);
    WriteLn("Creation of self-extracting file successful.");
    WriteLn("Deleting old files.");

    commandLine = Concat(MakeText("DEL     "), ArchiveName(run));
    Echo(commandLine);
    EraseIfStillSame(ArchiveName(run), run->archiveIdentity);
    commandLine = Concat(MakeText("DEL     "), run->hiddenName);
    Echo(commandLine);
    EraseIfStillSame(run->hiddenName, run->programIdentity);

    run->progName = result;
    WriteReport(run);
    Halt(0);
}
