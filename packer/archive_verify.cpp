// What the packer checks before it trusts the archiver: a whole archive
// after run A, a sound self-extracting file after run S. The archiver's own
// success is never read; only what it left on the disk counts.
#include "archiver_contract.h"
#include "environment.h"
#include "packer_state.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr unsigned kCompareBlock = 1024;

ByteFile Checked;
ByteFile Other;
HeaderBuffer Header;
std::uint8_t Name[255];
std::uint8_t BlockA[kCompareBlock];
std::uint8_t BlockB[kCompareBlock];

bool SameName(const std::uint8_t* bytes, unsigned length, const ShortText& name)
{
    return TextEquals(UpperText(MakeText(bytes, length)), UpperText(name));
}

// Opens `name` when it is there; false when it is not.
bool OpenIfThere(ByteFile& file, const ShortText& name)
{
    if (OpenAnswer(name) != 0) return false;
    AssignFile(file, name);
    ResetFile(file);
    return true;
}

// The member chain from offset 0, by the same rule the checker and the stub
// follow (next = position + 24 + N + packed size): it must end at the end
// mark inside the file and hold the batch and the hidden copy whole.
bool WalkArchive(std::uint32_t size)
{
    bool haveBatch = false;
    bool haveProgram = false;
    std::uint32_t position = 0;
    for (;;) {
        if (position >= size) return false;  // the end of the file is no end mark
        SeekFile(Checked, position);
        WalkStep step = StepAt(Header, ReadBlock(Checked, Header, kHeaderFixedLength));
        if (step == WalkStep::EndMark) return haveBatch && haveProgram;
        if (step == WalkStep::Broken) return false;
        unsigned n = Header[kNameLengthOffset];
        if (ReadBlock(Checked, Name, static_cast<std::uint16_t>(n)) != n) return false;
        std::uint32_t next = NextHeaderPosition(position, Header);
        if (next <= position || next > size) return false;
        std::uint32_t original = OriginalSizeOf(Header);
        if (SameName(Name, n, MakeText(kLauncherBatchName)))
            haveBatch = original == BatchLength;
        else if (SameName(Name, n, HiddenName))
            haveProgram = original == static_cast<std::uint32_t>(OriginalSize);
        position = next;
    }
}

bool SameBytes(std::uint32_t count)
{
    while (count != 0) {
        std::uint16_t want = count < kCompareBlock ? static_cast<std::uint16_t>(count)
                                                   : static_cast<std::uint16_t>(kCompareBlock);
        if (ReadBlock(Checked, BlockA, want) != want || ReadBlock(Other, BlockB, want) != want)
            return false;
        for (unsigned i = 0; i < want; ++i)
            if (BlockA[i] != BlockB[i]) return false;
        count -= want;
    }
    return true;
}

}  // namespace

bool IsWholeArchive(const ShortText& archiveName)
{
    if (!OpenIfThere(Checked, archiveName)) return false;
    bool whole = WalkArchive(FileSizeOf(Checked));
    CloseFile(Checked);
    return whole;
}

bool IsSoundResult(const ShortText& resultName, const ShortText& archiveName)
{
    if (!OpenIfThere(Checked, resultName)) return false;
    bool sound = false;
    std::uint32_t offset = LocateArchive(Checked, Header);
    if (offset != 0 && OpenIfThere(Other, archiveName)) {
        std::uint32_t archiveSize = FileSizeOf(Other);
        std::uint32_t resultSize = FileSizeOf(Checked);
        if (resultSize >= offset && resultSize - offset == archiveSize) {
            SeekFile(Checked, offset);
            SeekFile(Other, 0);
            sound = SameBytes(archiveSize);
        }
        CloseFile(Other);
    }
    CloseFile(Checked);
    return sound;
}
