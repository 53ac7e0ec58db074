// SFXPROBE: reports which COM and EXE files are self-extracting archives
// that carry the launcher batch, and with /C turns them back into LZH files.
#include "checker_state.h"
#include "command_line.h"
#include "dos_services.h"
#include "environment.h"
#include "heap.h"
#include "program_request.h"
#include "report_sink.h"
#include "runtime.h"
#include "sfxkit_version.h"
#include "short_text.h"
#include "text_helpers.h"

namespace {

enum class ExtensionMode : std::uint8_t { None, Com, Exe, ComAndExe };

// The run, made here at the start and handed to the stages by pointer. It
// lives in the program's data, not on the stack: on DOS the stack is 4 KB,
// and the run holds three texts of 256 bytes.
CheckerRun checkerRun;

// The examined file's first read takes this much: the batch fields, both
// header positions and the first member's name, and often more headers.
std::uint8_t currentFileCache[4096];
// The report goes out in pieces of this size when it goes to a file.
std::uint8_t reportBuffer[1536];

// A self-extracting file read here is never opened for writing.
constexpr std::uint8_t kReadOnly = dos::kAccessRead;
constexpr dos::Handle kStdErr = 2;

// The search a pattern asks for, by its last three characters, upper-cased,
// without a leading dot.
[[gnu::noinline]] ExtensionMode ModeOf(const ShortText& fileSpec)
{
    // A fileSpec shorter than three characters selects no mode: "CE"
    // alone must not pass for ".CE".
    if (fileSpec.len < 3) return ExtensionMode::None;
    ShortText extension = UpperText(RightPart(fileSpec, 3));
    if (extension.At(1) == '.') extension = RightPart(extension, 2);
    if (TextEquals(extension, "COM")) return ExtensionMode::Com;
    if (TextEquals(extension, "EXE")) return ExtensionMode::Exe;
    if (TextEquals(extension, "CE")) return ExtensionMode::ComAndExe;
    return ExtensionMode::None;
}

// The letters a switch group may hold, each at most once.
constexpr char kGroupLetters[] = "CLTSEJ";
constexpr unsigned kGroupLetterCount = sizeof kGroupLetters - 1;

// A lead character (-, / or the backslash) and one or more group letters;
// any other second word is ignored as a whole (false; `switches` is then
// as it was).
bool ReadSwitchGroup(const ShortText& text, CheckerSwitches& switches)
{
    if (text.len < 2) return false;
    std::uint8_t lead = text.At(1);
    if (lead != '-' && lead != '/' && lead != '\\') return false;
    bool seen[kGroupLetterCount] = {};
    for (unsigned pos = 2; pos <= text.len; ++pos) {
        unsigned letter = 0;
        while (letter < kGroupLetterCount && kGroupLetters[letter] != text.At(pos)) ++letter;
        if (letter == kGroupLetterCount || seen[letter]) return false;
        seen[letter] = true;
    }
    switches.convert = seen[0];
    switches.list = seen[1];
    switches.test = seen[2];
    switches.subfolders = seen[3];
    switches.exitStatus = seen[4];
    switches.records = seen[5];
    return true;
}

// A shell that expands wildcards hands the program the names a pattern
// matched: the first is then searched alone. Said on standard error, so that
// the report stays as it is.
void WarnOfExpandedPattern()
{
    if (!dos::ShellExpandsPatterns()) return;
    if (ParamCount() < 2) return;
    if (ParamCount() == 2 && !FileExists(ParamStr(2))) return;
    static const char kWarning[] =
        "sfxprobe: only the first name is searched; quote the pattern, as in '*.COM'.\n";
    std::uint16_t written = 0;
    // Nothing more is done when it cannot be said.
    dos::Write(kStdErr, kWarning, sizeof kWarning - 1, written);
}

}  // namespace

void ShowUsage()
{
    WriteLn();
    WriteLn("Usage:  SFXPROBE somefile.ext [/C]");
    WriteLn();
    WriteLn("   Valid extentions are: COM, EXE and CE.  The \"CE\" extension will search");
    WriteLn("for files with both a COM and EXE extension added to the base name.");
    WriteLn("Normal wildcards (e.g. *.COM) will return the contents of all matches.  The");
    WriteLn("option /C parameter is to tell the program to \"C\"reate a new LZH file.");
    WriteLn("   The purpose of this program is to search COM and EXE files to determine if");
    WriteLn("they are self-extracting LHARC files, and, if they are, a determination is");
    WriteLn("made whether the file contains an \"VEDERAZO.BAT\" file, which is potentially");
    WriteLn("dangerous if you do not know what it does.  If found, SFXPROBE then converts");
    WriteLn("the COM or EXE file back to an LZH file with the same base name.  If a file");
    WriteLn("already exists with that name, you'll get an LZI, LZJ, LZK extension, or");
    Write("however far the program has to search to give you a unique name.");
    // "/? /LT" and the like: the letters too. The usage alone stays as it was.
    CheckerSwitches letters{};
    if (ParamCount() >= 2 && dos::RequestOf(ParamStr(1)) == dos::Request::Help &&
        ReadSwitchGroup(TrimText(UpperText(ParamStr(2))), letters))
        ShowLetters();
}

void ShowLetters()
{
    WriteLn();
    WriteLn();
    WriteLn("   The second word may be a group of letters after /, - or \\, each once:");
    WriteLn("C  create the LZH files, as above.");
    WriteLn("L  list the members of each archive and the lines of the batch it runs.");
    WriteLn("T  test every member: decode it, check its size and CRC.");
    WriteLn("S  search the folders below the pattern's folder too, depth first.");
    WriteLn("E  exit code 1 for a flagged file, plus 2 for a file or folder that could");
    WriteLn("   not be read or a damaged file.");
    WriteLn("J  one JSON record per file and one for the summary, instead of the text.");
    WriteLn("   With L, T, S, E or J the report ends with a summary line, and a file that");
    WriteLn("   cannot be opened is reported and passed over.");
}

void ShowRejection()
{
    WriteLn("Must check either \"EXE\" or \"COM\" files");
    WriteLn();
    WriteLn("Run SFXPROBE without parameters for quick instructions,");
    WriteLn("or consult documentation.");
    WriteLn();
}

namespace {

// The second word, upper-cased and trimmed, read into the run once.
[[gnu::noinline]] void ReadSwitches(CheckerRun* run)
{
    run->switches = CheckerSwitches{};
    if (ParamCount() >= 2 && dos::RequestOf(ParamStr(1)) == dos::Request::None)
        ReadSwitchGroup(TrimText(UpperText(ParamStr(2))), run->switches);
    const CheckerSwitches& s = run->switches;
    run->scan = s.list || s.test || s.subfolders || s.exitStatus || s.records;
}

}  // namespace

void ProgramMain()
{
    CheckerRun* run = &checkerRun;
    dos::ScreenInit();
    FileMode = kReadOnly;
    UseReadCache(CurrentFile, currentFileCache, sizeof currentFileCache);
    UseConsoleBuffer(reportBuffer, sizeof reportBuffer);
    // The switch group is read first: J's records stand alone, without the
    // screen clear and the banner, and even a failure to look at standard
    // output is reported on standard error.
    ReadSwitches(run);
    // The report's one choice: text, or J's records alone, without the
    // screen clear and the banner.
    run->sink = run->switches.records ? &kJsonSink : &kTextSink;
    run->sink->begin();

    // The usage ends without a line end.
    AnswerProgramRequest(ShowUsage, 2, "SFXPROBE version 1.2, sfxkit ", kProjectVersion);
    WarnOfExpandedPattern();
    run->pattern = ParamStr(1);
    const ShortText& fileSpec = run->pattern;

    switch (ModeOf(fileSpec)) {
    case ExtensionMode::Com:
    case ExtensionMode::Exe: SearchFiles(run, fileSpec); break;
    case ExtensionMode::ComAndExe:
        SearchFiles(run, ReplaceExtension(fileSpec, MakeText("COM")));
        SearchFiles(run, ReplaceExtension(fileSpec, MakeText("EXE")));
        break;
    case ExtensionMode::None:
        // A refusal: scripts must not take it for a finished search.
        ShowRejection();
        Halt(1);
    }
    if (run->scan) ShowSummary(run);
    // A folder that could not be searched is no all-clear.
    Halt(FinishedRunCode(run));
}
