// The checker's report as text, for the screen or a file.
#include "dos_services.h"
#include "report_sink.h"
#include "runtime.h"
#include "short_text.h"

// The text report's head, which the usage shows too.
void ShowBanner()
{
    WriteLn("SFXPROBE  Copyright (c) 1989 by Harbour Lane Software");
    WriteLn("Version 1.2                    14 Harbour Lane");
    WriteLn("                               Marlow Bay, ME 04999");
    WriteLn("                               BBS (207) 555-0187, 2400 baud");
    WriteLn("   All rights reserved.");
    WriteLn("   This program may be copied and given away freely, provided that it is");
    WriteLn("passed on unchanged, together with its documentation, and that no fee is");
    WriteLn("charged for it beyond the cost of the disk.  Anyone may use it at no cost,");
    WriteLn("privately or in business.");
}

namespace {

void Begin()
{
    ConsoleToStdOut();
    // The screen is cleared even when the report goes to a file.
    dos::ScreenClear();
    ShowBanner();
}

void SearchStart(const ShortText& pattern)
{
    WriteLn();
    Write("Searching for ");
    WriteLn(pattern);
}

void NothingFound()
{
    WriteLn();
    WriteLn("File not found.");
    WriteLn();
}

void Unsearchable(const ShortText& pattern, const ShortText& reason)
{
    WriteLn();
    Write("Cannot search ");
    WriteShown(pattern);
    Write(": ");
    Write(reason);
    WriteLn(".");
    WriteLn();
}

void FileFound(const CheckerRun* run)
{
    // On a console device this shows before the examination starts.
    Write("  Found ");
    WriteShown(run->currentFileName);
    Write(": ");
}

// The unread file's line goes on behind its verdict, or on the line it began.
void FileRestart(const CheckerRun* run)
{
    if (run->verdictShown) Write("   ");
}

void Unreadable(const CheckerRun*, const ShortText& reason)
{
    Write("Could not be read: ");
    WriteShown(reason);
    WriteLn(".");
}

void NotSfx(const CheckerRun*) { WriteLn("Not a LHARC self-extracting file."); }

void Verdict(const CheckerRun*, bool flagged, const ShortText& memberName)
{
    if (!flagged) {
        WriteLn("OK.  No VEDERAZO.BAT found in this file.");
        return;
    }
    WriteLn();
    Write("Warning!  ");
    WriteShown(memberName);
    WriteLn(" found in this file!");
}

void DamagedNotConverted() { WriteLn("   Not converted: the archive is damaged."); }

void Creating(const ShortText& name)
{
    Write("   Creating ");
    WriteShown(name);
    WriteLn();
}

// A conversion that failed left nothing behind; the scan goes on.
void FileEnd(bool, std::uint16_t conversionError)
{
    if (conversionError == 0) return;
    Write("   Not converted: ");
    Write(ReasonText(conversionError));
    WriteLn(".");
}

void WriteCount(std::uint32_t count, const char* what)
{
    Write(DecimalText(static_cast<std::int32_t>(count), 0));
    Write(what);
}

// The folders that could not be searched have lines of their own.
void Summary(const ScanTally& tally)
{
    WriteLn();
    WriteCount(tally.checked, " files checked: ");
    WriteCount(tally.selfExtracting, " self-extracting, ");
    WriteCount(tally.flagged, " flagged, ");
    WriteCount(tally.damaged, " damaged, ");
    WriteCount(tally.converted, " converted, ");
    WriteCount(tally.unreadable, " could not be read.");
    WriteLn();
}

}  // namespace

const ReportSink kTextSink = {
    Begin,       SearchStart,         NothingFound, Unsearchable, false,
    FileFound,   FileRestart,         Unreadable,   NotSfx,       Verdict,
    ShowMembers, DamagedNotConverted, Creating,     FileEnd,      Summary,
};
