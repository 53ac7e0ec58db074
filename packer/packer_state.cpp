// The packer's shared state, the one road of every refusal and failure, and
// the undoing of a run that does not end in success. Plain data, zero at start.
#include "packer_state.h"

#include "archiver_contract.h"
#include "dos_services.h"
#include "text_helpers.h"

ShortText ProgName;
ShortText HiddenName;
ShortText BaseName;
ShortText ArchiverCommand;
std::int32_t OriginalSize;
dos::DateTime ProgramDate;
std::int16_t ParamIndex;
std::uint32_t BatchLength;
std::uint16_t BatchCrc;
std::uint16_t ProgramCrc;
ByteFile WorkFile;
PackStage Stage;
ByteFile PackedFile;
std::uint32_t PackedSize;
LzhMember ProgramMember;
ShortText PackedParameters;
LzhDecoder Decoder;

namespace {

void EraseMade(const char* extension)
{
    // Neither name existed before the run (the checks refused that, and the
    // program itself is under its hidden name), so this run made it.
    dos::Erase(ReplaceExtension(ProgName, MakeText(extension)));
}

}  // namespace

void EraseUnsound()
{
    if (Stage == PackStage::ResultRun) {
        EraseMade("COM");
        EraseMade("EXE");
    }
    if (Stage == PackStage::ArchiveRun) EraseMade(kArchiveExtension);
    if (Stage != PackStage::Checking && Stage != PackStage::ResultSound) Stage = PackStage::Hidden;
}

void UndoRun()
{
    if (Stage == PackStage::Checking || Stage == PackStage::ResultSound) return;
    EraseUnsound();
    dos::Rename(HiddenName, ProgName);
    Stage = PackStage::Checking;
}

void FatalError(const ShortText& line1, const ShortText& line2)
{
    WriteLn();
    Write("ERROR: ");
    WriteLn(line1);
    if (!line2.Empty()) WriteLn(line2);
    WriteLn();
    WriteLn("Invoke SFXWRAP without parameters for brief instructions.");
    WriteLn();
    Halt(1);
}

void Refuse(const ShortText& line) { FatalError(line, MakeText("")); }
