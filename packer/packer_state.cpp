// The packer's shared state, the one road of every refusal and failure, and
// the undoing of a run that does not end in success. Plain data, zero at start.
#include "packer_state.h"

#include "archiver_contract.h"
#include "dos_services.h"
#include "text_helpers.h"

ShortText ArchiveName(const PackerRun* run)
{
    return Concat(Concat(run->baseName, "."), kArchiveExtension);
}

void EraseResultMade(PackerRun* run)
{
    // A name that was free before the run is not therefore this run's: only
    // the file checked as the result, while it is still that file.
    if (run->packStage == PackStage::ResultRun && run->resultKnown)
        dos::EraseIfSame(run->resultExtension == nullptr
                             ? run->progName
                             : ReplaceExtension(run->progName, MakeText(run->resultExtension)),
                         run->resultIdentity);
    run->resultKnown = false;
    if (run->packStage != PackStage::Checking && run->packStage != PackStage::ResultSound)
        run->packStage = PackStage::Hidden;
}

void EraseArchiveMade(PackerRun* run)
{
    if (run->archiveKnown) dos::EraseIfSame(ArchiveName(run), run->archiveIdentity);
    run->archiveKnown = false;
}

namespace {

// The run the end rescue gives back: the rescue takes no parameters.
PackerRun* rescuedRun;

}  // namespace

void SetUndoRun(PackerRun* run)
{
    rescuedRun = run;
    SetEndRescue(UndoRun);
}

void UndoRun()
{
    PackerRun* run = rescuedRun;
    if (run->packStage == PackStage::Checking || run->packStage == PackStage::ResultSound) return;
    EraseResultMade(run);
    if (dos::Rename(run->hiddenName, run->progName) == 0) EraseArchiveMade(run);
    run->packStage = PackStage::Checking;
}

void FatalError(const ShortText& line1, const ShortText& line2)
{
    WriteLn();
    Write("ERROR: ");
    WriteLn(line1);
    if (!line2.Empty()) WriteLn(line2);
    WriteLn();
    WriteLn("Invoke SFXWRAP without parameters for brief instructions.");
    WriteLn();
    Halt(1);
}

void Refuse(const ShortText& line) { FatalError(line, MakeText("")); }
