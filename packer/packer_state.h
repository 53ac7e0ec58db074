// The packer's module-level state that more than one of its files reads or
// sets, and the routines the driver and the stages share. A variable that
// one file alone uses lives in that file.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "hidden_name.h"
#include "lzh_decoder.h"
#include "runtime.h"
#include "short_text.h"

extern ShortText ProgName;    // the program to pack, upper-cased; later the result's name
extern ShortText HiddenName;  // the program's name while it is packed
extern ShortText BaseName;    // ProgName without its extension
// How the command lines name the archiver: bare, or by the full path where
// it was found when that was the packer's own folder.
extern ShortText ArchiverCommand;
extern std::int32_t OriginalSize;
// The program's own date and time: the batch and the result get it too, so
// that one program always packs to the same bytes.
extern dos::DateTime ProgramDate;
extern std::int16_t ParamIndex;    // next parameter to copy into the launcher batch
extern std::uint32_t BatchLength;  // bytes of VEDERAZO.BAT as written
// The CRC-16 of the batch as written and of the program as measured: the
// archive must hold exactly these, not what another run left in the folder.
extern std::uint16_t BatchCrc;
extern std::uint16_t ProgramCrc;
extern ByteFile WorkFile;  // measures, renames and erases files
// What the program is beyond its name (the hidden copy is the same file
// after the rename), and the permission bits the result is given.
extern dos::FileIdentity ProgramIdentity;
extern dos::FileAccess ProgramAccess;
// The files run A and run S made, once checked as this run's own
// (archive_verify.cpp): only they are ever erased by a failure road.
extern bool ArchiveKnown;
extern dos::FileIdentity ArchiveIdentity;
extern bool ResultKnown;
extern const char* ResultExtension;  // nullptr: the program's own name
extern dos::FileIdentity ResultIdentity;

// The undo (/U): the packed file, what its archive holds, and the decoder
// that reads it (packed_result.cpp sets them, undo_packing.cpp restores).
extern ByteFile PackedFile;
extern std::uint32_t PackedSize;    // bytes of the packed file
extern LzhMember ProgramMember;     // the hidden copy's member
extern ShortText PackedParameters;  // as typed at packing time, "" for none
extern LzhDecoder Decoder;
// One block for the stages' reads, none of which overlaps another's: the
// program's CRC (launcher_batch.cpp), the result compared with the archive
// in two halves (archive_verify.cpp), the batch the undo decodes and the
// batch a cut run left (the first kBatchBytes). On DOS the image, its data,
// the copy of the environment and the stack share one segment.
constexpr unsigned kWorkBlockBytes = 1024;
extern std::uint8_t WorkBlock[kWorkBlockBytes];
// The batch a packing run writes holds two fixed lines, the hidden name
// with at most a command tail's words (each % doubled), and the hidden name
// again: well under this. A larger batch is none of ours and is never read
// whole.
constexpr unsigned kBatchBytes = 512;
std::uint8_t* const BatchBytes = WorkBlock;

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
extern PackStage Stage;

// The error block, then the end of the run with exit code 1 (packer_state.cpp).
[[noreturn]] void FatalError(const ShortText& line1, const ShortText& line2);
// FatalError with one line.
[[noreturn]] void Refuse(const ShortText& line);
// NAME.LZH, from BaseName.
ShortText ArchiveName();
// Erases the result of run S when this run checked it as its own, through
// the platform's calls directly, letting what fails pass; the stage is then
// Hidden (the program still under HiddenName). The archiver erases what it
// leaves cut; nothing else under the result's names is touched.
void EraseResultMade();
// Erases NAME.LZH when this run checked it as its own: the last step of a
// failure road, once the program has its name back.
void EraseArchiveMade();
// EraseResultMade, then the program gets its name back the same way, then
// EraseArchiveMade: the end rescue of the I/O failure report and of Ctrl-C.
void UndoRun();

// The driver (packer_driver.cpp).
void ShowBanner();
void ShowUsage();
// The stages, in the order the driver calls them.
bool IsSelfExtracting();    // already_packed.cpp
void CheckBeforePacking();  // preflight.cpp: names, parameters, files in the way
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
void RefuseIfCutShort();
bool HasCutRun();
[[noreturn]] void RecoverCutRun();
void WriteLauncherBatch();         // launcher_batch.cpp: measure, hide, write the batch
[[noreturn]] void BuildArchive();  // archive_build.cpp: archive, verify, clean up, report, end
// archive_verify.cpp
bool IsWholeArchive(const ShortText& archiveName);
// `resultName` is ProgName with `extension` (nullptr: ProgName itself).
bool IsSoundResult(const ShortText& resultName, const char* extension,
                   const ShortText& archiveName);

// The undo, /U NAME.EXT with NAME.EXT in ProgName: undo_packing.cpp gives
// the program back and ends the run; packed_result.cpp checks NAME.EXT
// first, setting HiddenName, BaseName, ProgramDate and the undo's state.
[[noreturn]] void UndoPacking();
void ReadPackedResult();
// The undo's refusals (exit code 1, nothing touched).
[[noreturn]] void RefuseNotMade();
[[noreturn]] void RefuseDamaged();
