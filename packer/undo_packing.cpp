// SFXWRAP /U NAME.EXT: gives back the program that a packing run put into
// NAME.EXT. The program is written under its hidden name (a new file),
// checked, dated and flushed; only then does NAME.EXT go, and the copy take
// the program's own name. At every step one of the two is whole on the
// disk, and a run that does not end in success leaves NAME.EXT as it was.
#include "dos_services.h"
#include "environment.h"
#include "lzh_decoder.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

// How far the undo has gone, for the end rescue.
enum class UndoStage : std::uint8_t {
    Checking,      // nothing touched
    Writing,       // the hidden copy made by this run, not yet sound
    CopySound,     // the copy is whole and closed; NAME.EXT untouched
    Renamed,       // the copy has the program's name; NAME.EXT not yet erased
    PackedErased,  // NAME.EXT (the program's own name) erased; the copy still hidden
    Done,
};

UndoStage stage;
ShortText restoredName;  // BASE plus the hidden copy's extension
ByteFile copyFile;
dos::FileIdentity copyIdentity;    // the copy this run made
dos::FileIdentity packedIdentity;  // NAME.EXT as it was read

bool StillThere(const ShortText& name)
{
    dos::Handle handle = 0;
    if (dos::Open(name, dos::kAccessRead, handle) != 0) return false;
    dos::Close(handle);
    return true;
}

// The end rescue: through the platform's calls, letting what fails pass.
// While NAME.EXT is there the copy goes; once it is gone the copy is all
// the user has, and it takes the program's name.
// The run the undo's end rescue sees: the rescue takes no parameters.
PackerRun* undoneRun;

void UndoRescue()
{
    PackerRun* run = undoneRun;
    switch (stage) {
    case UndoStage::Checking:
    case UndoStage::Done: return;
    case UndoStage::Writing:
        if (copyFile.open) dos::Close(copyFile.handle);
        dos::EraseIfSame(run->hiddenName, copyIdentity);
        break;
    case UndoStage::CopySound:
    case UndoStage::Renamed:
        if (StillThere(run->progName))
            dos::EraseIfSame(stage == UndoStage::Renamed ? restoredName : run->hiddenName,
                             copyIdentity);
        else if (stage == UndoStage::CopySound)
            dos::Rename(run->hiddenName, restoredName);
        break;
    case UndoStage::PackedErased: dos::Rename(run->hiddenName, restoredName); break;
    }
    stage = UndoStage::Done;
}

// NAME.EXT goes only while it is the file that was read and checked.
void ErasePacked(PackerRun* run) { EraseIfStillSame(run->progName, packedIdentity); }

void WriteHiddenCopy(PackerRun* run)
{
    AssignFile(copyFile, run->hiddenName);
    // Made new: a file that came under the name since the check is not ours.
    if (CreateNewFile(copyFile) != 0) Refuse(Concat(run->hiddenName, " already exists."));
    copyIdentity = dos::FileIdentity{0, 0};
    stage = UndoStage::Writing;
    undoneRun = run;
    SetEndRescue(UndoRescue);
    copyIdentity = IdentityOfFile(copyFile);
    ResetFile(run->packedFile);
    packedIdentity = IdentityOfFile(run->packedFile);
    dos::FileAccess access{};
    if (std::uint16_t error = dos::AccessOf(run->packedFile.handle, access))
        RunError(error, IoOp::FileDate);
    LzhOutput out{};
    out.file = &copyFile;
    LzhResult result = DecodeMember(run->decoder, run->packedFile, run->programMember, out);
    CloseFile(run->packedFile);
    if (result != LzhResult::Ok) {
        // NAME.EXT changed since it was checked.
        CloseFile(copyFile);
        EraseIfStillSame(run->hiddenName, copyIdentity);
        stage = UndoStage::Checking;
        SetEndRescue(nullptr);
        RefuseDamaged(run);
    }
    // The packed file's permission bits, which are the program's.
    if (std::uint16_t error = dos::GiveAccess(copyFile.handle, access))
        RunError(error, IoOp::FileDate);
    SetFileDateTime(copyFile, run->programDate);
    // On the disk before the packed file is erased.
    std::uint16_t flushed = dos::Commit(copyFile.handle);
    if (flushed != 0) RunError(flushed, IoOp::Write);
    CloseFile(copyFile);
    stage = UndoStage::CopySound;
}

void MoveIntoPlace(PackerRun* run)
{
    if (!TextEquals(restoredName, run->progName)) {
        AssignFile(run->workFile, run->hiddenName);
        RenameFile(run->workFile, restoredName);
        stage = UndoStage::Renamed;
        ErasePacked(run);
        stage = UndoStage::Done;
        return;
    }
    // The program's name is NAME.EXT's own: the packed file goes first.
    ErasePacked(run);
    stage = UndoStage::PackedErased;
    std::uint16_t error = dos::Rename(run->hiddenName, restoredName);
    if (error == 0) {
        stage = UndoStage::Done;
        return;
    }
    stage = UndoStage::Done;
    WriteLn();
    Write("ERROR: The program is left under the name ");
    Write(run->hiddenName);
    Write(": it could not be renamed ");
    Write(restoredName);
    WriteLn(".");
    RunError(error, IoOp::Rename);
}

}  // namespace

void RefuseNotMade(PackerRun* run)
{
    if (run->packedFile.open) CloseFile(run->packedFile);
    Refuse(Concat(run->progName, " was not made by SFXWRAP."));
}

void RefuseDamaged(PackerRun* run)
{
    if (run->packedFile.open) CloseFile(run->packedFile);
    Refuse(Concat(run->progName, " is damaged."));
}

void UndoPacking(PackerRun* run)
{
    if (!FileExists(run->progName)) {
        if (!FileReadable(run->progName) && HasCutRun(run)) RecoverCutRun(run);
        Refuse(
            Concat(run->progName, FileReadable(run->progName) ? " is read-only." : " not found."));
    }
    RefuseCaseTwins(run->progName);
    ReadPackedResult(run);
    restoredName = Concat(run->baseName, RightPart(run->hiddenName, 4));
    RefuseCaseTwins(restoredName);
    RefuseCaseTwins(run->hiddenName);
    if (!TextEquals(restoredName, run->progName)) RequireFree(restoredName);
    RequireFree(run->hiddenName);

    WriteHiddenCopy(run);
    MoveIntoPlace(run);
    SetEndRescue(nullptr);

    Write("Restored ");
    Write(restoredName);
    Write(", ");
    Write(DecimalText(static_cast<std::int32_t>(run->programMember.originalSize), 0));
    Write(" bytes, from ");
    Write(run->progName);
    Write(", ");
    Write(DecimalText(static_cast<std::int32_t>(run->packedSize), 0));
    WriteLn(" bytes.");
    Write("Parameters it was packed with: ");
    if (run->packedParameters.Empty())
        Write("none");
    else
        WriteShown(run->packedParameters);
    WriteLn();
    Halt(0);
}
