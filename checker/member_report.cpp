// What /L and /T add behind a verdict: every member of the archive's walk
// listed, the batches the stub would run shown line by line, and every
// member decoded and checked. The headers only say what the file claims:
// each field is shown or checked, never trusted as a size to write by.
#include "byte_order.h"
#include "checker_state.h"
#include "heap.h"
#include "lzh_decoder.h"
#include "member_chain.h"
#include "runtime.h"
#include "scan_records.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr unsigned kIndent = 5;
constexpr unsigned kLineColumns = 79;  // a batch line is cut here, indent included
constexpr unsigned kBatchLinesShown = 24;

MemberHeader current;          // the header the walk stands at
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

// The walk over every member: `visit` sees each header in turn. The walk
// moves on by the next-header rule, so each step passes at least 24 bytes;
// a sum that wrapped at 2^32 ends it as a broken chain.
template <typename Visit>
ChainEnd WalkChain(Visit visit)
{
    std::uint32_t position = ArchiveOffset;
    ChainEnd end = ChainEnd::Broken;
    while (ReadMemberHeader(CurrentFile, position, current, end)) {
        headerPosition = position;
        visit();
        std::uint32_t next = NextHeaderPosition(position, current.bytes);
        if (next <= position) return ChainEnd::Broken;
        position = next;
    }
    return end;
}

void ListMember()
{
    WriteBlanks(kIndent);
    WriteShown(current.storedName);
    WriteBlanks(current.storedName.len < 12 ? 13 - current.storedName.len : 1);
    Write(UnsignedDecimalText(OriginalSizeOf(current.bytes), 10));
    WriteBlanks(2);
    WriteShown(MakeText(current.bytes + kMethodOffset, kMethodLength));
    WriteBlanks(1);
    Write(UnsignedDecimalText(PackedSizeOf(current.bytes), 10));
    WriteBlanks(2);
    unsigned date = Get16(current.bytes + kDateOffset);
    unsigned time = Get16(current.bytes + kTimeOffset);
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
    if (!current.complete || current.member.method == LzhMethod::Unknown || !WindowReady())
        return false;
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
        if (UpperChar(current.storedName.ch[i]) != stubName.ch[i - start]) return false;
    return true;
}

bool IsStubBatch()
{
    unsigned end = current.storedName.len < 13 ? current.storedName.len : 13;
    while (end > 0 && current.storedName.ch[end - 1] <= ' ') --end;
    unsigned start = 0;
    while (start < end && current.storedName.ch[start] <= ' ') ++start;
    return SameAsStubName(start, end, StubNameAt130) || SameAsStubName(start, end, StubNameAt98);
}

void ShowBatches()
{
    WalkChain([] {
        if (!IsStubBatch()) return;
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
    WriteShown(current.storedName);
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
    TooLarge
};

MemberTest TestCurrentMember()
{
    if (!current.complete) return MemberTest::Cut;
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
        WriteShown(current.storedName);
        Write(": method ");
        WriteShown(MakeText(current.bytes + kMethodOffset, kMethodLength));
        WriteLn(windowTaken ? " cannot be tested." : " cannot be tested: no memory.");
        return;
    case MemberTest::Cut: ReportCutMember(); return;
    default:
        DamagedPrefix();
        WriteShown(current.storedName);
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
    case ChainEnd::Broken: break;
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
    ChainEnd ignored = ChainEnd::Broken;
    ReadMemberHeader(CurrentFile, firstDamagePosition, current, ignored);
    if (firstDamage == MemberTest::Cut)
        RecordString(Concat(Concat(MakeText("the archive ends inside "), current.storedName), "."));
    else
        RecordString(Concat(current.storedName, FaultText(firstDamage)));
}

void ListComma()
{
    if (!firstInList) Write(",");
    firstInList = false;
}

void RecordMember()
{
    ListComma();
    RecordKey("name", true);
    RecordString(current.storedName);
    RecordKey("method");
    RecordString(current.bytes + kMethodOffset, kMethodLength);
    RecordKey("size");
    RecordNumber(OriginalSizeOf(current.bytes));
    RecordKey("packed");
    RecordNumber(PackedSizeOf(current.bytes));
    RecordKey("time");
    RecordDosTime(Get16(current.bytes + kDateOffset), Get16(current.bytes + kTimeOffset));
    if (TestRequested) {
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
void RecordBatchLines()
{
    if (!IsStubBatch()) return;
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

[[gnu::noinline]] bool RecordMembers()
{
    ResetCounts();
    firstChainDamage = nullptr;
    Write(",\"members\":[");
    firstInList = true;
    ChainEnd end = WalkChain(RecordMember);
    if (TestRequested && membersDamaged == 0) {
        firstChainDamage = ChainDamage(end);
        if (firstChainDamage != nullptr) membersDamaged = 1;
    }
    Write("],\"batch\":[");
    firstInList = true;
    WalkChain(RecordBatchLines);
    Write("],\"damage\":");
    if (membersDamaged != 0)
        RecordDamage();
    else
        RecordNull();
    return membersDamaged != 0;
}

}  // namespace

bool ReportMembers()
{
    if (RecordsRequested) return (ListRequested || TestRequested) && RecordMembers();
    if (ListRequested) {
        switch (WalkChain(ListMember)) {
        case ChainEnd::EndMark: break;
        case ChainEnd::NoEndMark:
            WriteLn("     The archive ends here, before its end mark.");
            break;
        case ChainEnd::CutHeader: WriteLn("     The archive ends here, inside a header."); break;
        case ChainEnd::Broken:
            WriteLn("     The chain of headers breaks here: no members are read past it.");
            break;
        }
        ShowBatches();
    }
    if (!TestRequested) return false;
    ResetCounts();
    if (const char* damage = ChainDamage(WalkChain(TestMember))) {
        DamagedPrefix();
        WriteLn(damage);
    }
    if (membersDamaged == 0) ShowAllSound();
    return membersDamaged != 0;
}
