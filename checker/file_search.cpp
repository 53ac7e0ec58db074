// The search over a pattern: each entry is named, announced on a "  Found"
// line (with J: its record begun) and handed to the member walk. With S the
// folders below the pattern's are searched too, depth first: a folder's own
// matches, then its subfolders in the order the search gives them.
#include "checker_state.h"
#include "dos_services.h"
#include "heap.h"
#include "report_sink.h"
#include "runtime.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

// Read-only, hidden, system, folder and archive entries; never the volume
// label. A folder comes back too: it is passed over.
constexpr std::uint8_t kSearchAttributes =
    dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrFolder | dos::kAttrArchive;
// A scan also hears of the host names no DOS name can be, to report them.
constexpr std::uint8_t kScanAttributes = kSearchAttributes | dos::kAttrHostForeignName;
// The subfolders of a folder, hidden and system ones too; a host link to a
// folder is marked, so that the walk does not follow it.
constexpr std::uint8_t kFolderAttributes = dos::kAttrHidden | dos::kAttrSystem | dos::kAttrFolder |
                                           dos::kAttrHostLink | dos::kAttrHostForeignName;

// The longest folder path a scan goes into, as the scan names the folder,
// closing backslash included: DOS keeps 64 characters of a current folder's
// path, and a found name's 12 more then stay within the 79 a DOS call takes.
constexpr unsigned kDeepestFolder = 64;
// Each level below the pattern's folder adds at least two characters.
constexpr unsigned kMostLevels = kDeepestFolder / 2 + 1;

dos::FindRecord searchRecord;
dos::FindRecord folderRecord;
constexpr unsigned kStateBytes = sizeof folderRecord.state;
// The folder search of each level the walk went down through, taken up again
// when the walk comes back: in far memory, the program's own segment being
// full. And the length of each level's path.
dos::Linear levelStates;
bool levelStatesTried;
std::uint8_t levelPrefixLength[kMostLevels];
ShortText folderPrefix;  // the folder being searched, ready for joining
ShortText namePattern;   // the pattern's name part, after its folder
std::uint32_t matchesFound;

// The status of the search once the folders at its position are passed
// over: 0 with a file's entry in searchRecord, else the failure of the call
// that found no more.
std::uint16_t PassFolders(std::uint16_t status)
{
    while (status == 0 && (searchRecord.attribute & dos::kAttrFolder) != 0)
        status = dos::FindNext(searchRecord);
    return status;
}

// DOS's answers for "nothing there": no such file, no such path, no more
// entries. Any other failure means the search could not look.
bool FoundNothing(std::uint16_t status)
{
    return status == dos::kErrFileNotFound || status == dos::kErrPathNotFound ||
           status == dos::kErrNoMoreFiles;
}

// A search that could not look is never reported as one that found nothing.
void ReportUnsearchable(CheckerRun* run, const ShortText& pattern, const ShortText& reason)
{
    run->searchFailed = true;
    ++run->tally.unsearched;
    run->sink->unsearchable(pattern, reason);
}

// The texts of the reports are built in frames of their own, apart from the
// examination's road: the program's stack is 4 KB, and a ShortText 256 bytes.
[[gnu::noinline]] void ReportFailedSearch(CheckerRun* run, const ShortText& pattern,
                                          std::uint16_t status)
{
    ReportUnsearchable(run, pattern, ReasonText(status));
}

// The pattern `tail` in the current folder.
[[gnu::noinline]] void ReportFailedFolder(CheckerRun* run, const char* tail, const char* reason)
{
    ReportUnsearchable(run, Concat(folderPrefix, tail), MakeText(reason));
}

[[gnu::noinline]] void ReportFailedList(CheckerRun* run, std::uint16_t status)
{
    ReportUnsearchable(run, Concat(folderPrefix, "*.*"), ReasonText(status));
}

// The current folder's pattern, built where the name of the file found goes
// (the program's segment has no room for another text): valid until the
// first entry is examined.
[[gnu::noinline]] const ShortText& FolderPattern(CheckerRun* run)
{
    run->currentFileName = folderPrefix;
    AppendText(run->currentFileName, namePattern);
    return run->currentFileName;
}

// In a scan a file that fails to be read is reported and passed over: it
// counts as unread alone, and with J its record is begun again, the part
// written so far dropped, so that no record is ever cut.
// RunCaught calls its work without parameters: the run it examines in.
CheckerRun* caughtRun;

void ExamineCaughtFile() { ExamineFile(caughtRun); }

[[gnu::noinline]] void ExamineCaught(CheckerRun* run)
{
    ScanTally before = run->tally;
    caughtRun = run;
    std::uint16_t error = RunCaught(ExamineCaughtFile);
    if (error == 0) return;
    run->tally = before;
    run->sink->fileRestart(run);
    ReportUnreadableCode(run, error);
}

void ExamineEntry(CheckerRun* run)
{
    ++matchesFound;
    ++run->tally.checked;
    run->currentFileName = folderPrefix;
    AppendText(run->currentFileName, searchRecord.name);
    run->currentFileSize = searchRecord.size;
    AssignFile(CurrentFile, run->currentFileName);
    run->verdictShown = false;
    run->sink->fileFound(run);
    if ((searchRecord.attribute & dos::kAttrHostForeignName) != 0)
        ReportUnreadable(run, "a name DOS cannot hold");
    else if (run->scan)
        ExamineCaught(run);
    else
        ExamineFile(run);
}

// The file examined, once the next entry is looked up: in a scan a failed
// close of a file only read is passed over, its report being out.
void CloseCurrentFile(const CheckerRun* run)
{
    if (!CurrentFile.open) return;
    if (!run->scan) {
        CloseFile(CurrentFile);
        return;
    }
    CurrentFile.open = false;
    dos::Close(CurrentFile.handle);
}

// Examines the matches of the pattern as typed, or (nullptr) of the current
// folder's pattern; false when the folder could not be searched (then
// reported). A folder below is known to be there: "path not found" is then a
// failure, not nothing found.
bool ExamineFolder(CheckerRun* run, const ShortText* typed)
{
    std::uint8_t mask = run->scan ? kScanAttributes : kSearchAttributes;
    std::uint16_t status = PassFolders(
        dos::FindFirst(typed != nullptr ? *typed : FolderPattern(run), mask, searchRecord));
    bool first = true;
    while (status == 0) {
        first = false;
        ExamineEntry(run);
        // The next entry is looked up while the current file is still open.
        status = PassFolders(dos::FindNext(searchRecord));
        CloseCurrentFile(run);
    }
    bool below = typed == nullptr;
    // No folder there. The text keeps "File not found." for a pattern as
    // typed; E and J count it as a folder unsearched.
    bool missing = first && status == dos::kErrPathNotFound;
    if (FoundNothing(status) && !missing) return true;
    if (missing && !below && !run->sink->missingFolderUnsearchable) {
        ++run->tally.unsearched;
        return true;
    }
    ReportFailedSearch(run, below ? FolderPattern(run) : *typed, status);
    return false;
}

// Looks up the first or next subfolder worth going into: 0 with it in
// folderRecord, else the status that ended the folder's list. A link to a
// folder and "." and ".." are passed over; a folder that cannot be entered is
// reported here and passed over too.
[[gnu::noinline]] std::uint16_t NextSubfolder(CheckerRun* run, std::uint16_t status)
{
    for (; status == 0; status = dos::FindNext(folderRecord)) {
        std::uint8_t attribute = folderRecord.attribute;
        if ((attribute & dos::kAttrFolder) == 0 || (attribute & dos::kAttrHostLink) != 0) continue;
        ShortText below = Concat(folderPrefix, folderRecord.name);
        AppendChar(below, '\\');
        if ((attribute & dos::kAttrHostForeignName) != 0) {
            ReportUnsearchable(run, Concat(below, namePattern), MakeText("a name DOS cannot hold"));
        } else if (below.len > kDeepestFolder) {
            ReportUnsearchable(run, Concat(below, namePattern), MakeText("too deep for DOS"));
        } else {
            return 0;
        }
    }
    return status;
}

// Starts the list of the current folder's subfolders: its status (a failure
// is the walk's to report).
[[gnu::noinline]] std::uint16_t FirstSubfolder(CheckerRun* run)
{
    std::uint16_t status =
        dos::FindFirst(Concat(folderPrefix, "*.*"), kFolderAttributes, folderRecord);
    return status != 0 ? status : NextSubfolder(run, status);
}

// Every folder below the pattern's, depth first. The folder searches of the
// levels above wait in levelStates, so that the walk needs no recursion.
void ExamineSubfolders(CheckerRun* run)
{
    unsigned depth = 0;
    std::uint16_t status = FirstSubfolder(run);
    for (;;) {
        if (status == 0) {
            // Into the folder found: its matches, then its own subfolders.
            dos::FarPut(folderRecord.state, levelStates + depth * kStateBytes, kStateBytes);
            levelPrefixLength[depth] = folderPrefix.len;
            ++depth;
            AppendText(folderPrefix, folderRecord.name);
            AppendChar(folderPrefix, '\\');
            if (ExamineFolder(run, nullptr)) {
                status = FirstSubfolder(run);
                continue;
            }
            status = dos::kErrNoMoreFiles;
            continue;
        }
        if (!FoundNothing(status)) ReportFailedList(run, status);
        if (depth == 0) return;
        // Back up one level and on to that folder's next subfolder.
        --depth;
        folderPrefix.len = levelPrefixLength[depth];
        dos::FarGet(levelStates + depth * kStateBytes, folderRecord.state, kStateBytes);
        status = NextSubfolder(run, dos::FindNext(folderRecord));
    }
}

// Where the pattern's name part begins: after its last ":" or separator.
unsigned NameStart(const ShortText& pattern)
{
    unsigned start = pattern.len;
    while (start > 0 && !IsPathDelimiter(pattern.ch[start - 1])) --start;
    return start;
}

[[gnu::noinline]] void SetFolderPrefix(const ShortText& pattern)
{
    folderPrefix = EnsureBackslash(DirectoryPart(pattern));
}

[[gnu::noinline]] void SetNamePattern(const ShortText& pattern)
{
    namePattern = RightPart(pattern, pattern.len - NameStart(pattern));
}

}  // namespace

void SearchFiles(CheckerRun* run, const ShortText& pattern)
{
    run->sink->searchStart(pattern);
    matchesFound = 0;
    SetFolderPrefix(pattern);
    bool searched = ExamineFolder(run, &pattern);
    if (searched && run->switches.subfolders) {
        if (!levelStatesTried) {
            levelStatesTried = true;
            if (!TakeHeapBlock(kMostLevels * kStateBytes, levelStates)) levelStates = 0;
        }
        SetNamePattern(pattern);
        if (levelStates != 0)
            ExamineSubfolders(run);
        else
            ReportFailedFolder(run, "*.*", "no memory for subfolders");
    }
    if (searched && matchesFound == 0) run->sink->nothingFound();
}
