// Measures and dates the program, moves it to its hidden name and writes
// the batch that the self-extractor runs after unpacking.
#include "archiver_contract.h"
#include "command_line.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"

namespace {

TextFile BatchFile;  // the launcher batch while it is written

void Put(const ShortText& text)
{
    WriteText(BatchFile, text);
    BatchLength += text.len;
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
    ProgramDate = FileDateTimeOf(WorkFile);
    CloseFile(WorkFile);
    AssignFile(WorkFile, ProgName);

    RenameFile(WorkFile, HiddenName);
    // From here every end but the successful one gives the program its name back.
    Stage = PackStage::Hidden;
    SetEndRescue(UndoRun);

    BatchLength = 0;
    RewriteText(BatchFile, MakeText(kLauncherBatchName));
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
    SetTextDateTime(BatchFile, ProgramDate);
    CloseText(BatchFile);
}
