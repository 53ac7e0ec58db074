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
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr unsigned kIndent = 5;
constexpr unsigned kLineColumns = 79;  // a batch line is cut here, indent included
constexpr unsigned kBatchLinesShown = 24;
constexpr std::uint16_t kBatchPreviewBytes = 8192;

MemberHeader current;  // the header the walk stands at

LzhDecoder decoder;
bool windowTried;
bool windowTaken;
std::uint8_t batchPreview[kBatchPreviewBytes];

ShortText UnsignedText(std::uint32_t value, unsigned width)
{
    char digits[10];
    unsigned n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10u);
        value /= 10u;
    } while (value != 0);
    ShortText t;
    t.len = 0;
    for (unsigned pad = n; pad < width; ++pad) AppendChar(t, ' ');
    while (n > 0) AppendChar(t, static_cast<std::uint8_t>(digits[--n]));
    return t;
}

ShortText TwoDigits(unsigned value)
{
    ShortText t = UnsignedText(value, 0);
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
    Write(UnsignedText(OriginalSizeOf(current.bytes), 10));
    WriteBlanks(2);
    WriteShown(MakeText(current.bytes + kMethodOffset, kMethodLength));
    WriteBlanks(1);
    Write(UnsignedText(PackedSizeOf(current.bytes), 10));
    WriteBlanks(2);
    unsigned date = Get16(current.bytes + kDateOffset);
    unsigned time = Get16(current.bytes + kTimeOffset);
    Write(UnsignedText(1980 + (date >> 9), 4));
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

void ShowBatch()
{
    if (!current.complete || current.member.method == LzhMethod::Unknown || !WindowReady()) {
        WriteLn("     (its text cannot be decoded)");
        return;
    }
    LzhOutput out{};
    out.preview = batchPreview;
    out.previewSize = kBatchPreviewBytes;
    out.stopAfter = kBatchPreviewBytes;
    LzhResult result = DecodeMember(decoder, CurrentFile, current.member, out);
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
        Write(UnsignedText(more, 0));
        WriteLn(" more lines");
    }
    if (result != LzhResult::Ok && result != LzhResult::Stopped)
        WriteLn("     (its text is damaged)");
}

void ShowBatches()
{
    WalkChain([] {
        ShortText compared = UpperText(TrimText(MakeText(
            current.storedName.ch, current.storedName.len < 13 ? current.storedName.len : 13)));
        if (!TextEquals(compared, StubNameAt130) && !TextEquals(compared, StubNameAt98)) return;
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

void TestMember()
{
    lastMemberCut = false;
    if (!current.complete) {
        ReportCutMember();
        return;
    }
    if (current.member.method == LzhMethod::Unknown || !WindowReady()) {
        Write("   ");
        WriteShown(current.storedName);
        Write(": method ");
        WriteShown(MakeText(current.bytes + kMethodOffset, kMethodLength));
        WriteLn(windowTaken ? " cannot be tested." : " cannot be tested: no memory.");
        ++membersUntested;
        return;
    }
    ++membersTested;
    // Stored bytes take as much room packed as unpacked.
    if (current.member.method == LzhMethod::Stored &&
        current.member.packedSize != current.member.originalSize) {
        DamagedPrefix();
        WriteShown(current.storedName);
        WriteLn(": sizes disagree.");
        return;
    }
    LzhOutput out{};
    LzhResult result = DecodeMember(decoder, CurrentFile, current.member, out);
    switch (result) {
    case LzhResult::Ok:
    case LzhResult::Stopped: return;
    case LzhResult::FileEnds: ReportCutMember(); return;
    case LzhResult::CrcMismatch:
        DamagedPrefix();
        WriteShown(current.storedName);
        WriteLn(": CRC error.");
        return;
    default:
        DamagedPrefix();
        WriteShown(current.storedName);
        WriteLn(": bad data.");
        return;
    }
}

}  // namespace

bool ReportMembers()
{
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
    membersTested = 0;
    membersUntested = 0;
    membersDamaged = 0;
    lastMemberCut = false;
    switch (WalkChain(TestMember)) {
    case ChainEnd::EndMark: break;
    case ChainEnd::NoEndMark:
        // A member cut short has said where the archive ends.
        if (lastMemberCut) break;
        DamagedPrefix();
        WriteLn("the archive ends without its end mark.");
        break;
    case ChainEnd::CutHeader:
        DamagedPrefix();
        WriteLn("the archive ends inside a header.");
        break;
    case ChainEnd::Broken:
        DamagedPrefix();
        WriteLn("the chain of headers breaks.");
        break;
    }
    if (membersDamaged == 0) {
        Write("   All ");
        Write(UnsignedText(membersTested, 0));
        WriteLn(membersUntested == 0 ? " members are sound." : " members tested are sound.");
    }
    return membersDamaged != 0;
}
