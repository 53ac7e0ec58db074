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
dos::FileIdentity ProgramIdentity;
dos::FileAccess ProgramAccess;
bool ArchiveKnown;
dos::FileIdentity ArchiveIdentity;
bool ResultKnown;
const char* ResultExtension;
dos::FileIdentity ResultIdentity;
PackStage Stage;
ByteFile PackedFile;
std::uint32_t PackedSize;
LzhMember ProgramMember;
ShortText PackedParameters;
LzhDecoder Decoder;
std::uint8_t WorkBlock[kWorkBlockBytes];

ShortText ArchiveName() { return Concat(Concat(BaseName, "."), kArchiveExtension); }

void EraseResultMade()
{
    // A name that was free before the run is not therefore this run's: only
    // the file checked as the result, while it is still that file.
    if (Stage == PackStage::ResultRun && ResultKnown)
        dos::EraseIfSame(ResultExtension == nullptr
                             ? ProgName
                             : ReplaceExtension(ProgName, MakeText(ResultExtension)),
                         ResultIdentity);
    ResultKnown = false;
    if (Stage != PackStage::Checking && Stage != PackStage::ResultSound) Stage = PackStage::Hidden;
}

void EraseArchiveMade()
{
    if (ArchiveKnown) dos::EraseIfSame(ArchiveName(), ArchiveIdentity);
    ArchiveKnown = false;
}

void UndoRun()
{
    if (Stage == PackStage::Checking || Stage == PackStage::ResultSound) return;
    EraseResultMade();
    if (dos::Rename(HiddenName, ProgName) == 0) EraseArchiveMade();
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
