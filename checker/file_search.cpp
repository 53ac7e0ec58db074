// One directory search over a pattern: each entry is named, announced on a
// "  Found" line and handed to the member walk.
#include "checker_state.h"
#include "dos_services.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

// Read-only, hidden, system, folder and archive entries; never the volume
// label. A folder comes back too: it is passed over.
constexpr std::uint8_t kSearchAttributes = dos::kAttrReadOnly | dos::kAttrHidden |
                                           dos::kAttrSystem | dos::kAttrFolder |
                                           dos::kAttrArchive;

dos::FindRecord SearchRecord;

// The status of the search once the folders at its position are passed
// over: 0 with a file's entry in SearchRecord, else the failure of the call
// that found no more.
std::uint16_t PassFolders(std::uint16_t status)
{
    while (status == 0 && (SearchRecord.attribute & dos::kAttrFolder) != 0)
        status = dos::FindNext(SearchRecord);
    return status;
}

// The pattern's drive-and-directory part; a backslash is added when the first
// entry is joined, and kept for the rest of the search.
ShortText DirectoryPrefix;

// DOS's answers for "nothing there": no such file, no such path, no more
// entries. Any other failure means the search could not look.
bool FoundNothing(std::uint16_t status)
{
    return status == dos::kErrFileNotFound || status == dos::kErrPathNotFound ||
           status == dos::kErrNoMoreFiles;
}

const char* ReasonOf(std::uint16_t status)
{
    switch (status) {
    case dos::kErrAccessDenied: return "access denied";
    case dos::kErrCriticalBase + dos::kCriticalDriveNotReady: return "drive not ready";
    case dos::kErrCriticalBase + dos::kCriticalReadFault:
    case dos::kErrCriticalBase + dos::kCriticalGeneralFailure: return "read error";
    default: return nullptr;
    }
}

// A search that could not look is never reported as one that found nothing.
void ReportUnsearchable(const ShortText& pattern, std::uint16_t status)
{
    SearchFailed = true;
    WriteLn();
    Write("Cannot search ");
    WriteShown(pattern);
    Write(": ");
    if (const char* reason = ReasonOf(status)) {
        Write(reason);
    } else {
        Write("error ");
        Write(DecimalText(status, 0));
    }
    WriteLn(".");
    WriteLn();
}

}  // namespace

void SearchFiles(const ShortText& pattern)
{
    WriteLn();
    Write("Searching for ");
    WriteLn(pattern);
    std::uint16_t status = PassFolders(dos::FindFirst(pattern, kSearchAttributes, SearchRecord));
    DirectoryPrefix = DirectoryPart(pattern);
    if (status != 0) {
        if (!FoundNothing(status)) {
            ReportUnsearchable(pattern, status);
            return;
        }
        WriteLn();
        WriteLn("File not found.");
        WriteLn();
        return;
    }
    while (status == 0) {
        DirectoryPrefix = EnsureBackslash(DirectoryPrefix);
        CurrentFileName = Concat(DirectoryPrefix, SearchRecord.name);
        AssignFile(CurrentFile, CurrentFileName);
        // On a console device this shows before the examination starts.
        Write("  Found ");
        WriteShown(CurrentFileName);
        Write(": ");
        ExamineFile();
        // The next entry is looked up while the current file is still open.
        status = PassFolders(dos::FindNext(SearchRecord));
        CloseFile(CurrentFile);
    }
    if (!FoundNothing(status)) ReportUnsearchable(pattern, status);
}
