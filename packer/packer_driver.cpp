// SFXWRAP: turns a COM or EXE program and its parameters into a
// self-extracting, self-executing file through the archiver.
#include "archiver_contract.h"
#include "command_line.h"
#include "dos_services.h"
#include "environment.h"
#include "packer_state.h"
#include "program_request.h"
#include "runtime.h"
#include "sfxkit_version.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr const char kExeText[] = "EXE";
constexpr const char kComText[] = "COM";

// The one run of this process: the driver makes it and hands it on.
PackerRun packerRun;

bool HasDriveOrPath(const ShortText& name)
{
    for (unsigned i = 0; i < name.len; ++i)
        if (name.ch[i] == ':' || IsFolderSeparator(name.ch[i])) return true;
    return false;
}

constexpr const char kUndoSwitch[] = "/U";

void RefuseDriveOrPath(const PackerRun* run)
{
    if (HasDriveOrPath(run->progName))
        FatalError(MakeText("To run SFXWRAP, the program you want to run must be in your current"),
                   MakeText("subdirectory.  Do not specify a drive or path."));
}

// The lines the help switch adds behind the usage text.
void ShowUndoUsage()
{
    WriteLn();
    WriteLn("SFXWRAP /U somefile.ext gives back the program that SFXWRAP packed into");
    WriteLn("somefile.ext, under its own name, and shows the parameters it was packed with.");
}

}  // namespace

void ShowBanner()
{
    dos::ScreenClear();
    WriteLn("SFXWRAP  Copyright (c) 1989 by Harbour Lane Software");
    WriteLn("Version 1.0                   14 Harbour Lane");
    WriteLn("                              Marlow Bay, ME 04999");
    WriteLn("                              Telephone (207) 555-0142");
    WriteLn("   All rights reserved.");
    WriteLn("   This program may be copied and given away freely, provided that it is");
    WriteLn("passed on unchanged, together with its documentation, and that no fee is");
    WriteLn("charged for it beyond the cost of the disk.  Anyone may use it at no cost,");
    WriteLn("privately or in business.");
    WriteLn();
}

void ShowUsage()
{
    WriteLn("Usage:  SFXWRAP somefile.ext [command line parameters for your program]");
    WriteLn();
    WriteLn("The purpose of this program is to turn a normal COM or EXE program file");
    WriteLn("into a self-extracting and **SELF-EXECUTING** file using LHARC.  When");
    WriteLn("later invoked, the new file will self-extract together with an VEDERAZO.BAT");
    WriteLn("batch file which will automatically invoke the original program, then erase");
    WriteLn("both the batch file and the original program.  \"Bad command or file name\"");
    WriteLn("and \"Batch file missing\" are messages to be expected at the conclusion.");
}

void ProgramMain()
{
    PackerRun* run = &packerRun;
    dos::ScreenInit();
    ConsoleToScreen();
    ShowBanner();
    if (ParamCount() >= 1 && dos::RequestOf(ParamStr(1)) == dos::Request::Help) {
        // The help adds the undo to the usage text, which stays as it was.
        ShowUsage();
        ShowUndoUsage();
        Halt(0);
    }
    AnswerProgramRequest(ShowUsage, 1, "SFXWRAP version 1.0, sfxkit ", kProjectVersion);
    if (TextEquals(UpperText(ParamStr(1)), kUndoSwitch)) {
        if (ParamCount() != 2) Refuse(MakeText("Name the one file to undo: SFXWRAP /U NAME.EXT"));
        run->progName = UpperText(ParamStr(2));
        RefuseDriveOrPath(run);
        UndoPacking(run);
    }
    run->paramIndex = 2;
    run->progName = UpperText(ParamStr(1));
    ShortText extText = RightPart(run->progName, 3);  // last three characters
    bool isExe = TextEquals(extText, kExeText);
    bool isCom = TextEquals(extText, kComText);
    ShortText archiverPath;  // where LHARC.EXE was found

    PathPlace archiverPlace = PathPlace::None;
    if (!FindOnPath(MakeText(kArchiverName), archiverPath, &archiverPlace))
        // No blank before "not", on purpose: the message has always read
        // "LHARC.EXEnot found on path.", and the manuals quote it so.
        Refuse(Concat(MakeText(kArchiverName), "not found on path."));
    // The interpreter looks in the current folder and along PATH only: the
    // archiver found in the packer's own folder runs by the path it was found at.
    run->archiverCommand = MakeText(kArchiverName);
    if (archiverPlace == PathPlace::ProgramFolder && !FoundByInterpreter(run->archiverCommand))
        run->archiverCommand = archiverPath;
    // The program is opened for writing; one that only reads (a read-only
    // file or mount) is there all the same, and the refusal says so.
    if (!FileExists(run->progName)) {
        if (!FileReadable(run->progName)) RefuseIfCutShort(run);
        Refuse(
            Concat(run->progName, FileReadable(run->progName) ? " is read-only." : " not found."));
    }
    if (IsSelfExtracting(run))
        Refuse(Concat(run->progName, " is already a self-extracting, self-executing LHARC file."));
    RefuseDriveOrPath(run);
    if (!isExe && !isCom) Refuse(MakeText("SFXWRAP works only with COM or EXE files."));
    CheckBeforePacking(run);

    WriteLauncherBatch(run);
    BuildArchive(run);
}
