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
void UndoRescue()
{
    switch (stage) {
    case UndoStage::Checking:
    case UndoStage::Done: return;
    case UndoStage::Writing:
        if (copyFile.open) dos::Close(copyFile.handle);
        dos::EraseIfSame(HiddenName, copyIdentity);
        break;
    case UndoStage::CopySound:
    case UndoStage::Renamed:
        if (StillThere(ProgName))
            dos::EraseIfSame(stage == UndoStage::Renamed ? restoredName : HiddenName, copyIdentity);
        else if (stage == UndoStage::CopySound)
            dos::Rename(HiddenName, restoredName);
        break;
    case UndoStage::PackedErased: dos::Rename(HiddenName, restoredName); break;
    }
    stage = UndoStage::Done;
}

// NAME.EXT goes only while it is the file that was read and checked.
void ErasePacked()
{
    if (std::uint16_t error = dos::EraseIfSame(ProgName, packedIdentity))
        RunError(error, IoOp::Erase);
}

void WriteHiddenCopy()
{
    AssignFile(copyFile, HiddenName);
    // Made new: a file that came under the name since the check is not ours.
    if (CreateNewFile(copyFile) != 0) Refuse(Concat(HiddenName, " already exists."));
    copyIdentity = dos::FileIdentity{0, 0};
    stage = UndoStage::Writing;
    SetEndRescue(UndoRescue);
    copyIdentity = IdentityOfFile(copyFile);
    ResetFile(PackedFile);
    packedIdentity = IdentityOfFile(PackedFile);
    dos::FileAccess access{};
    if (std::uint16_t error = dos::AccessOf(PackedFile.handle, access))
        RunError(error, IoOp::FileDate);
    LzhOutput out{};
    out.file = &copyFile;
    LzhResult result = DecodeMember(Decoder, PackedFile, ProgramMember, out);
    CloseFile(PackedFile);
    if (result != LzhResult::Ok) {
        // NAME.EXT changed since it was checked.
        CloseFile(copyFile);
        if (std::uint16_t error = dos::EraseIfSame(HiddenName, copyIdentity))
            RunError(error, IoOp::Erase);
        stage = UndoStage::Checking;
        SetEndRescue(nullptr);
        RefuseDamaged();
    }
    // The packed file's permission bits, which are the program's.
    if (std::uint16_t error = dos::GiveAccess(copyFile.handle, access))
        RunError(error, IoOp::FileDate);
    SetFileDateTime(copyFile, ProgramDate);
    // On the disk before the packed file is erased.
    std::uint16_t flushed = dos::Commit(copyFile.handle);
    if (flushed != 0) RunError(flushed, IoOp::Write);
    CloseFile(copyFile);
    stage = UndoStage::CopySound;
}

void MoveIntoPlace()
{
    if (!TextEquals(restoredName, ProgName)) {
        AssignFile(WorkFile, HiddenName);
        RenameFile(WorkFile, restoredName);
        stage = UndoStage::Renamed;
        ErasePacked();
        stage = UndoStage::Done;
        return;
    }
    // The program's name is NAME.EXT's own: the packed file goes first.
    ErasePacked();
    stage = UndoStage::PackedErased;
    std::uint16_t error = dos::Rename(HiddenName, restoredName);
    if (error == 0) {
        stage = UndoStage::Done;
        return;
    }
    stage = UndoStage::Done;
    WriteLn();
    Write("ERROR: The program is left under the name ");
    Write(HiddenName);
    Write(": it could not be renamed ");
    Write(restoredName);
    WriteLn(".");
    RunError(error, IoOp::Rename);
}

}  // namespace

void RefuseNotMade()
{
    if (PackedFile.open) CloseFile(PackedFile);
    Refuse(Concat(ProgName, " was not made by SFXWRAP."));
}

void RefuseDamaged()
{
    if (PackedFile.open) CloseFile(PackedFile);
    Refuse(Concat(ProgName, " is damaged."));
}

void UndoPacking()
{
    if (!FileExists(ProgName)) {
        if (!FileReadable(ProgName) && HasCutRun()) RecoverCutRun();
        Refuse(Concat(ProgName, FileReadable(ProgName) ? " is read-only." : " not found."));
    }
    RefuseCaseTwins(ProgName);
    ReadPackedResult();
    restoredName = Concat(BaseName, RightPart(HiddenName, 4));
    RefuseCaseTwins(restoredName);
    RefuseCaseTwins(HiddenName);
    if (!TextEquals(restoredName, ProgName)) RequireFree(restoredName);
    RequireFree(HiddenName);

    WriteHiddenCopy();
    MoveIntoPlace();
    SetEndRescue(nullptr);

    Write("Restored ");
    Write(restoredName);
    Write(", ");
    Write(DecimalText(static_cast<std::int32_t>(ProgramMember.originalSize), 0));
    Write(" bytes, from ");
    Write(ProgName);
    Write(", ");
    Write(DecimalText(static_cast<std::int32_t>(PackedSize), 0));
    WriteLn(" bytes.");
    Write("Parameters it was packed with: ");
    if (PackedParameters.Empty())
        Write("none");
    else
        WriteShown(PackedParameters);
    WriteLn();
    Halt(0);
}
