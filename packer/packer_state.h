// The packer's run, the one record its stages share (PackerRun, handed to
// each by pointer), and the routines the driver and the stages share. What
// stays a file's own is that file's scratch: a file it reads through (the
// run time's ByteFile, 280 bytes), a header, a parse's position. The end
// rescues reach the run through one pointer each, since a rescue takes no
// parameters.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "hidden_name.h"
#include "lzh_decoder.h"
#include "runtime.h"
#include "short_text.h"

// How far a packing run has gone, so that every end but the successful one
// can undo what the run made and give the program its name back.
enum class PackStage : std::uint8_t {
    Checking,      // nothing touched yet
    Hidden,        // the program is under HiddenName; VEDERAZO.BAT being written
    ArchiveRun,    // run A may have left NAME.LZH
    ArchiveSound,  // NAME.LZH is whole
    ResultRun,     // run S may have left NAME.COM or NAME.EXE
    ResultSound,   // the result is sound: the program is inside it
};

// One run of the packer, a packing or an undo: everything its stages share,
// made once at the start of the run (packer_driver.cpp) and handed to each
// stage that needs it. It is a global of the driver's, not a local: on DOS
// the stack is a few KB, and the run holds the decoder and the work block.
struct PackerRun {
    ShortText progName;    // the program to pack, upper-cased; later the result's name
    ShortText hiddenName;  // the program's name while it is packed
    ShortText baseName;    // progName without its extension
    // How the command lines name the archiver: bare, or by the full path
    // where it was found when that was the packer's own folder.
    ShortText archiverCommand;
    std::int32_t originalSize;
    // The program's own date and time: the batch and the result get it too,
    // so that one program always packs to the same bytes.
    dos::DateTime programDate;
    std::int16_t paramIndex;    // next parameter to copy into the launcher batch
    std::uint32_t batchLength;  // bytes of VEDERAZO.BAT as written
    // The CRC-16 of the batch as written and of the program as measured: the
    // archive must hold exactly these, not what another run left there.
    std::uint16_t batchCrc;
    std::uint16_t programCrc;
    ByteFile workFile;  // measures, renames and erases files
    // What the program is beyond its name (the hidden copy is the same file
    // after the rename), and the permission bits the result is given.
    dos::FileIdentity programIdentity;
    dos::FileAccess programAccess;
    // The files run A and run S made, once checked as this run's own
    // (archive_verify.cpp): only they are ever erased by a failure road.
    bool archiveKnown;
    dos::FileIdentity archiveIdentity;
    bool resultKnown;
    const char* resultExtension;  // nullptr: the program's own name
    dos::FileIdentity resultIdentity;
    PackStage packStage;

    // The undo (/U): the packed file, what its archive holds, and the
    // decoder that reads it (packed_result.cpp sets them, undo_packing.cpp
    // restores).
    ByteFile packedFile;
    std::uint32_t packedSize;    // bytes of the packed file
    LzhMember programMember;     // the hidden copy's member
    ShortText packedParameters;  // as typed at packing time, "" for none
    LzhDecoder decoder;
    // One block for the stages' reads, none of which overlaps another's: the
    // program's CRC (launcher_batch.cpp), the result compared with the
    // archive in two halves (archive_verify.cpp), the batch the undo decodes
    // and the batch a cut run left (the first kBatchBytes).
    std::uint8_t workBlock[1024];
};
constexpr unsigned kWorkBlockBytes = sizeof PackerRun::workBlock;
// The batch a packing run writes holds two fixed lines, the hidden name
// with at most a command tail's words (each % doubled), and the hidden name
// again: well under this. A larger batch is none of ours and is never read
// whole.
constexpr unsigned kBatchBytes = 512;

// The error block, then the end of the run with exit code 1 (packer_state.cpp).
[[noreturn]] void FatalError(const ShortText& line1, const ShortText& line2);
// FatalError with one line.
[[noreturn]] void Refuse(const ShortText& line);
// NAME.LZH, from BaseName.
ShortText ArchiveName(const PackerRun* run);
// Erases the result of run S when this run checked it as its own, through
// the platform's calls directly, letting what fails pass; the stage is then
// Hidden (the program still under HiddenName). The archiver erases what it
// leaves cut; nothing else under the result's names is touched.
void EraseResultMade(PackerRun* run);
// Erases NAME.LZH when this run checked it as its own: the last step of a
// failure road, once the program has its name back.
void EraseArchiveMade(PackerRun* run);
// EraseResultMade, then the program gets its name back the same way, then
// EraseArchiveMade: the end rescue of the I/O failure report and of Ctrl-C.
void UndoRun();
// Sets UndoRun as the end rescue, for `run`.
void SetUndoRun(PackerRun* run);

// The driver (packer_driver.cpp).
void ShowBanner();
void ShowUsage();
// The stages, in the order the driver calls them.
bool IsSelfExtracting(PackerRun* run);    // already_packed.cpp
void CheckBeforePacking(PackerRun* run);  // preflight.cpp: names, parameters, files in the way
// preflight.cpp: whether DOS takes the name as a file's in the current
// folder (one dot, no drive, folder or refused character).
bool IsDosName(const ShortText& name);
// preflight.cpp: refuses with "NAME already exists." unless only "file not
// found" answers for the name.
void RequireFree(const ShortText& name);
// preflight.cpp: refuses when two host files answer to `name` (GAME.COM and
// game.com): DOS's name for either would be the other's too.
void RefuseCaseTwins(const ShortText& name);
// cut_run.cpp: a run cut short leaves the program under its hidden name
// alone. SFXWRAP NAME.EXT then says so and ends; /U gives it back.
void RefuseIfCutShort(PackerRun* run);
bool HasCutRun(PackerRun* run);
[[noreturn]] void RecoverCutRun(PackerRun* run);
void WriteLauncherBatch(PackerRun* run);  // launcher_batch.cpp: measure, hide, write the batch
[[noreturn]] void BuildArchive(
    PackerRun* run);  // archive_build.cpp: archive, verify, clean up, report, end
// archive_verify.cpp
bool IsWholeArchive(PackerRun* run, const ShortText& archiveName);
// `resultName` is ProgName with `extension` (nullptr: ProgName itself).
bool IsSoundResult(PackerRun* run, const ShortText& resultName, const char* extension,
                   const ShortText& archiveName);

// The undo, /U NAME.EXT with NAME.EXT in ProgName: undo_packing.cpp gives
// the program back and ends the run; packed_result.cpp checks NAME.EXT
// first, setting HiddenName, BaseName, ProgramDate and the undo's state.
[[noreturn]] void UndoPacking(PackerRun* run);
void ReadPackedResult(PackerRun* run);
// The undo's refusals (exit code 1, nothing touched).
[[noreturn]] void RefuseNotMade(PackerRun* run);
[[noreturn]] void RefuseDamaged(PackerRun* run);
