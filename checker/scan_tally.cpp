// What a scan found, counted for the summary that ends the run and for E's
// exit code, and the report of a file that could not be opened.
#include "checker_state.h"
#include "dos_services.h"
#include "runtime.h"
#include "scan_records.h"
#include "short_text.h"

namespace {

constexpr std::uint8_t kFlaggedBit = 1;
constexpr std::uint8_t kFaultBit = 2;  // a file or folder unread, or a file damaged

void WriteCount(std::uint32_t count, const char* what)
{
    Write(DecimalText(static_cast<std::int32_t>(count), 0));
    Write(what);
}

void RecordCount(const char* key, std::uint32_t count, bool first = false)
{
    RecordKey(key, first);
    RecordNumber(count);
}

}  // namespace

ShortText ReasonText(std::uint16_t status)
{
    switch (status) {
    case dos::kErrFileNotFound: return MakeText("file not found");
    case dos::kErrPathNotFound: return MakeText("path not found");
    case dos::kErrAccessDenied: return MakeText("access denied");
    case dos::kErrCriticalBase + dos::kCriticalDriveNotReady: return MakeText("drive not ready");
    case dos::kErrCriticalBase + dos::kCriticalReadFault:
    case dos::kErrCriticalBase + dos::kCriticalGeneralFailure: return MakeText("read error");
    default: return Concat(MakeText("error "), DecimalText(status, 0));
    }
}

void ReportUnreadable(const ShortText& reason)
{
    ++Tally.unreadable;
    if (!RecordsRequested) {
        Write("Could not be read: ");
        WriteShown(reason);
        WriteLn(".");
        return;
    }
    Write(",\"sfx\":null,\"batch_names\":[],\"verdict\":\"unreadable\"");
    if (ListRequested || TestRequested) Write(",\"members\":[],\"batch\":[],\"damage\":null");
    Write(",\"converted\":null");
    RecordKey("reason");
    RecordString(reason);
    RecordEnd();
}

void ShowSummary()
{
    if (RecordsRequested) {
        Write("{\"summary\":");
        RecordCount("checked", Tally.checked, true);
        RecordCount("self_extracting", Tally.selfExtracting);
        RecordCount("flagged", Tally.flagged);
        RecordCount("damaged", Tally.damaged);
        RecordCount("converted", Tally.converted);
        RecordCount("unreadable", Tally.unreadable);
        RecordCount("folders_unsearched", Tally.unsearched);
        Write("}");
        RecordEnd();
        return;
    }
    WriteLn();
    WriteCount(Tally.checked, " files checked: ");
    WriteCount(Tally.selfExtracting, " self-extracting, ");
    WriteCount(Tally.flagged, " flagged, ");
    WriteCount(Tally.damaged, " damaged, ");
    WriteCount(Tally.converted, " converted, ");
    WriteCount(Tally.unreadable, " could not be read.");
    WriteLn();
}

std::uint8_t FinishedRunCode()
{
    if (!ExitStatusRequested) return SearchFailed ? 1 : 0;
    std::uint8_t code = 0;
    if (Tally.flagged != 0) code |= kFlaggedBit;
    if (Tally.unreadable != 0 || Tally.damaged != 0 || SearchFailed) code |= kFaultBit;
    return code;
}
