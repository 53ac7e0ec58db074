// What a scan found, counted for the summary that ends the run and for E's
// exit code, and the report of a file that could not be opened or read.
#include "checker_state.h"
#include "dos_services.h"
#include "report_sink.h"
#include "runtime.h"
#include "short_text.h"

namespace {

// Separate bits, so that one exit code can report both: a flagged file and an unreadable one give
// 3.
constexpr std::uint8_t kFlaggedBit = 1;
constexpr std::uint8_t kFaultBit = 2;  // a file or folder unread, or a file damaged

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
    case dos::kErrFileExists: return MakeText("no free name");  // NAME.LZH to NAME.LZ[ taken
    case dos::kErrDiskFull: return MakeText("disk full");
    default: return Concat(MakeText("error "), DecimalText(status, 0));
    }
}

void ReportUnreadableCode(CheckerRun* run, std::uint16_t status)
{
    ReportUnreadable(run, ReasonText(status));
}

void ReportUnreadable(CheckerRun* run, const char* reason)
{
    ReportUnreadable(run, MakeText(reason));
}

void ReportUnreadable(CheckerRun* run, const ShortText& reason)
{
    ++run->tally.unreadable;
    run->sink->unreadable(run, reason);
}

void ShowSummary(CheckerRun* run) { run->sink->summary(run->tally); }

std::uint8_t FinishedRunCode(const CheckerRun* run)
{
    if (!run->switches.exitStatus) return run->searchFailed ? 1 : 0;
    const ScanTally& tally = run->tally;
    std::uint8_t code = 0;
    if (tally.flagged != 0) code |= kFlaggedBit;
    if (tally.unreadable != 0 || tally.damaged != 0 || tally.unsearched != 0 ||
        run->conversionFailed)
        code |= kFaultBit;
    return code;
}
