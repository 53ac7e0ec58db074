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

void Put(const ShortText& text)
{
    WriteText(batchFile, text);
    BatchLength += text.len;
    BatchCrc = Crc16Update(BatchCrc, text.ch, text.len);
}

// The program's CRC-16, read to its end from the start.
std::uint16_t ProgramCrcOf(ByteFile& file)
{
    std::uint16_t crc = 0;
    SeekFile(file, 0);
    for (;;) {
        std::uint16_t got = ReadBlock(file, WorkBlock, kWorkBlockBytes);
        if (got == 0) return crc;
        crc = Crc16Update(crc, WorkBlock, got);
    }
}

void Put(const char* text) { Put(MakeText(text)); }

// A batch line takes "%" for the start of a variable: written doubled, it
// reaches the program as typed.
void PutAsTyped(const ShortText& word)
{
    ShortText piece = MakeText("");
    for (unsigned i = 0; i < word.len; ++i) {
        AppendChar(piece, word.ch[i]);
        if (word.ch[i] == '%') AppendChar(piece, '%');
        if (piece.len >= 253) {
            Put(piece);
            piece.len = 0;
        }
    }
    Put(piece);
}

void LineEnd() { Put("\r\n"); }

}  // namespace

void WriteLauncherBatch()
{
    AssignFile(WorkFile, ProgName);
    ResetFile(WorkFile);
    OriginalSize = static_cast<std::int32_t>(FileSizeOf(WorkFile));
    ProgramCrc = ProgramCrcOf(WorkFile);
    ProgramDate = FileDateTimeOf(WorkFile);
    ProgramIdentity = IdentityOfFile(WorkFile);
    if (std::uint16_t error = dos::AccessOf(WorkFile.handle, ProgramAccess))
        RunError(error, IoOp::FileDate);
    CloseFile(WorkFile);
    AssignFile(WorkFile, ProgName);

    RenameFile(WorkFile, HiddenName);
    // From here every end but the successful one gives the program its name back.
    Stage = PackStage::Hidden;
    SetEndRescue(UndoRun);

    BatchLength = 0;
    BatchCrc = 0;
    RewriteText(batchFile, MakeText(kLauncherBatchName));
    Put("@echo off");
    LineEnd();
    PutAsTyped(HiddenName);
    for (; ParamIndex <= static_cast<std::int16_t>(ParamCount()); ++ParamIndex) {
        Put(" ");
        PutAsTyped(ParamStr(static_cast<unsigned>(ParamIndex)));
    }
    LineEnd();
    Put("DEL     ");
    PutAsTyped(HiddenName);
    LineEnd();
    Put("DEL     ");
    Put(" ");
    Put(kLauncherBatchName);
    LineEnd();
    // The archiver dates each member by its file: the batch's is the
    // program's, as the hidden copy's is through the rename.
    SetTextDateTime(batchFile, ProgramDate);
    CloseText(batchFile);
}
