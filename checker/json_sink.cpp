// The checker's report as J's records: one JSON object per file, per folder
// that could not be searched and for the summary, each a line of its own
// (scan_records.h writes the pieces).
#include "dos_services.h"
#include "heap.h"
#include "report_sink.h"
#include "runtime.h"
#include "scan_records.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

constexpr dos::Handle kStdErr = 2;

// J's standard output is records and nothing else: each goes out whole once
// it ends (up to 64 KB of it waits in far memory), and the failure report
// goes to standard error, even one about looking at standard output.
void Begin()
{
    constexpr std::uint32_t kRecordHoldBytes = 65536;
    FailureReportHandle = kStdErr;
    dos::Linear block = 0;
    if (!TakeHeapBlock(kRecordHoldBytes, block)) block = 0;
    HoldConsole(block, block != 0 ? kRecordHoldBytes : 0);
    ConsoleToStdOut();
}

void SearchStart(const ShortText&) {}

void NothingFound() {}

void Unsearchable(const ShortText& pattern, const ShortText& reason)
{
    RecordKey("folder", true);
    RecordString(pattern);
    Write(",\"verdict\":\"unsearchable\"");
    RecordKey("reason");
    RecordString(reason);
    RecordEnd();
}

void FileFound(const CheckerRun* run)
{
    RecordKey("file", true);
    RecordString(run->currentFileName);
    RecordKey("size");
    RecordNumber(run->currentFileSize);
}

// No record is ever cut: the part written so far is dropped, and the record
// begun again.
void FileRestart(const CheckerRun* run)
{
    DropConsole();
    FileFound(run);
}

// The fields of a file that has no verdict of a self-extracting file, up to
// the reason or the record's end.
void NoSfxFields(const CheckerRun* run, const char* verdict)
{
    Write(",\"sfx\":null,\"batch_names\":[],\"verdict\":\"");
    Write(verdict);
    Write("\"");
    if (run->switches.list || run->switches.test)
        Write(",\"members\":[],\"batch\":[],\"damage\":null");
    Write(",\"converted\":null");
}

void Unreadable(const CheckerRun* run, const ShortText& reason)
{
    NoSfxFields(run, "unreadable");
    RecordKey("reason");
    RecordString(reason);
    RecordEnd();
}

void NotSfx(const CheckerRun* run)
{
    NoSfxFields(run, "not-sfx");
    RecordEnd();
}

// The stub's batch names, each once; an empty field names none.
void Verdict(const CheckerRun* run, bool flagged, const ShortText&)
{
    RecordKey("sfx");
    RecordNumber(run->archiveOffset);
    RecordKey("batch_names");
    Write("[");
    if (run->stubNameAt130.len != 0) RecordString(run->stubNameAt130);
    if (run->stubNameAt98.len != 0 && !TextEquals(run->stubNameAt98, run->stubNameAt130)) {
        if (run->stubNameAt130.len != 0) Write(",");
        RecordString(run->stubNameAt98);
    }
    Write("]");
    Write(flagged ? ",\"verdict\":\"flagged\"" : ",\"verdict\":\"clean\"");
}

void DamagedNotConverted() {}

void Creating(const ShortText&) {}

void FileEnd(bool converted, std::uint16_t conversionError)
{
    RecordKey("converted");
    if (converted)
        RecordString(ConvertedName());
    else
        RecordNull();
    if (conversionError != 0) {
        RecordKey("not_converted");
        RecordString(ReasonText(conversionError));
    }
    RecordEnd();
}

void Summary(const ScanTally& tally)
{
    const std::uint32_t counts[] = {tally.checked,   tally.selfExtracting, tally.flagged,
                                    tally.damaged,   tally.converted,      tally.unreadable,
                                    tally.unsearched};
    static const char* const kKeys[] = {"checked",           "self_extracting", "flagged",
                                        "damaged",           "converted",       "unreadable",
                                        "folders_unsearched"};
    Write("{\"summary\":");
    for (unsigned i = 0; i < 7; ++i) {
        RecordKey(kKeys[i], i == 0);
        RecordNumber(counts[i]);
    }
    Write("}");
    RecordEnd();
}

}  // namespace

const ReportSink kJsonSink = {
    Begin,         SearchStart,         NothingFound, Unsearchable, true,
    FileFound,     FileRestart,         Unreadable,   NotSfx,       Verdict,
    RecordMembers, DamagedNotConverted, Creating,     FileEnd,      Summary,
};
