// The checks that come after the driver's and before anything is touched:
// the names the run will use, the parameters the batch will hold, and the
// files that stand in the way. A refusal here leaves the folder as it was,
// with the same answer on both targets, so that the host never makes a
// result DOS could not run.
#include "archiver_contract.h"
#include "command_line.h"
#include "dos_services.h"
#include "dos_vocabulary.h"
#include "environment.h"
#include "packer_state.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

// Characters DOS refuses in a file name (besides the one dot).
bool IsRefusedInName(std::uint8_t c)
{
    if (c <= ' ') return true;
    for (const char* p = "\"*+,./:;<=>?[\\]|"; *p != 0; ++p)
        if (c == static_cast<std::uint8_t>(*p)) return true;
    return false;
}

}  // namespace

// A name DOS takes: a base of at least one character, one dot, an
// extension, no refused character.
bool IsDosName(const ShortText& name)
{
    unsigned dot = FirstDot(name);
    if (dot <= 1 || dot == name.len) return false;
    for (unsigned pos = 1; pos <= name.len; ++pos)
        if (pos != dot && IsRefusedInName(name.At(pos))) return false;
    return true;
}

namespace {

void RequireDosName(const ShortText& name)
{
    if (!IsDosName(name)) Refuse(Concat(name, " is not a valid DOS file name."));
}

// A batch line would take these for redirection or a pipe.
bool HoldsRedirection(const ShortText& word)
{
    for (unsigned i = 0; i < word.len; ++i)
        if (word.ch[i] == '<' || word.ch[i] == '>' || word.ch[i] == '|') return true;
    return false;
}

}  // namespace

// Only "file not found" makes a name free; a file, a folder or anything
// that refuses to open stands in the way. Another answer is a failure.
void RequireFree(const ShortText& name)
{
    std::uint16_t answer = OpenAnswer(name);
    if (answer == dos::kErrFileNotFound) return;
    if (answer == 0 || answer == dos::kErrAccessDenied) Refuse(Concat(name, " already exists."));
    RunError(answer, IoOp::Open);
}

void RefuseCaseTwins(const ShortText& name)
{
    ShortText first;
    ShortText second;
    if (dos::CaseTwins(name, first, second))
        Refuse(Concat(Concat(Concat(first, " and "), second), " are one name to DOS."));
}

void CheckBeforePacking(PackerRun* run)
{
    unsigned dot = FirstDot(run->progName);
    // A name without a dot (XCOM) ends in COM or EXE without having that
    // extension: DOS could not start its hidden copy from the batch.
    if (dot == 0) Refuse(MakeText("SFXWRAP works only with COM or EXE files."));

    run->hiddenName = HiddenNameOf(run->progName);
    run->baseName = LeftPart(run->progName, dot - 1);

    RequireDosName(run->progName);
    RequireDosName(run->hiddenName);
    // The stub's own rules: a hidden name it would not write (AUX.COM, from
    // ZTW.COM) packs into a result that can never run.
    if (!StubWritesName(run->hiddenName))
        Refuse(Concat(Concat(Concat(run->progName, " would hide as "), run->hiddenName),
                      ", a name the self-extractor does not write."));
    for (unsigned i = 2; i <= ParamCount(); ++i)
        if (HoldsRedirection(ParamStr(i)))
            Refuse(MakeText("Parameters may not contain <, > or |."));

    // Every name the run touches means one file: where two host files
    // answer to it, which one DOS's name finds is no one's choice.
    RefuseCaseTwins(run->progName);
    RefuseCaseTwins(run->hiddenName);
    RefuseCaseTwins(MakeText(kLauncherBatchName));
    const char* extensions[] = {kArchiveExtension, "COM", "EXE"};
    for (const char* extension : extensions)
        RefuseCaseTwins(ReplaceExtension(run->progName, MakeText(extension)));

    RequireFree(run->hiddenName);
    RequireFree(ReplaceExtension(run->progName, MakeText(kArchiveExtension)));
    // Run S writes NAME.COM or NAME.EXE, whichever fits: the one that is not
    // the program itself must not be there.
    bool isCom = TextEquals(RightPart(run->progName, 3), "COM");
    RequireFree(ReplaceExtension(run->progName, MakeText(isCom ? "EXE" : "COM")));
}
