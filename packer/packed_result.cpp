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
std::uint8_t* const batchText = BatchBytes;
unsigned batchLength;
unsigned batchAt;  // the parse's position in batchText

// A header as the archiver writes it: level 0, with nothing behind the CRC,
// so that the stub's next-header rule holds.
bool IsPlainLevelZero(const LzhHeader& h)
{
    return h.level == 0 && h.member.dataPosition - h.position == 24u + h.name.len;
}

void TakeMember(const LzhHeader& header)
{
    ShortText name = UpperText(header.name);
    if (TextEquals(name, kLauncherBatchName) && !haveBatch) {
        batchMember = header.member;
        haveBatch = true;
    } else if (!haveProgram) {
        ProgramMember = header.member;
        programMemberName = name;
        ProgramDate = header.stamp;
        haveProgram = true;
    } else {
        RefuseNotMade();
    }
}

// The chain from the archive offset, read as the checker's test reads it
// (lzh_header.h): two members, then the end mark. What the test calls
// damaged is damaged here too.
void WalkArchive(std::uint32_t offset)
{
    // On the stack: the walk is over before anything else needs the room.
    LzhHeader header;
    std::uint32_t position = offset;
    unsigned members = 0;
    for (;;) {
        LzhStep step = ReadLzhHeader(PackedFile, position, PackedSize, header);
        if (step == LzhStep::EndMark) break;
        // No header at all where the first belongs is no archive of ours;
        // anything else that is not a whole header is damage.
        if (step == LzhStep::Damaged && members == 0 && header.fault == HeaderFault::NotHeader)
            RefuseNotMade();
        if (step != LzhStep::Member || header.dataCut) RefuseDamaged();
        if (++members > 2 || !IsPlainLevelZero(header)) RefuseNotMade();
        TakeMember(header);
        position = header.next;
    }
    if (!haveBatch || !haveProgram) RefuseNotMade();
}

// Decodes `member` (the whole of it, checked by size and CRC) into `preview`
// when given, or only checks it.
void DecodeWhole(const LzhMember& member, std::uint8_t* preview, std::uint16_t previewSize)
{
    // Stored bytes take as much room packed as unpacked.
    if (member.method == LzhMethod::Stored && member.packedSize != member.originalSize)
        RefuseDamaged();
    LzhOutput out{};
    out.preview = preview;
    out.previewSize = previewSize;
    LzhResult result = DecodeMember(Decoder, PackedFile, member, out);
    if (result == LzhResult::UnknownMethod) RefuseNotMade();
    if (result != LzhResult::Ok) RefuseDamaged();
}

bool Take(const char* text)
{
    for (const char* p = text; *p != 0; ++p) {
        if (batchAt >= batchLength || batchText[batchAt] != static_cast<std::uint8_t>(*p))
            return false;
        ++batchAt;
    }
    return true;
}

void Require(bool holds)
{
    if (!holds) RefuseNotMade();
}

void RequireLineEnd() { Require(Take("\r\n")); }

// `word` as the batch writes it, each % doubled.
bool TakeAsTyped(const ShortText& word)
{
    for (unsigned i = 0; i < word.len; ++i) {
        char c[3] = {static_cast<char>(word.ch[i]), 0, 0};
        if (word.ch[i] == '%') c[1] = '%';
        if (!Take(c)) return false;
    }
    return true;
}

// Line 2's first word: the hidden name of NAME's base with the extension
// COM or EXE, as the packing of BASE.COM or BASE.EXE wrote it, by today's
// rule or the first one. The packing took only names DOS takes, so a first
// hidden name that holds a drive or a folder ("A9" moved up is "B:") is no
// result of ours: nothing is ever written outside the folder.
void TakeHiddenName()
{
    unsigned dot = FirstDot(ProgName);
    ShortText base = dot == 0 ? ProgName : LeftPart(ProgName, dot - 1);
    BaseName = base;
    unsigned start = batchAt;
    for (const char* extension : kProgramExtensions) {
        ShortText original = Concat(base, extension);
        if (!IsDosName(original)) RefuseNotMade();
        // Today's hidden name, then the one the first packings gave.
        for (int rule = 0; rule < 2; ++rule) {
            batchAt = start;
            HiddenName = rule == 0 ? HiddenNameOf(original) : FirstHiddenNameOf(original);
            if (!IsDosName(HiddenName)) continue;
            if (TakeAsTyped(HiddenName) &&
                (batchAt == batchLength || batchText[batchAt] == ' ' || batchText[batchAt] == '\r'))
                return;
        }
    }
    RefuseNotMade();
}

// The rest of line 2: each parameter behind one blank, a word of
// characters above 32; shown with each doubled % once.
void TakeParameters()
{
    PackedParameters = MakeText("");
    while (batchAt < batchLength && batchText[batchAt] == ' ') {
        ++batchAt;
        if (!PackedParameters.Empty()) AppendChar(PackedParameters, ' ');
        unsigned wordStart = batchAt;
        while (batchAt < batchLength && batchText[batchAt] > ' ') {
            std::uint8_t c = batchText[batchAt++];
            if (c == '%' && batchAt < batchLength && batchText[batchAt] == '%') ++batchAt;
            AppendChar(PackedParameters, c);
        }
        Require(batchAt > wordStart);
    }
}

// The four lines, exactly as the packing writes them, and nothing more.
void ParseBatch()
{
    batchAt = 0;
    Require(Take(kFirstLine));
    RequireLineEnd();
    TakeHiddenName();
    TakeParameters();
    RequireLineEnd();
    Require(Take(kDelWord) && TakeAsTyped(HiddenName));
    RequireLineEnd();
    Require(Take(kDelWord) && Take(" ") && Take(kLauncherBatchName));
    RequireLineEnd();
    Require(batchAt == batchLength);
    Require(TextEquals(programMemberName, HiddenName));
}

void TakeWindow()
{
    std::uint32_t need = LzhWindowBytes(batchMember.method);
    if (LzhWindowBytes(ProgramMember.method) > need) need = LzhWindowBytes(ProgramMember.method);
    if (need != 0 && !TakeHeapBlock(need, Decoder.window))
        Refuse(Concat(Concat(MakeText("Not enough memory to unpack "), ProgName), "."));
}

}  // namespace

void ReadPackedResult()
{
    AssignFile(PackedFile, ProgName);
    ResetFile(PackedFile);
    // A device (CON, NUL; on the host a FIFO) is never read: a read could
    // wait for ever, and what it gave would be no file's bytes.
    if (IsDevice(PackedFile)) RefuseNotMade();
    PackedSize = FileSizeOf(PackedFile);
    HeaderBuffer first;
    std::uint32_t offset = LocateArchive(PackedFile, first);
    if (offset == 0) RefuseNotMade();
    WalkArchive(offset);
    if (batchMember.method == LzhMethod::Unknown || ProgramMember.method == LzhMethod::Unknown)
        RefuseNotMade();
    if (batchMember.originalSize > kBatchBytes) RefuseNotMade();
    // No DOS program is that large: a size past it is a damaged header, and
    // nothing is decoded or written for it.
    if (ProgramMember.originalSize > kLzhLargestOriginal) RefuseDamaged();
    TakeWindow();
    DecodeWhole(batchMember, batchText, kBatchBytes);
    batchLength = batchMember.originalSize;
    ParseBatch();
    // The program is decoded once to be checked: damage is told before any
    // file is made.
    DecodeWhole(ProgramMember, nullptr, 0);
    CloseFile(PackedFile);
}
