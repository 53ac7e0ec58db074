// What the packer checks before it trusts the archiver: a whole archive
// holding exactly what this run wrote after run A, a sound self-extracting
// file after run S. What the archiver says is not enough; what it left on
// the disk must hold too.
#include "archiver_contract.h"
#include "byte_order.h"
#include "environment.h"
#include "lzh_header.h"
#include "packer_state.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

// Small blocks: the DOS packer's image, data and stack share one segment.
constexpr unsigned kCompareBlock = 512;

ByteFile checkedFile;
ByteFile otherFile;
StubHeader header;
std::uint8_t nameBytes[255];
static_assert(2 * kCompareBlock <= kWorkBlockBytes, "both halves in the work block");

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

// Whether the member whose fixed part is in header (the file standing behind
// its name) holds `size` bytes with the CRC-16 `crc`.
bool HoldsExactly(std::uint32_t size, std::uint16_t crc)
{
    std::uint8_t stored[kHeaderCrcLength];
    if (ReadBlock(checkedFile, stored, kHeaderCrcLength) != kHeaderCrcLength) return false;
    return Get32(header.bytes + kOriginalSizeOffset) == size && Get16(stored) == crc;
}

// The member chain from offset 0, in the stub's view that the checker's
// verdict takes too (lzh_header.h): it must end at the end mark inside the
// file and hold the two members this run wrote, each once, with the size
// and CRC-16 of what it wrote, and nothing else; a third header ends it, so
// that no walk goes round in a circle. Another packer in the same folder may
// have written the batch since.
bool WalkArchive(PackerRun* run, std::uint32_t size)
{
    bool haveBatch = false;
    bool haveProgram = false;
    std::uint32_t position = 0;
    for (;;) {
        if (position >= size) return false;  // the end of the file is no end mark
        StubStep step = ReadStubHeader(checkedFile, position, header);
        if (step == StubStep::EndMark) return haveBatch && haveProgram;
        if (step == StubStep::Broken) return false;
        unsigned n = header.bytes[kNameLengthOffset];
        if (ReadBlock(checkedFile, nameBytes, static_cast<std::uint16_t>(n)) != n) return false;
        std::uint32_t next = StubNextPosition(position, header);
        if (next > size) return false;
        if (SameName(nameBytes, n, MakeText(kLauncherBatchName)) && !haveBatch) {
            if (!HoldsExactly(run->batchLength, run->batchCrc)) return false;
            haveBatch = true;
        } else if (SameName(nameBytes, n, run->hiddenName) && !haveProgram) {
            if (!HoldsExactly(static_cast<std::uint32_t>(run->originalSize), run->programCrc))
                return false;
            haveProgram = true;
        } else {
            return false;
        }
        position = next;
    }
}

bool SameBytes(PackerRun* run, std::uint32_t count)
{
    while (count != 0) {
        std::uint16_t want = count < kCompareBlock ? static_cast<std::uint16_t>(count)
                                                   : static_cast<std::uint16_t>(kCompareBlock);
        if (ReadBlock(checkedFile, run->workBlock, want) != want ||
            ReadBlock(otherFile, (run->workBlock + kCompareBlock), want) != want)
            return false;
        for (unsigned i = 0; i < want; ++i)
            if (run->workBlock[i] != (run->workBlock + kCompareBlock)[i]) return false;
        count -= want;
    }
    return true;
}

}  // namespace

bool IsWholeArchive(PackerRun* run, const ShortText& archiveName)
{
    if (!OpenIfThere(checkedFile, archiveName)) return false;
    bool whole = WalkArchive(run, FileSizeOf(checkedFile));
    // Holding exactly what this run wrote, it is this run's: known by what
    // it is, so that a failure road erases it and nothing saved in its place.
    if (whole) {
        run->archiveIdentity = IdentityOfFile(checkedFile);
        run->archiveKnown = true;
    }
    CloseFile(checkedFile);
    return whole;
}

bool IsSoundResult(PackerRun* run, const ShortText& resultName, const char* extension,
                   const ShortText& archiveName)
{
    if (!OpenIfThere(checkedFile, resultName)) return false;
    bool sound = false;
    HeaderBuffer first;
    std::uint32_t offset = LocateArchive(checkedFile, first);
    if (offset != 0 && OpenIfThere(otherFile, archiveName)) {
        std::uint32_t archiveSize = FileSizeOf(otherFile);
        std::uint32_t resultSize = FileSizeOf(checkedFile);
        if (resultSize >= offset && resultSize - offset == archiveSize) {
            SeekFile(checkedFile, offset);
            SeekFile(otherFile, 0);
            sound = SameBytes(run, archiveSize);
        }
        CloseFile(otherFile);
    }
    if (sound) {
        run->resultExtension = extension;
        run->resultIdentity = IdentityOfFile(checkedFile);
        run->resultKnown = true;
    }
    CloseFile(checkedFile);
    return sound;
}
