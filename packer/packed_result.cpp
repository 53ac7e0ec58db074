// Reads the file an undo is asked for: a self-extracting file whose archive
// holds exactly what a packing run puts there, the launcher batch of four
// lines and the program under the hidden name that batch starts. Every
// field is checked before it is believed, and every refusal comes before
// anything is touched.
#include "archiver_contract.h"
#include "heap.h"
#include "lzh_decoder.h"
#include "lzh_header.h"
#include "packer_state.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr char kFirstLine[] = "@echo off";
constexpr char kDelWord[] = "DEL     ";
constexpr const char* kProgramExtensions[] = {".COM", ".EXE"};

LzhMember batchMember;
bool haveBatch;
bool haveProgram;
ShortText programMemberName;
unsigned batchLength;
unsigned batchAt;  // the parse's position in the batch's bytes (the work block)

// A header as the archiver writes it: level 0, with nothing behind the CRC,
// so that the stub's next-header rule holds.
bool IsPlainLevelZero(const LzhHeader& h)
{
    return h.level == 0 && h.member.dataPosition - h.position == 24u + h.name.len;
}

void TakeMember(PackerRun* run, const LzhHeader& header)
{
    ShortText name = UpperText(header.name);
    if (TextEquals(name, kLauncherBatchName) && !haveBatch) {
        batchMember = header.member;
        haveBatch = true;
    } else if (!haveProgram) {
        run->programMember = header.member;
        programMemberName = name;
        run->programDate = header.stamp;
        haveProgram = true;
    } else {
        RefuseNotMade(run);
    }
}

// The chain from the archive offset, read as the checker's test reads it
// (lzh_header.h): two members, then the end mark. What the test calls
// damaged is damaged here too.
void WalkArchive(PackerRun* run, std::uint32_t offset)
{
    // On the stack: the walk is over before anything else needs the room.
    LzhHeader header;
    std::uint32_t position = offset;
    unsigned members = 0;
    for (;;) {
        LzhStep step = ReadLzhHeader(run->packedFile, position, run->packedSize, header);
        if (step == LzhStep::EndMark) break;
        // No header at all where the first belongs is no archive of ours;
        // anything else that is not a whole header is damage.
        if (step == LzhStep::Damaged && members == 0 && header.fault == HeaderFault::NotHeader)
            RefuseNotMade(run);
        if (step != LzhStep::Member || header.dataCut) RefuseDamaged(run);
        if (++members > 2 || !IsPlainLevelZero(header)) RefuseNotMade(run);
        TakeMember(run, header);
        position = header.next;
    }
    if (!haveBatch || !haveProgram) RefuseNotMade(run);
}

// Decodes `member` (the whole of it, checked by size and CRC) into `preview`
// when given, or only checks it.
void DecodeWhole(PackerRun* run, const LzhMember& member, std::uint8_t* preview,
                 std::uint16_t previewSize)
{
    // Stored bytes take as much room packed as unpacked.
    if (member.method == LzhMethod::Stored && member.packedSize != member.originalSize)
        RefuseDamaged(run);
    LzhOutput out{};
    out.preview = preview;
    out.previewSize = previewSize;
    LzhResult result = DecodeMember(run->decoder, run->packedFile, member, out);
    if (result == LzhResult::UnknownMethod) RefuseNotMade(run);
    if (result != LzhResult::Ok) RefuseDamaged(run);
}

bool Take(PackerRun* run, const char* text)
{
    for (const char* p = text; *p != 0; ++p) {
        if (batchAt >= batchLength || run->workBlock[batchAt] != static_cast<std::uint8_t>(*p))
            return false;
        ++batchAt;
    }
    return true;
}

void Require(PackerRun* run, bool holds)
{
    if (!holds) RefuseNotMade(run);
}

void RequireLineEnd(PackerRun* run) { Require(run, Take(run, "\r\n")); }

// `word` as the batch writes it, each % doubled.
bool TakeAsTyped(PackerRun* run, const ShortText& word)
{
    for (unsigned i = 0; i < word.len; ++i) {
        char c[3] = {static_cast<char>(word.ch[i]), 0, 0};
        if (word.ch[i] == '%') c[1] = '%';
        if (!Take(run, c)) return false;
    }
    return true;
}

// Line 2's first word: the hidden name of NAME's base with the extension
// COM or EXE, as the packing of BASE.COM or BASE.EXE wrote it, by today's
// rule or the first one. The packing took only names DOS takes, so a first
// hidden name that holds a drive or a folder ("A9" moved up is "B:") is no
// result of ours: nothing is ever written outside the folder.
void TakeHiddenName(PackerRun* run)
{
    unsigned dot = FirstDot(run->progName);
    ShortText base = dot == 0 ? run->progName : LeftPart(run->progName, dot - 1);
    run->baseName = base;
    unsigned start = batchAt;
    for (const char* extension : kProgramExtensions) {
        ShortText original = Concat(base, extension);
        if (!IsDosName(original)) RefuseNotMade(run);
        // Today's hidden name, then the one the first packings gave.
        for (int rule = 0; rule < 2; ++rule) {
            batchAt = start;
            run->hiddenName = rule == 0 ? HiddenNameOf(original) : FirstHiddenNameOf(original);
            if (!IsDosName(run->hiddenName)) continue;
            if (TakeAsTyped(run, run->hiddenName) &&
                (batchAt == batchLength || run->workBlock[batchAt] == ' ' ||
                 run->workBlock[batchAt] == '\r'))
                return;
        }
    }
    RefuseNotMade(run);
}

// The rest of line 2: each parameter behind one blank, a word of
// characters above 32; shown with each doubled % once.
void TakeParameters(PackerRun* run)
{
    run->packedParameters = MakeText("");
    while (batchAt < batchLength && run->workBlock[batchAt] == ' ') {
        ++batchAt;
        if (!run->packedParameters.Empty()) AppendChar(run->packedParameters, ' ');
        unsigned wordStart = batchAt;
        while (batchAt < batchLength && run->workBlock[batchAt] > ' ') {
            std::uint8_t c = run->workBlock[batchAt++];
            if (c == '%' && batchAt < batchLength && run->workBlock[batchAt] == '%') ++batchAt;
            AppendChar(run->packedParameters, c);
        }
        Require(run, batchAt > wordStart);
    }
}

// The four lines, exactly as the packing writes them, and nothing more.
void ParseBatch(PackerRun* run)
{
    batchAt = 0;
    Require(run, Take(run, kFirstLine));
    RequireLineEnd(run);
    TakeHiddenName(run);
    TakeParameters(run);
    RequireLineEnd(run);
    Require(run, Take(run, kDelWord) && TakeAsTyped(run, run->hiddenName));
    RequireLineEnd(run);
    Require(run, Take(run, kDelWord) && Take(run, " ") && Take(run, kLauncherBatchName));
    RequireLineEnd(run);
    Require(run, batchAt == batchLength);
    Require(run, TextEquals(programMemberName, run->hiddenName));
}

void TakeWindow(PackerRun* run)
{
    std::uint32_t need = LzhWindowBytes(batchMember.method);
    if (LzhWindowBytes(run->programMember.method) > need)
        need = LzhWindowBytes(run->programMember.method);
    if (need != 0 && !TakeHeapBlock(need, run->decoder.window))
        Refuse(Concat(Concat(MakeText("Not enough memory to unpack "), run->progName), "."));
}

}  // namespace

void ReadPackedResult(PackerRun* run)
{
    AssignFile(run->packedFile, run->progName);
    ResetFile(run->packedFile);
    // A device (CON, NUL; on the host a FIFO) is never read: a read could
    // wait for ever, and what it gave would be no file's bytes.
    if (IsDevice(run->packedFile)) RefuseNotMade(run);
    run->packedSize = FileSizeOf(run->packedFile);
    HeaderBuffer first;
    std::uint32_t offset = LocateArchive(run->packedFile, first);
    if (offset == 0) RefuseNotMade(run);
    WalkArchive(run, offset);
    if (batchMember.method == LzhMethod::Unknown || run->programMember.method == LzhMethod::Unknown)
        RefuseNotMade(run);
    if (batchMember.originalSize > kBatchBytes) RefuseNotMade(run);
    // No DOS program is that large: a size past it is a damaged header, and
    // nothing is decoded or written for it.
    if (run->programMember.originalSize > kLzhLargestOriginal) RefuseDamaged(run);
    TakeWindow(run);
    DecodeWhole(run, batchMember, run->workBlock, kBatchBytes);
    batchLength = batchMember.originalSize;
    ParseBatch(run);
    // The program is decoded once to be checked: damage is told before any
    // file is made.
    DecodeWhole(run, run->programMember, nullptr, 0);
    CloseFile(run->packedFile);
}
