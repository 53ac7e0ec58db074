// The checker's report: the stages say what they found, and the sink the
// driver chose once at the start writes it, as text (text_sink.cpp) or as
// J's JSON records (json_sink.cpp). A table of operations, plain constant
// data: on DOS no constructors run. Another form of the report is one more
// table in one more file.
#pragma once
#include <cstdint>

#include "checker_state.h"
#include "short_text.h"

struct ReportSink {
    // The report begins: the console goes to standard output.
    void (*begin)();
    // A pattern's search begins, and found no file.
    void (*searchStart)(const ShortText& pattern);
    void (*nothingFound)();
    // A search that could not look: the pattern it looked for and why.
    void (*unsearchable)(const ShortText& pattern, const ShortText& reason);
    // A pattern as typed whose folder is not there: true when it is
    // reported as a search that could not look; false when it is one that
    // found nothing (counted as a folder unsearched, for the summary).
    bool missingFolderUnsearchable;
    // A file found, before its examination; and again when its examination
    // failed after part of its report was out.
    void (*fileFound)(const CheckerRun* run);
    void (*fileRestart)(const CheckerRun* run);
    // The verdicts that end a file's report: unreadable, and not a
    // self-extracting file.
    void (*unreadable)(const CheckerRun* run, const ShortText& reason);
    void (*notSfx)(const CheckerRun* run);
    // A self-extracting file: flagged (with the member named like a batch of
    // the stub) or clean. Its report goes on.
    void (*verdict)(const CheckerRun* run, bool flagged, const ShortText& memberName);
    // The members behind the verdict (L, T; member_report.cpp): true when
    // the test found damage.
    bool (*members)(CheckerRun* run);
    // The conversion of a flagged file: refused for a damaged archive; the
    // file it creates; how it ended, which ends the file's report.
    void (*damagedNotConverted)();
    void (*creating)(const ShortText& name);
    void (*fileEnd)(bool converted, std::uint16_t conversionError);
    // The summary that ends a scan.
    void (*summary)(const ScanTally& tally);
};

extern const ReportSink kTextSink;
extern const ReportSink kJsonSink;

// The members' report in each form (member_report.cpp).
bool ShowMembers(CheckerRun* run);
bool RecordMembers(CheckerRun* run);
