// Measures and dates the program, moves it to its hidden name and writes
// the batch that the self-extractor runs after unpacking.
#include "archiver_contract.h"
#include "command_line.h"
#include "crc16.h"
#include "dos_services.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"

namespace {

TextFile batchFile;  // the launcher batch while it is written

void Put(PackerRun* run, const ShortText& text)
{
    WriteText(batchFile, text);
    run->batchLength += text.len;
    run->batchCrc = Crc16Update(run->batchCrc, text.ch, text.len);
}

// The program's CRC-16, read to its end from the start.
std::uint16_t ProgramCrcOf(PackerRun* run, ByteFile& file)
{
    std::uint16_t crc = 0;
    SeekFile(file, 0);
    for (;;) {
        std::uint16_t got = ReadBlock(file, run->workBlock, kWorkBlockBytes);
        if (got == 0) return crc;
        crc = Crc16Update(crc, run->workBlock, got);
    }
}

void Put(PackerRun* run, const char* text) { Put(run, MakeText(text)); }

// A batch line takes "%" for the start of a variable: written doubled, it
// reaches the program as typed.
void PutAsTyped(PackerRun* run, const ShortText& word)
{
    ShortText piece = MakeText("");
    for (unsigned i = 0; i < word.len; ++i) {
        AppendChar(piece, word.ch[i]);
        if (word.ch[i] == '%') AppendChar(piece, '%');
        if (piece.len >= 253) {
            Put(run, piece);
            piece.len = 0;
        }
    }
    Put(run, piece);
}

void LineEnd(PackerRun* run) { Put(run, "\r\n"); }

}  // namespace

void WriteLauncherBatch(PackerRun* run)
{
    AssignFile(run->workFile, run->progName);
    ResetFile(run->workFile);
    run->originalSize = static_cast<std::int32_t>(FileSizeOf(run->workFile));
    run->programCrc = ProgramCrcOf(run, run->workFile);
    run->programDate = FileDateTimeOf(run->workFile);
    run->programIdentity = IdentityOfFile(run->workFile);
    if (std::uint16_t error = dos::AccessOf(run->workFile.handle, run->programAccess))
        RunError(error, IoOp::FileDate);
    CloseFile(run->workFile);
    AssignFile(run->workFile, run->progName);

    RenameFile(run->workFile, run->hiddenName);
    // From here every end but the successful one gives the program its name back.
    run->packStage = PackStage::Hidden;
    SetUndoRun(run);

    run->batchLength = 0;
    run->batchCrc = 0;
    RewriteText(batchFile, MakeText(kLauncherBatchName));
    Put(run, "@echo off");
    LineEnd(run);
    PutAsTyped(run, run->hiddenName);
    for (; run->paramIndex <= static_cast<std::int16_t>(ParamCount()); ++run->paramIndex) {
        Put(run, " ");
        PutAsTyped(run, ParamStr(static_cast<unsigned>(run->paramIndex)));
    }
    LineEnd(run);
    Put(run, "DEL     ");
    PutAsTyped(run, run->hiddenName);
    LineEnd(run);
    Put(run, "DEL     ");
    Put(run, " ");
    Put(run, kLauncherBatchName);
    LineEnd(run);
    // The archiver dates each member by its file: the batch's is the
    // program's, as the hidden copy's is through the rename.
    SetTextDateTime(batchFile, run->programDate);
    CloseText(batchFile);
}
