// A packing run cut short (a kill, a power cut, a reset while the archiver
// ran) leaves the program only under its hidden name, maybe beside the batch
// and NAME.LZH of that run. SFXWRAP NAME.EXT then says so instead of "not
// found"; SFXWRAP /U NAME.EXT gives the program its name back and erases
// that run's batch and archive, each only when it is that run's.
#include "archiver_contract.h"
#include "dos_services.h"
#include "environment.h"
#include "lzh_decoder.h"
#include "lzh_header.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

bool NamesHidden(PackerRun* run)
{
    if (FirstDot(run->progName) == 0 || !IsDosName(run->progName)) return false;
    run->hiddenName = HiddenNameOf(run->progName);
    run->baseName = LeftPart(run->progName, FirstDot(run->progName) - 1);
    return IsDosName(run->hiddenName);
}

// Takes `count` bytes from the front (`fromEnd` false) or the back of the
// bytes left, when they are there.
bool Take(const std::uint8_t*& front, unsigned& left, const void* bytes, unsigned count,
          bool fromEnd)
{
    if (count > left) return false;
    const std::uint8_t* at = fromEnd ? front + left - count : front;
    const std::uint8_t* want = static_cast<const std::uint8_t*>(bytes);
    for (unsigned i = 0; i < count; ++i)
        if (at[i] != want[i]) return false;
    if (!fromEnd) front += count;
    left -= count;
    return true;
}

// The batch of the run that hid the program: its lines start the hidden
// copy and erase it, then the batch. Read whole, known by its identity.
bool IsThatRunsBatch(PackerRun* run, dos::FileIdentity& identity)
{
    ByteFile batch{};
    AssignFile(batch, MakeText(kLauncherBatchName));
    if (TryResetFile(batch) != 0) return false;
    unsigned left = ReadBlock(batch, run->workBlock, kBatchBytes);
    identity = IdentityOfFile(batch);
    CloseFile(batch);
    const std::uint8_t* front = run->workBlock;
    static const char kLastLine[] = "\r\nDEL      VEDERAZO.BAT\r\n";
    return left < kBatchBytes && Take(front, left, "@echo off\r\n", 11, false) &&
           Take(front, left, run->hiddenName.ch, run->hiddenName.len, false) && left > 0 &&
           (*front == ' ' || *front == '\r') &&
           Take(front, left, kLastLine, sizeof kLastLine - 1, true) &&
           Take(front, left, run->hiddenName.ch, run->hiddenName.len, true) &&
           Take(front, left, "\r\nDEL     ", 10, true);
}

// NAME.LZH as run A leaves it, whole or cut: empty (cut at once), or a
// first member named as the batch or the hidden copy.
bool IsThatRunsArchive(PackerRun* run, dos::FileIdentity& identity)
{
    ByteFile archive{};
    AssignFile(archive, ArchiveName(run));
    if (TryResetFile(archive) != 0) return false;
    identity = IdentityOfFile(archive);
    std::uint32_t size = FileSizeOf(archive);
    LzhHeader header;
    // A first header cut inside its data still names its member.
    bool read = size != 0 && ReadLzhHeader(archive, 0, size, header) == LzhStep::Member;
    CloseFile(archive);
    if (size == 0) return true;
    if (!read) return false;
    ShortText name = UpperText(header.name);
    return TextEquals(name, kLauncherBatchName) || TextEquals(name, run->hiddenName);
}

}  // namespace

bool HasCutRun(PackerRun* run) { return NamesHidden(run) && FileExists(run->hiddenName); }

void RefuseIfCutShort(PackerRun* run)
{
    if (!HasCutRun(run)) return;
    ShortText line = run->progName;
    AppendText(line, " is left as ");
    AppendText(line, run->hiddenName);
    AppendText(line, ": SFXWRAP /U ");
    AppendText(line, run->progName);
    AppendText(line, " gives it back.");
    Refuse(line);
}

void RecoverCutRun(PackerRun* run)
{
    RefuseCaseTwins(run->progName);
    RefuseCaseTwins(run->hiddenName);
    dos::FileIdentity batchIdentity{};
    dos::FileIdentity archiveIdentity{};
    bool batchToErase = IsThatRunsBatch(run, batchIdentity);
    bool archiveToErase = IsThatRunsArchive(run, archiveIdentity);
    // The rename moves no byte: the program is whole under one name or the
    // other at every moment.
    AssignFile(run->workFile, run->hiddenName);
    RenameFile(run->workFile, run->progName);
    if (batchToErase) {
        EraseIfStillSame(MakeText(kLauncherBatchName), batchIdentity);
    }
    if (archiveToErase) {
        EraseIfStillSame(ArchiveName(run), archiveIdentity);
    }
    Write("Restored ");
    Write(run->progName);
    Write(" from ");
    Write(run->hiddenName);
    WriteLn(", where a run cut short had left it.");
    Halt(0);
}
