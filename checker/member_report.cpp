// What /L and /T add behind a verdict: every member of the archive's walk
// listed, the batches the stub would run shown line by line, and every
// member decoded and checked. The headers only say what the file claims:
// each field is shown or checked, never trusted as a size to write by.
#include "byte_order.h"
#include "checker_state.h"
#include "heap.h"
#include "lzh_decoder.h"
#include "lzh_header.h"
#include "report_sink.h"
#include "runtime.h"
#include "scan_records.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr unsigned kIndent = 5;
constexpr unsigned kLineColumns = 79;  // a batch line is cut here, indent included
constexpr unsigned kBatchLinesShown = 24;

LzhHeader current;             // the header the walk stands at
std::uint32_t headerPosition;  // of the header a walk's visit sees

LzhDecoder decoder;
bool windowTried;
bool windowTaken;
std::uint8_t* const batchPreview = SharedBlock;

ShortText TwoDigits(unsigned value)
{
    ShortText t = UnsignedDecimalText(value, 0);
    return t.len < 2 ? Concat(MakeText("0"), t) : t;
}

void WriteBlanks(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) Write(" ");
}

// How a walk over the whole chain ended: at the end mark, where the file
// ends at a header's place (NoEndMark) or inside a header (CutHeader), at
// bytes that are no header (Broken), or at a header whose own checks fail
// (HeaderDamaged: `current` holds it).
enum class ChainEnd : std::uint8_t { EndMark, NoEndMark, CutHeader, Broken, HeaderDamaged };

// The walk over every member, as the library's reader sees the chain:
// `visit` sees each header in turn. Each step moves forward, to the next
// header or to the end of the file.
template <typename Visit>
ChainEnd WalkChain(const CheckerRun* run, Visit visit)
{
    std::uint32_t position = run->archiveOffset;
    std::uint32_t size = FileSizeOf(CurrentFile);
    for (;;) {
        headerPosition = position;
        switch (ReadLzhHeader(CurrentFile, position, size, current)) {
        case LzhStep::EndMark: return ChainEnd::EndMark;
        case LzhStep::NoEndMark: return ChainEnd::NoEndMark;
        case LzhStep::Damaged:
            if (current.fault == HeaderFault::Cut) return ChainEnd::CutHeader;
            if (current.fault == HeaderFault::NotHeader || current.fault == HeaderFault::Level)
                return ChainEnd::Broken;
            return ChainEnd::HeaderDamaged;
        case LzhStep::Member: break;
        }
        visit();
        position = current.next;
    }
}

// What a damaged header's own check found, behind its name.
const char* HeaderFaultText(HeaderFault fault)
{
    switch (fault) {
    case HeaderFault::Sum: return ": header sum.";
    case HeaderFault::HeaderCrc: return ": header CRC.";
    default: return ": header sizes.";
    }
}

void ListMember()
{
    WriteBlanks(kIndent);
    WriteShown(current.name);
    WriteBlanks(current.name.len < 12 ? 13 - current.name.len : 1);
    Write(UnsignedDecimalText(current.member.originalSize, 10));
    WriteBlanks(2);
    WriteShown(MakeText(current.methodId, sizeof current.methodId));
    WriteBlanks(1);
    Write(UnsignedDecimalText(current.member.packedSize, 10));
    WriteBlanks(2);
    unsigned date = current.stamp.date;
    unsigned time = current.stamp.time;
    Write(UnsignedDecimalText(1980 + (date >> 9), 4));
    Write("-");
    Write(TwoDigits((date >> 5) & 15));
    Write("-");
    Write(TwoDigits(date & 31));
    Write(" ");
    Write(TwoDigits(time >> 11));
    Write(":");
    Write(TwoDigits((time >> 5) & 63));
    Write(":");
    WriteLn(TwoDigits((time & 31) * 2));
}

// The window every decode borrows, taken once per run.
bool WindowReady()
{
    if (!windowTried) {
        windowTried = true;
        windowTaken = TakeHeapBlock(kLzhLargestWindow, decoder.window);
    }
    return windowTaken;
}

// Shows one batch line of `length` bytes, cut where the screen line ends.
void ShowBatchLine(const std::uint8_t* line, unsigned length)
{
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length > kLineColumns - kIndent) length = kLineColumns - kIndent;
    WriteBlanks(kIndent);
    WriteShown(MakeText(line, length));
    WriteLn();
}

// Decodes the first bytes of the batch member whose header was read last
// into batchPreview; false when its text cannot be decoded at all.
bool DecodeBatchPreview(LzhOutput& out, LzhResult& result)
{
    if (current.member.method == LzhMethod::Unknown || !WindowReady()) return false;
    out = LzhOutput{};
    out.preview = batchPreview;
    out.previewSize = kBatchPreviewBytes;
    out.stopAfter = kBatchPreviewBytes;
    result = DecodeMember(decoder, CurrentFile, current.member, out);
    return true;
}

void ShowBatch()
{
    LzhOutput out{};
    LzhResult result = LzhResult::Ok;
    if (!DecodeBatchPreview(out, result)) {
        WriteLn("     (its text cannot be decoded)");
        return;
    }
    unsigned shown = 0;
    std::uint32_t more = 0;
    unsigned start = 0;
    for (unsigned i = 0; i <= out.previewLength; ++i) {
        bool lineEnds = i == out.previewLength ? i > start : batchPreview[i] == '\n';
        if (!lineEnds) continue;
        if (shown < kBatchLinesShown) {
            ShowBatchLine(batchPreview + start, i - start);
            ++shown;
        } else {
            ++more;
        }
        start = i + 1;
    }
    // Past the preview the lines are not counted: the count is a floor.
    bool beyond = result == LzhResult::Stopped;
    if (more != 0 || beyond) {
        Write("     ... and ");
        if (beyond) Write("at least ");
        Write(UnsignedDecimalText(more, 0));
        WriteLn(" more lines");
    }
    if (result != LzhResult::Ok && result != LzhResult::Stopped)
        WriteLn("     (its text is damaged)");
}

// The member whose header was read last is named like a batch of the stub.
// Compared as the walk compares: the first 13 bytes, trimmed and upper-cased;
// in place, the stack having no room for the texts on this road.
bool SameAsStubName(unsigned start, unsigned end, const ShortText& stubName)
{
    if (end - start != stubName.len) return false;
    for (unsigned i = start; i < end; ++i)
        if (UpperChar(current.name.ch[i]) != stubName.ch[i - start]) return false;
    return true;
}

bool IsStubBatch(const CheckerRun* run)
{
    unsigned end = current.name.len < 13 ? current.name.len : 13;
    while (end > 0 && current.name.ch[end - 1] <= ' ') --end;
    unsigned start = 0;
    while (start < end && current.name.ch[start] <= ' ') ++start;
    return SameAsStubName(start, end, run->stubNameAt130) ||
           SameAsStubName(start, end, run->stubNameAt98);
}

void ShowBatches(const CheckerRun* run)
{
    WalkChain(run, [run] {
        if (!IsStubBatch(run)) return;
        WriteLn("   It runs:");
        ShowBatch();
    });
}

std::uint32_t membersTested;    // decoded and checked
std::uint32_t membersUntested;  // a method the decoder does not know
std::uint32_t membersDamaged;
bool lastMemberCut;  // the last member tested ends with the file

void DamagedPrefix()
{
    ++membersDamaged;
    Write("   Damaged: ");
}

// The member is cut off by the end of the file: its header, or its data.
void ReportCutMember()
{
    lastMemberCut = true;
    DamagedPrefix();
    Write("the archive ends inside ");
    WriteShown(current.name);
    WriteLn(".");
}

// What the test of one member found.
enum class MemberTest : std::uint8_t {
    Sound,
    Untested,
    Cut,
    SizesDisagree,
    CrcError,
    BadData,
    TooLarge,
    HeaderDamaged  // `current` holds the header; its fault says how
};

MemberTest TestCurrentMember()
{
    if (current.member.method == LzhMethod::Unknown || !WindowReady()) {
        ++membersUntested;
        return MemberTest::Untested;
    }
    ++membersTested;
    // Never decoded: its time would be the size it claims.
    if (current.member.originalSize > kLzhLargestOriginal) return MemberTest::TooLarge;
    // Stored bytes take as much room packed as unpacked.
    if (current.member.method == LzhMethod::Stored &&
        current.member.packedSize != current.member.originalSize)
        return MemberTest::SizesDisagree;
    LzhOutput out{};
    switch (DecodeMember(decoder, CurrentFile, current.member, out)) {
    case LzhResult::Ok:
    case LzhResult::Stopped: return MemberTest::Sound;
    case LzhResult::FileEnds: return MemberTest::Cut;
    case LzhResult::CrcMismatch: return MemberTest::CrcError;
    default: return MemberTest::BadData;
    }
}

const char* FaultText(MemberTest test)
{
    switch (test) {
    case MemberTest::SizesDisagree: return ": sizes disagree.";
    case MemberTest::CrcError: return ": CRC error.";
    case MemberTest::TooLarge: return ": over 1 MB, more than DOS unpacks.";
    case MemberTest::HeaderDamaged: return HeaderFaultText(current.fault);
    default: return ": bad data.";
    }
}

void TestMember()
{
    lastMemberCut = false;
    MemberTest test = TestCurrentMember();
    switch (test) {
    case MemberTest::Sound: return;
    case MemberTest::Untested:
        Write("   ");
        WriteShown(current.name);
        Write(": method ");
        WriteShown(MakeText(current.methodId, sizeof current.methodId));
        WriteLn(windowTaken ? " cannot be tested." : " cannot be tested: no memory.");
        return;
    case MemberTest::Cut: ReportCutMember(); return;
    default:
        DamagedPrefix();
        WriteShown(current.name);
        WriteLn(FaultText(test));
        return;
    }
}

// How a chain that does not end at its end mark is damaged; nullptr when it
// is not (or a member cut short has said so already).
const char* ChainDamage(ChainEnd end)
{
    switch (end) {
    case ChainEnd::EndMark: return nullptr;
    case ChainEnd::NoEndMark:
        return lastMemberCut ? nullptr : "the archive ends without its end mark.";
    case ChainEnd::CutHeader: return "the archive ends inside a header.";
    case ChainEnd::Broken:
    case ChainEnd::HeaderDamaged: break;
    }
    return "the chain of headers breaks.";
}

[[gnu::noinline]] void ShowAllSound()
{
    Write("   All ");
    Write(UnsignedDecimalText(membersTested, 0));
    WriteLn(membersUntested == 0 ? " members are sound." : " members tested are sound.");
}

void ResetCounts()
{
    membersTested = 0;
    membersUntested = 0;
    membersDamaged = 0;
    lastMemberCut = false;
}

// J's fields for the members: the list, the batch lines, the first damage.
// The damage is kept as what it was and where, not as its text: its member's
// name is read again when it is written.
MemberTest firstDamage;
const char* firstChainDamage;  // or the chain's, when no member was damaged
std::uint32_t firstDamagePosition;
bool firstInList;

void NoteDamage(MemberTest test)
{
    if (membersDamaged++ != 0) return;
    firstDamage = test;
    firstDamagePosition = headerPosition;
}

[[gnu::noinline]] void RecordDamage()
{
    if (firstChainDamage != nullptr) {
        RecordString(MakeText(firstChainDamage));
        return;
    }
    ReadLzhHeader(CurrentFile, firstDamagePosition, FileSizeOf(CurrentFile), current);
    if (firstDamage == MemberTest::Cut)
        RecordString(Concat(Concat(MakeText("the archive ends inside "), current.name), "."));
    else
        RecordString(Concat(current.name, FaultText(firstDamage)));
}

void ListComma()
{
    if (!firstInList) Write(",");
    firstInList = false;
}

void RecordMember(const CheckerRun* run)
{
    ListComma();
    RecordKey("name", true);
    RecordString(current.name);
    RecordKey("method");
    RecordString(current.methodId, sizeof current.methodId);
    RecordKey("size");
    RecordNumber(current.member.originalSize);
    RecordKey("packed");
    RecordNumber(current.member.packedSize);
    RecordKey("time");
    RecordDosTime(current.stamp.date, current.stamp.time);
    if (run->switches.test) {
        RecordKey("sound");
        lastMemberCut = false;
        MemberTest test = TestCurrentMember();
        if (test == MemberTest::Sound) {
            RecordBool(true);
        } else if (test == MemberTest::Untested) {
            RecordNull();
        } else {
            RecordBool(false);
            lastMemberCut = test == MemberTest::Cut;
            NoteDamage(test);
        }
    }
    Write("}");
}

// The lines of each batch member, as far as its preview goes, without their
// line ends.
void RecordBatchLines(const CheckerRun* run)
{
    if (!IsStubBatch(run)) return;
    LzhOutput out{};
    LzhResult result = LzhResult::Ok;
    if (!DecodeBatchPreview(out, result)) return;
    unsigned start = 0;
    for (unsigned i = 0; i <= out.previewLength; ++i) {
        bool lineEnds = i == out.previewLength ? i > start : batchPreview[i] == '\n';
        if (!lineEnds) continue;
        unsigned length = i - start;
        if (length > 0 && batchPreview[start + length - 1] == '\r') --length;
        ListComma();
        RecordString(batchPreview + start, length);
        start = i + 1;
    }
}

[[gnu::noinline]] bool RecordMemberFields(const CheckerRun* run)
{
    ResetCounts();
    firstChainDamage = nullptr;
    Write(",\"members\":[");
    firstInList = true;
    ChainEnd end = WalkChain(run, [run] { RecordMember(run); });
    bool test = run->switches.test;
    if (test && end == ChainEnd::HeaderDamaged) {
        NoteDamage(MemberTest::HeaderDamaged);
    } else if (test && membersDamaged == 0) {
        firstChainDamage = ChainDamage(end);
        if (firstChainDamage != nullptr) membersDamaged = 1;
    }
    Write("],\"batch\":[");
    firstInList = true;
    WalkChain(run, [run] { RecordBatchLines(run); });
    Write("],\"damage\":");
    if (membersDamaged != 0)
        RecordDamage();
    else
        RecordNull();
    return membersDamaged != 0;
}

}  // namespace

bool RecordMembers(CheckerRun* run)
{
    return (run->switches.list || run->switches.test) && RecordMemberFields(run);
}

bool ShowMembers(CheckerRun* run)
{
    const CheckerSwitches& s = run->switches;
    if (s.list) {
        switch (WalkChain(run, ListMember)) {
        case ChainEnd::EndMark: break;
        case ChainEnd::NoEndMark:
            WriteLn("     The archive ends here, before its end mark.");
            break;
        case ChainEnd::CutHeader: WriteLn("     The archive ends here, inside a header."); break;
        case ChainEnd::Broken:
            WriteLn("     The chain of headers breaks here: no members are read past it.");
            break;
        case ChainEnd::HeaderDamaged:
            Write("     The header of ");
            WriteShown(current.name);
            WriteLn(" is damaged: no members are read past it.");
            break;
        }
        ShowBatches(run);
    }
    if (!s.test) return false;
    ResetCounts();
    ChainEnd end = WalkChain(run, TestMember);
    if (end == ChainEnd::HeaderDamaged) {
        DamagedPrefix();
        WriteShown(current.name);
        WriteLn(HeaderFaultText(current.fault));
    } else if (const char* damage = ChainDamage(end)) {
        DamagedPrefix();
        WriteLn(damage);
    }
    if (membersDamaged == 0) ShowAllSound();
    return membersDamaged != 0;
}
