// The member walk: is the file self-extracting, and does its archive hold a
// member named like a batch that the stub would run?
#include "archiver_contract.h"
#include "checker_state.h"
#include "lzh_header.h"
#include "report_sink.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

StubHeader currentHeader;     // fixed part of the member header last read
std::uint8_t nameBuffer[13];  // first 13 bytes of its name, blank-padded
ShortText memberName;
std::uint8_t fieldAt130[kBatchFieldLength];
std::uint8_t fieldAt98[kBatchFieldLength];

void ReadBatchField(std::uint32_t position, std::uint8_t (&field)[kBatchFieldLength])
{
    // Zeros where a short file delivers nothing: only bytes of this file count.
    for (std::uint8_t& b : field) b = 0;
    SeekFile(CurrentFile, position);
    ReadBlock(CurrentFile, field, kBatchFieldLength);
}

// Reads the name of the member whose fixed part is in currentHeader; the
// file stands right behind that fixed part.
void ReadMemberName()
{
    for (std::uint8_t& b : nameBuffer) b = ' ';
    // Bytes beyond the 13th are passed over by the seek to the next header.
    std::uint16_t wanted = currentHeader.bytes[kNameLengthOffset];
    if (wanted > sizeof nameBuffer) wanted = sizeof nameBuffer;
    if (wanted != 0) ReadBlock(CurrentFile, nameBuffer, wanted);
    memberName = UpperText(TrimText(MakeText(nameBuffer, sizeof nameBuffer)));
}

// True when a member's name equals a stub name; memberName then holds it.
// The walk is the stub's own (lzh_header.h): a next position that wraps at
// 2^32 is read where it lands, as the stub's rule has it, so that a batch
// header met there is found. A walk that comes back to a header it has read
// runs in a circle: it ends when it meets the position it last saved, which
// is saved again at each power of two of its steps (Brent's way), so that
// every header of the circle has been read by then. Each pass costs at most
// two reads; packed data is never read.
bool WalkMembers(const CheckerRun* run)
{
    std::uint32_t position = run->archiveOffset;
    std::uint32_t saved = position;
    std::uint32_t steps = 0;
    std::uint32_t power = 1;
    for (;;) {
        // The end mark, or a file that ends inside a fixed part or breaks the chain.
        if (ReadStubHeader(CurrentFile, position, currentHeader) != StubStep::Member) return false;
        ReadMemberName();
        if (TextEquals(memberName, run->stubNameAt130) || TextEquals(memberName, run->stubNameAt98))
            return true;
        position = StubNextPosition(position, currentHeader);
        if (position == saved) return false;
        if (++steps == power) {
            saved = position;
            steps = 0;
            power *= 2;
        }
    }
}

}  // namespace

namespace {

}  // namespace

void ExamineFile(CheckerRun* run)
{
    if (!run->scan) {
        ResetFile(CurrentFile);
    } else if (std::uint16_t status = TryResetFile(CurrentFile)) {
        ReportUnreadableCode(run, status);
        return;
    }
    // A device (CON, NUL; on the host a FIFO) is never read: a read could
    // wait for ever, and what it gave would be no file's bytes.
    if (IsDevice(CurrentFile)) {
        run->sink->notSfx(run);
        return;
    }
    ReadBatchField(kExeBatchFieldOffset, fieldAt130);
    ReadBatchField(kComBatchFieldOffset, fieldAt98);
    HeaderBuffer first;
    std::uint32_t offset = LocateArchive(CurrentFile, first);
    if (offset == 0) {
        run->sink->notSfx(run);
        return;
    }
    const ReportSink* sink = run->sink;
    ++run->tally.selfExtracting;
    run->archiveOffset = static_cast<std::uint16_t>(offset);
    run->stubNameAt130 = StubBatchName(fieldAt130);
    run->stubNameAt98 = StubBatchName(fieldAt98);
    bool flagged = WalkMembers(run);
    if (flagged) ++run->tally.flagged;
    run->verdictShown = true;
    sink->verdict(run, flagged, memberName);
    bool damaged = sink->members(run);
    if (damaged) ++run->tally.damaged;
    // A converted copy of a damaged archive would fail in every archiver.
    bool convert = run->switches.convert;
    bool converting = flagged && convert && !damaged;
    if (flagged && convert && damaged) sink->damagedNotConverted();
    bool converted = false;
    std::uint16_t conversionError = 0;
    if (converting) {
        conversionError = ConvertToLzh(run);
        converted = conversionError == 0;
        if (converted) ++run->tally.converted;
    }
    // A conversion that failed left nothing behind; the scan goes on.
    if (conversionError != 0) run->conversionFailed = true;
    sink->fileEnd(converted, conversionError);
}
