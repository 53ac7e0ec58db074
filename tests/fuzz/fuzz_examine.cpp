// libFuzzer target: the checker's examination of one file, on the host
// platform, with /C on. Each input is written to F.COM in a scratch folder
// and run through the real ExamineFile and ConvertToLzh. Besides the
// sanitizers, every run is held to an in-memory model of the walk: the
// report must be one of its shapes, with the verdict and member name the
// model gives, and a conversion must write exactly the archive part. A
// second run with /L and /T on as well must start with the same verdict,
// add only indented lines, and convert exactly when its test found no damage.
// A third run with J, /L and /T must write one JSON object on one line, with
// the model's verdict, whatever bytes the file holds.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "checker_state.h"
#include "dos_services.h"
#include "report_sink.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "text_helpers.h"

namespace {

int reportFd = -1;
// The checker's run, as the driver makes it: /C, and the text report.
CheckerRun run;

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "fuzz_examine: %s\n%s\n", what, detail.c_str());
    std::abort();
}

std::string ReadAll(int fd)
{
    std::string out;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

void WriteWhole(const char* name, const std::uint8_t* data, std::size_t size)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("cannot write the input file", name);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) Fail("short write of the input file", name);
        done += static_cast<std::size_t>(n);
    }
    close(fd);
}

std::string FileText(const char* name)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return std::string("\0missing", 8);
    std::string text = ReadAll(fd);
    close(fd);
    return text;
}

// The walk as a model over the bytes in memory.
struct Expected {
    std::uint32_t offset;  // 0: not self-extracting
    bool match;
    std::string member;
};

std::uint8_t At(const std::uint8_t* data, std::size_t size, std::uint64_t pos)
{
    return pos < size ? data[pos] : 0;
}

bool MethodAt(const std::uint8_t* data, std::size_t size, std::uint64_t pos)
{
    return pos + 4 <= size && data[pos + 2] == '-' && data[pos + 3] == 'l';
}

std::string Text(const ShortText& t)
{
    return std::string(reinterpret_cast<const char*>(t.ch), t.len);
}

Expected Model(const std::uint8_t* data, std::size_t size)
{
    Expected e{0, false, ""};
    if (MethodAt(data, size, 1290))
        e.offset = 1290;
    else if (MethodAt(data, size, 1322))
        e.offset = 1322;
    else
        return e;
    std::uint8_t field130[13], field98[13];
    for (unsigned i = 0; i < 13; ++i) {
        field130[i] = At(data, size, 130 + i);
        field98[i] = At(data, size, 98 + i);
    }
    std::string stub130 = Text(StubBatchName(field130));
    std::string stub98 = Text(StubBatchName(field98));
    std::uint64_t pos = e.offset;
    for (;;) {
        std::uint64_t held = pos < size ? size - pos : 0;
        if (held >= 1 && data[pos] == 0) return e;
        if (held < 22) return e;
        if (!MethodAt(data, size, pos)) return e;
        unsigned n = data[pos + 21];
        std::uint8_t name[13];
        std::memset(name, ' ', sizeof name);
        for (unsigned i = 0; i < n && i < 13 && pos + 22 + i < size; ++i)
            name[i] = data[pos + 22 + i];
        e.member = Text(UpperText(TrimText(MakeText(name, 13))));
        if (e.member == stub130 || e.member == stub98) {
            e.match = true;
            return e;
        }
        std::uint32_t packed = static_cast<std::uint32_t>(data[pos + 7]) |
                               static_cast<std::uint32_t>(data[pos + 8]) << 8 |
                               static_cast<std::uint32_t>(data[pos + 9]) << 16 |
                               static_cast<std::uint32_t>(data[pos + 10]) << 24;
        std::uint64_t next = (pos + 24 + n + packed) & 0xFFFFFFFFu;
        if (next <= pos) return e;
        pos = next;
    }
}

std::string Shown(const std::string& name)
{
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127) c = '?';
    return shown;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The run again with /L and /T: `want` is the report of /C alone.
void ListAndTest(const Expected& e, const std::string& want)
{
    if (ftruncate(1, 0) != 0) Fail("cannot reset the report", "");
    lseek(1, 0, SEEK_SET);
    run.switches.list = run.switches.test = true;
    AssignFile(CurrentFile, run.currentFileName);
    ExamineFile(&run);
    CloseFile(CurrentFile);
    FlushConsole();
    run.switches.list = run.switches.test = false;

    std::string report = ReadAll(1);
    const std::string creating = "   Creating F.LZH\r\n";
    std::string verdict = e.match ? want.substr(0, want.size() - creating.size()) : want;
    if (!StartsWith(report, verdict)) Fail("/LT changes the verdict", report);
    std::string added = report.substr(verdict.size());
    if (e.offset == 0) {
        if (!added.empty()) Fail("/LT reports on a file that is not self-extracting", report);
        return;
    }
    // Every added line is indented and ended; names and batch lines are shown safely.
    // The verdict lines are told by their three blanks: a member's line and a
    // batch line have five, so a name that reads like a verdict is no verdict.
    bool damaged = false;
    bool sound = false;
    for (std::size_t at = 0; at < added.size();) {
        std::size_t end = added.find("\r\n", at);
        if (end == std::string::npos) Fail("/LT leaves a line unended", report);
        std::string line = added.substr(at, end - at);
        if (!StartsWith(line, "   ")) Fail("/LT adds a line without its indent", report);
        for (char c : line)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127)
                Fail("/LT shows a control byte", report);
        if (StartsWith(line, "   Damaged: ")) damaged = true;
        if (StartsWith(line, "   All ") &&
            (EndsWith(line, " members are sound.") || EndsWith(line, " members tested are sound.")))
            sound = true;
        at = end + 2;
    }
    if (damaged == sound) Fail("/T gives no single verdict", report);
    bool converted = access("F.LZH", F_OK) == 0;
    if (!e.match) {
        if (converted) Fail("conversion without a match", report);
        return;
    }
    if (damaged) {
        if (converted || !EndsWith(added, "   Not converted: the archive is damaged.\r\n"))
            Fail("a damaged file is converted, or not said so", report);
    } else if (!converted || !EndsWith(added, creating)) {
        Fail("a sound file is not converted", report);
    }
    unlink("F.LZH");
}

// A strict reader of JSON text: true when `text` from `at` holds one value,
// its strings of valid UTF-8 with no raw control byte; `at` moves past it.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}
    bool Value(std::size_t depth = 0)
    {
        if (depth > 8 || at_ >= text_.size()) return false;
        char c = text_[at_];
        if (c == '{' || c == '[') return Items(c == '{' ? '}' : ']', c == '{', depth);
        if (c == '"') return String();
        for (const char* word : {"null", "true", "false"})
            if (text_.compare(at_, std::strlen(word), word) == 0) {
                at_ += std::strlen(word);
                return true;
            }
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ > start;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    bool Items(char close, bool keyed, std::size_t depth)
    {
        ++at_;
        if (at_ < text_.size() && text_[at_] == close) return ++at_, true;
        for (;;) {
            if (keyed && !(String() && Take(':'))) return false;
            if (!Value(depth + 1)) return false;
            if (Take(close)) return true;
            if (!Take(',')) return false;
        }
    }
    bool Take(char c)
    {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool String()
    {
        if (!Take('"')) return false;
        while (at_ < text_.size()) {
            unsigned char c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') return true;
            if (c < 32) return false;
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                char e = text_[at_++];
                if (e == 'u') {
                    if (at_ + 4 > text_.size()) return false;
                    for (int i = 0; i < 4; ++i)
                        if (!std::isxdigit(static_cast<unsigned char>(text_[at_++]))) return false;
                } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == 0) {
                    return false;
                }
            } else if (c >= 0x80) {
                int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
                if (more < 0) return false;
                for (int i = 0; i < more; ++i)
                    if (at_ >= text_.size() ||
                        (static_cast<unsigned char>(text_[at_++]) & 0xC0) != 0x80)
                        return false;
            }
        }
        return false;
    }
    const std::string& text_;
    std::size_t at_ = 0;
};

// The run with J, /L and /T: one record on one line, and the model's verdict.
void Records(const Expected& e)
{
    if (ftruncate(1, 0) != 0) Fail("cannot reset the report", "");
    lseek(1, 0, SEEK_SET);
    run.switches.convert = false;
    run.switches.records = run.switches.list = run.switches.test = true;
    run.sink = &kJsonSink;
    AssignFile(CurrentFile, run.currentFileName);
    Write("{\"file\":\"F.COM\"");
    ExamineFile(&run);
    CloseFile(CurrentFile);
    FlushConsole();
    run.switches.records = run.switches.list = run.switches.test = false;
    run.sink = &kTextSink;
    std::string report = ReadAll(1);
    if (report.empty() || report.back() != '\n' || report.find('\n') != report.size() - 1)
        Fail("J writes other than one line", report);
    std::string record = report.substr(0, report.size() - 1);
    JsonReader reader(record);
    if (!reader.Value() || !reader.AtEnd() || record[0] != '{')
        Fail("J writes no JSON object", report);
    const char* verdict = e.offset == 0 ? "not-sfx" : e.match ? "flagged" : "clean";
    if (record.find(std::string(",\"verdict\":\"") + verdict + "\"") == std::string::npos)
        Fail("J's verdict differs from the model", report);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/sfx-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) Fail("no scratch folder", folder);
    // The report goes to handle 1, as in the program; here into memory.
    reportFd = memfd_create("report", 0);
    if (reportFd < 0 || dup2(reportFd, 1) < 0) Fail("no report file", "");
    FileMode = dos::kAccessRead;
    ConsoleToStdOut();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteWhole("F.COM", data, size);
    unlink("F.LZH");
    if (ftruncate(1, 0) != 0) Fail("cannot reset the report", "");
    lseek(1, 0, SEEK_SET);

    run.switches.convert = true;
    run.sink = &kTextSink;
    run.currentFileName = MakeText("F.COM");
    AssignFile(CurrentFile, run.currentFileName);
    ExamineFile(&run);
    CloseFile(CurrentFile);
    FlushConsole();

    std::string report = ReadAll(1);
    Expected e = Model(data, size);
    std::string want;
    if (e.offset == 0)
        want = "Not a LHARC self-extracting file.\r\n";
    else if (!e.match)
        want = "OK.  No VEDERAZO.BAT found in this file.\r\n";
    else
        want = "\r\nWarning!  " + Shown(e.member) + " found in this file!\r\n   Creating F.LZH\r\n";
    if (report != want) Fail("report differs from the model", report + "--- expected ---\n" + want);

    if (e.match) {
        if (run.archiveOffset != e.offset) Fail("archive offset differs", "");
        std::string copy = FileText("F.LZH");
        if (copy != std::string(reinterpret_cast<const char*>(data) + e.offset, size - e.offset))
            Fail("converted file is not the archive part", "");
        unlink("F.LZH");
    } else if (access("F.LZH", F_OK) == 0) {
        Fail("conversion without a match", "");
    }
    ListAndTest(e, want);
    Records(e);
    return 0;
}
