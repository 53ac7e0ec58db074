// SVCPROBE: calls the DOS services of dos_services.h one by one and prints
// every answer to standard output, so that a test can hold the DOS
// platform's answers against the host platform's for the same folder.
//   SVCPROBE FILES          the file calls, in a folder the test prepared
//   SVCPROBE FIND pat mask  a directory search (mask in hex)
//   SVCPROBE TAIL ...       the command tail, read after a search used the DTA
//   SVCPROBE ENV            what the environment block holds
//   SVCPROBE EXIT n         ends the run with exit code n
//   SVCPROBE RUN cmd [+ cmd] runs each command through COMSPEC, then searches
//   SVCPROBE MEMORY cmd     far memory and the heap, around the start of cmd
//   SVCPROBE CALL op name [to]  one file call on a name: READ or WRITE (an
//                           open), CREATE, ERASE, RENAME (to), DEVICE (open
//                           for reading, then the device bit)
#include "command_line.h"
#include "dos_services.h"
#include "environment.h"
#include "heap.h"
#include "run_command.h"
#include "runtime.h"
#include "text_helpers.h"

namespace {

ShortText T(const char* s) { return MakeText(s); }

void Number(std::uint32_t value) { Write(DecimalText(static_cast<std::int32_t>(value), 0)); }

void Show(const char* what, std::uint16_t code)
{
    Write(what);
    Write(": ");
    Number(code);
    WriteLn();
}

void ShowWith(const char* what, std::uint16_t code, const char* label, std::uint32_t value)
{
    Write(what);
    Write(": ");
    Number(code);
    Write(" ");
    Write(label);
    Write(" ");
    Number(value);
    WriteLn();
}

// Expects DATA.BIN (bytes 0 to 99), LOCKED.TXT (read-only), ERASE.ME and a
// folder SUB; MISSING.TXT and NOSUCH must not exist.
void Files()
{
    dos::Handle h = 0;
    std::uint16_t got = 0;
    std::uint32_t at = 0;
    std::uint8_t buffer[16];

    Show("open a missing file", dos::Open(T("MISSING.TXT"), dos::kAccessRead, h));
    Show("open in a missing folder", dos::Open(T("NOSUCH\\X.TXT"), dos::kAccessRead, h));
    Show("open a folder", dos::Open(T("SUB"), dos::kAccessRead, h));
    Show("open read-only for writing", dos::Open(T("LOCKED.TXT"), dos::kAccessWrite, h));
    Show("open read-only for both", dos::Open(T("LOCKED.TXT"), dos::kAccessReadWrite, h));
    std::uint16_t code = dos::Open(T("LOCKED.TXT"), dos::kAccessRead, h);
    Show("open read-only for reading", code);
    if (code == 0) Show("close it", dos::Close(h));

    Show("open data, small letters", dos::Open(T("data.bin"), dos::kAccessRead, h));
    code = dos::Read(h, buffer, 10, got);
    ShowWith("read 10", code, "got", got);
    ShowWith("last byte read", 0, "is", buffer[9]);
    code = dos::Seek(h, 0, dos::kSeekEnd, at);
    ShowWith("seek to the end", code, "at", at);
    code = dos::Seek(h, 3, dos::kSeekStart, at);
    ShowWith("seek to 3", code, "at", at);
    code = dos::Read(h, buffer, 4, got);
    ShowWith("read 4", code, "got", got);
    ShowWith("first byte read", 0, "is", buffer[0]);
    code = dos::Seek(h, 0xFFFFFFFEu, dos::kSeekCurrent, at);
    ShowWith("seek back 2", code, "at", at);
    code = dos::Seek(h, 200, dos::kSeekStart, at);
    ShowWith("seek past the end", code, "at", at);
    code = dos::Read(h, buffer, 4, got);
    ShowWith("read there", code, "got", got);
    Show("close", dos::Close(h));
    Show("close again", dos::Close(h));

    Show("create", dos::Create(T("NEW.TXT"), h));
    std::uint16_t written = 0;
    code = dos::Write(h, "hello", 5, written);
    ShowWith("write 5", code, "wrote", written);
    dos::Seek(h, 1, dos::kSeekStart, at);
    code = dos::Write(h, "EL", 2, written);
    ShowWith("write 2 at 1", code, "wrote", written);
    dos::Seek(h, 2, dos::kSeekStart, at);
    // Nothing written, and the file keeps its length.
    code = dos::Write(h, "", 0, written);
    ShowWith("write 0 at 2", code, "wrote", written);
    Show("close the new file", dos::Close(h));
    Show("create in a missing folder", dos::Create(T("NOSUCH\\NEW.TXT"), h));

    Show("rename onto an existing file", dos::Rename(T("NEW.TXT"), T("DATA.BIN")));
    Show("rename a missing file", dos::Rename(T("MISSING.TXT"), T("X.TXT")));
    Show("rename", dos::Rename(T("NEW.TXT"), T("RENAMED.TXT")));
    Show("erase a missing file", dos::Erase(T("MISSING.TXT")));
    Show("erase", dos::Erase(T("ERASE.ME")));
    Show("open the erased file", dos::Open(T("ERASE.ME"), dos::kAccessRead, h));

    std::uint16_t info = 0;
    code = dos::DeviceInfo(dos::kStdOut, info);
    ShowWith("device info of redirected output", code, "device", (info & dos::kDeviceBit) != 0);
    Show("device info of no handle", dos::DeviceInfo(99, info));
    // A name longer than DOS takes: cut to 79 characters, which names no file.
    ShortText longName = T("");
    for (int i = 0; i < 9; ++i) AppendText(longName, "ABCDEFGH\\");
    AppendText(longName, "X.TXT");
    Show("open a long name", dos::Open(longName, dos::kAccessRead, h));
    ShowWith("version", 0, "is", dos::Version());
}

std::uint8_t HexValue(const ShortText& text)
{
    std::uint8_t value = 0;
    for (unsigned i = 0; i < text.len; ++i) {
        std::uint8_t c = UpperChar(text.ch[i]);
        value = static_cast<std::uint8_t>(value * 16 + (c >= 'A' ? c - 'A' + 10 : c - '0'));
    }
    return value;
}

std::uint8_t DecimalValue(const ShortText& text)
{
    unsigned value = 0;
    for (unsigned i = 0; i < text.len; ++i) value = value * 10 + (text.ch[i] - '0');
    return static_cast<std::uint8_t>(value);
}

void Find(const ShortText& pattern, std::uint8_t mask)
{
    dos::FindRecord record;
    std::uint16_t code = dos::FindFirst(pattern, mask, record);
    while (code == 0) {
        Write(record.name);
        Write(" ");
        Number(record.attribute);
        Write(" ");
        Number(record.size);
        WriteLn();
        code = dos::FindNext(record);
    }
    Show("end", code);
}

// Two searches through two records, a step of each in turn: each must list
// its own entries, the first's lines marked A and the second's B.
void FindTwo(const ShortText& first, const ShortText& second)
{
    dos::FindRecord records[2];
    std::uint16_t codes[2] = {dos::FindFirst(first, 0, records[0]),
                              dos::FindFirst(second, 0, records[1])};
    while (codes[0] == 0 || codes[1] == 0) {
        for (unsigned i = 0; i < 2; ++i) {
            if (codes[i] != 0) continue;
            Write(i == 0 ? "A " : "B ");
            WriteLn(records[i].name);
            codes[i] = dos::FindNext(records[i]);
        }
    }
    Show("end A", codes[0]);
    Show("end B", codes[1]);
}

void Tail()
{
    dos::FindRecord record;
    dos::FindFirst(T("*.*"), 0x10, record);
    Write("[");
    Write(dos::CommandTail());
    WriteLn("]");
}

void Environment()
{
    std::uint16_t length = 0;
    const std::uint8_t* block = dos::EnvironmentBlock(length);
    Write("COMSPEC=");
    WriteLn(GetEnvValueIn(block, length, T("COMSPEC")));
    Write("PATH=");
    WriteLn(GetEnvValueIn(block, length, T("PATH")));
    // The program's path follows the variables' double NUL and the count word.
    unsigned end = 0;
    while (end + 1 < length && !(block[end] == 0 && block[end + 1] == 0)) ++end;
    unsigned start = end + 4;
    unsigned stop = start;
    while (stop < length && block[stop] != 0) ++stop;
    Write("program=");
    if (stop < length) Write(MakeText(block + start, stop - start));
    WriteLn();
}

// Each start gives the memory above the heap back and takes it again; a
// search afterwards shows that the DTA is the program's own again.
void Run()
{
    unsigned word = 2;
    while (word <= ParamCount()) {
        ShortText command = T("");
        for (; word <= ParamCount() && !TextEquals(ParamStr(word), "+"); ++word) {
            if (!command.Empty()) AppendChar(command, ' ');
            AppendText(command, ParamStr(word));
        }
        ++word;
        Write("run: ");
        Write(DecimalText(RunCommand(command), 0));
        WriteLn();
    }
    dos::FindRecord record;
    Show("then a search", dos::FindFirst(T("*.*"), 0, record));
}

std::uint8_t Pattern(std::uint32_t i) { return static_cast<std::uint8_t>(i * 7 + (i >> 8)); }

// Copies `count` pattern bytes from the heap bottom to `distance` above it
// and tells whether every one arrived.
void ShowFarCopy(const char* what, std::uint32_t distance, std::uint16_t count)
{
    dos::Linear base = dos::HeapBottom();
    for (std::uint32_t i = 0; i < count; ++i) dos::FarWrite(base + i, Pattern(i));
    dos::FarCopy(base, base + distance, count);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (dos::FarRead(base + distance + i) != Pattern(i)) ++wrong;
    ShowWith(what, 0, "wrong bytes", wrong);
}

std::uint8_t nearBytes[600];

// Puts `count` pattern bytes from the program's data at `distance` above the
// heap bottom, gets them back into the data, and tells how many differ.
void ShowFarPutGet(const char* what, std::uint32_t distance, std::uint16_t count)
{
    dos::Linear at = dos::HeapBottom() + distance;
    for (std::uint32_t i = 0; i < count; ++i) nearBytes[i] = Pattern(i + 3);
    dos::FarPut(nearBytes, at, count);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (dos::FarRead(at + i) != Pattern(i + 3)) ++wrong;
    for (std::uint32_t i = 0; i < count; ++i) nearBytes[i] = 0;
    dos::FarGet(at, nearBytes, count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (nearBytes[i] != Pattern(i + 3)) ++wrong;
    ShowWith(what, 0, "wrong bytes", wrong);
}

// Two far ranges, 70 KB apart, equal for `same` bytes: what FarMatch gives
// under each limit.
void ShowFarMatch(std::uint16_t same)
{
    dos::Linear a = dos::HeapBottom() + 0x301;
    dos::Linear b = a + 0x11807;
    for (std::uint32_t i = 0; i < 300u; ++i) {
        dos::FarWrite(a + i, Pattern(i));
        dos::FarWrite(b + i, i < same ? Pattern(i) : static_cast<std::uint8_t>(Pattern(i) ^ 0x40));
    }
    Write("far match of ");
    Write(DecimalText(same, 0));
    const std::uint16_t limits[] = {0, 1, 3, 100, 256, 300};
    for (std::uint16_t limit : limits) {
        Write(" ");
        Write(DecimalText(dos::FarMatch(a, b, limit), 0));
    }
    WriteLn();
}

std::uint32_t FreeListBytes()
{
    dos::Linear top = static_cast<dos::Linear>(MemoryTopSegment()) * 16;
    if (FreeListOffset() == 0) return 0;
    return top - (static_cast<dos::Linear>(FreeListSegment()) * 16 + FreeListOffset());
}

// Addresses relative to the heap bottom, so that both targets print alike.
void Memory(const ShortText& command)
{
    ShowFarCopy("far copy", 0x10003, 300);
    ShowFarCopy("far copy over 32 KB", 0x20005, 40000);
    ShowFarPutGet("far put and get", 0x1000F, 600);
    ShowFarMatch(0);
    ShowFarMatch(2);
    ShowFarMatch(255);
    ShowFarMatch(300);
    dos::Linear base = dos::HeapBottom();
    dos::Linear a = 0;
    dos::Linear b = 0;
    dos::Linear c = 0;
    bool took = TakeHeapBlock(100, a) && TakeHeapBlock(200, b);
    ShowWith("take two blocks", !took, "second at", b - base);
    GiveHeapBlock(a, 100);
    ShowWith("give the first back", 0, "free list bytes", FreeListBytes());
    ShowWith("heap top", 0, "at", HeapTop() - base);
    Write("run: ");
    Write(DecimalText(RunCommand(command), 0));
    WriteLn();
    ShowWith("after the run", 0, "free list bytes", FreeListBytes());
    took = TakeHeapBlock(100, c);
    ShowWith("take again", !took, "at", c - base);
    ShowWith("then", 0, "free list bytes", FreeListBytes());
}

void Call(const ShortText& op, const ShortText& name, const ShortText& to)
{
    dos::Handle h = 0;
    std::uint16_t code = 0xFFFF;
    std::uint16_t info = 0;
    if (TextEquals(op, "READ") || TextEquals(op, "DEVICE")) {
        code = dos::Open(name, dos::kAccessRead, h);
        if (code == 0 && TextEquals(op, "DEVICE")) code = dos::DeviceInfo(h, info);
        if (code == 0) dos::Close(h);
    } else if (TextEquals(op, "WRITE")) {
        code = dos::Open(name, dos::kAccessReadWrite, h);
        if (code == 0) dos::Close(h);
    } else if (TextEquals(op, "CREATE")) {
        code = dos::Create(name, h);
        if (code == 0) dos::Close(h);
    } else if (TextEquals(op, "ERASE")) {
        code = dos::Erase(name);
    } else if (TextEquals(op, "RENAME")) {
        code = dos::Rename(name, to);
    }
    ShowWith("call", code, "device", (info & dos::kDeviceBit) != 0);
}

}  // namespace

void ProgramMain()
{
    ConsoleToStdOut();
    ShortText command = UpperText(ParamStr(1));
    if (TextEquals(command, "FILES"))
        Files();
    else if (TextEquals(command, "FIND"))
        Find(ParamStr(2), HexValue(ParamStr(3)));
    else if (TextEquals(command, "FIND2"))
        FindTwo(ParamStr(2), ParamStr(3));
    else if (TextEquals(command, "TAIL"))
        Tail();
    else if (TextEquals(command, "ENV"))
        Environment();
    else if (TextEquals(command, "EXIT"))
        dos::Exit(DecimalValue(ParamStr(2)));
    else if (TextEquals(command, "RUN"))
        Run();
    else if (TextEquals(command, "MEMORY"))
        Memory(Concat(Concat(ParamStr(2), " "), ParamStr(3)));
    else if (TextEquals(command, "CALL"))
        Call(UpperText(ParamStr(2)), ParamStr(3), ParamStr(4));
    else
        WriteLn(
            "SVCPROBE FILES | FIND pattern mask | FIND2 pattern pattern | TAIL ... | ENV | "
            "EXIT n | "
            "RUN cmd [+ cmd] | MEMORY cmd | CALL op name [to]");
    Halt(0);
}
