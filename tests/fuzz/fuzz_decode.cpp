// libFuzzer target: the library's LZH member decoder on the host platform.
// The input's first byte picks the method, the next four give the original
// size (kept under 256 KB), the next two the CRC; the rest is the packed data,
// written to a file behind a few lead bytes. Besides the sanitizers, each
// run is held to what the decoder promises: a result for every input, the
// far window's guard bytes untouched, nothing past the preview, no more
// bytes than asked for, the reported CRC that of the bytes delivered, Ok
// only when size and CRC agree, stored data given back as it is, and the
// same answer twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crc16.h"
#include "dos_services.h"
#include "heap.h"
#include "lzh_decoder.h"
#include "runtime.h"

namespace {

constexpr LzhMethod kMethods[] = {LzhMethod::Stored, LzhMethod::Lh1, LzhMethod::Lh4,
                                  LzhMethod::Lh5,    LzhMethod::Lh6, LzhMethod::Lh7,
                                  LzhMethod::Lzs,    LzhMethod::Lz5, LzhMethod::Unknown};
constexpr unsigned kLead = 5;
constexpr std::uint32_t kGuard = 256;
constexpr std::uint8_t kGuardByte = 0xC3;
constexpr std::uint16_t kPreviewSize = 1000;

LzhDecoder decoder;
dos::Linear block;
std::string folder;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_decode: %s\n", what);
    std::abort();
}

std::string ReadAll(const std::string& name)
{
    std::string out;
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

struct Run {
    LzhResult result;
    LzhOutput output;
    std::string bytes;
    std::uint8_t preview[kPreviewSize + 16];
};

void DecodeOnce(const LzhMember& member, std::uint32_t stopAfter, Run& run)
{
    std::string archiveName = folder + "/A.LZH";
    std::string outName = folder + "/OUT.BIN";
    ByteFile archive{};
    AssignFile(archive, MakeText(archiveName.c_str()));
    ResetFile(archive);
    ByteFile out{};
    AssignFile(out, MakeText(outName.c_str()));
    RewriteFile(out);
    std::memset(run.preview, 0x77, sizeof run.preview);
    run.output = LzhOutput{};
    run.output.file = &out;
    run.output.preview = run.preview;
    run.output.previewSize = kPreviewSize;
    run.output.stopAfter = stopAfter;
    // The window's own bytes and a guard on each side.
    std::uint32_t window = LzhWindowBytes(member.method);
    for (std::uint32_t i = 0; i < window + 2 * kGuard; ++i) dos::FarWrite(block + i, kGuardByte);
    decoder.window = block + kGuard;
    run.result = DecodeMember(decoder, archive, member, run.output);
    CloseFile(archive);
    CloseFile(out);
    run.bytes = ReadAll(outName);
    for (std::uint32_t i = 0; i < kGuard; ++i)
        if (dos::FarRead(block + i) != kGuardByte) Fail("a byte below the window was written");
    for (std::uint32_t i = kGuard + window; i < window + 2 * kGuard; ++i)
        if (dos::FarRead(block + i) != kGuardByte) Fail("a byte past the window was written");
    for (unsigned i = kPreviewSize; i < sizeof run.preview; ++i)
        if (run.preview[i] != 0x77) Fail("a byte past the preview was written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/fuzz-decode-XXXXXX";
    if (mkdtemp(pattern) == nullptr) Fail("no scratch folder");
    folder = pattern;
    if (!TakeHeapBlock(kLzhLargestWindow + 2 * kGuard, block)) Fail("no far memory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7) return 0;
    LzhMethod method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    std::uint32_t original =
        (static_cast<std::uint32_t>(data[1]) | static_cast<std::uint32_t>(data[2]) << 8 |
         static_cast<std::uint32_t>(data[3]) << 16) &
        0x3FFFF;
    // The high bit of byte 4 asks for a stop after the preview's worth.
    std::uint32_t stopAfter = (data[4] & 0x80) != 0 ? kPreviewSize / 2 : 0;
    std::uint16_t crc = static_cast<std::uint16_t>(data[5] | data[6] << 8);
    const std::uint8_t* packed = data + 7;
    std::size_t packedSize = size - 7;
    // Byte 4's low bits: the packed-size field says that many bytes more
    // than the file holds (0: the truth).
    std::uint32_t sizeLie = data[4] & 0x7F;

    std::string archiveName = folder + "/A.LZH";
    int fd = open(archiveName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("cannot write the archive");
    std::uint8_t lead[kLead] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    if (write(fd, lead, kLead) != kLead) Fail("short write");
    if (packedSize != 0 && write(fd, packed, packedSize) != static_cast<ssize_t>(packedSize))
        Fail("short write");
    close(fd);

    LzhMember member{method, kLead, static_cast<std::uint32_t>(packedSize) + sizeLie, original,
                     crc};
    static Run first;
    static Run second;
    DecodeOnce(member, stopAfter, first);
    const LzhOutput& out = first.output;
    std::uint32_t wanted = stopAfter != 0 && stopAfter < original ? stopAfter : original;
    if (out.produced > wanted) Fail("more bytes than asked for");
    if (out.produced != first.bytes.size()) Fail("produced is not what the file received");
    if (out.crc != Crc16Update(0, reinterpret_cast<const std::uint8_t*>(first.bytes.data()),
                               static_cast<unsigned>(first.bytes.size())))
        Fail("the reported CRC is not that of the bytes delivered");
    std::size_t shown = first.bytes.size() < kPreviewSize ? first.bytes.size() : kPreviewSize;
    if (out.previewLength != shown || std::memcmp(first.preview, first.bytes.data(), shown) != 0)
        Fail("the preview is not the first bytes");
    if (first.result == LzhResult::Ok && (out.produced != original || out.crc != crc))
        Fail("Ok without the size and the CRC");
    if (first.result == LzhResult::Stopped && (stopAfter == 0 || out.produced != stopAfter))
        Fail("Stopped without a stop");
    if (method == LzhMethod::Unknown && first.result != LzhResult::UnknownMethod)
        Fail("an unknown method decoded");
    if (method == LzhMethod::Stored) {
        std::size_t expected = packedSize < wanted ? packedSize : wanted;
        if (first.bytes.size() != expected ||
            std::memcmp(first.bytes.data(), packed, expected) != 0)
            Fail("stored data not given back as it is");
    }
    DecodeOnce(member, stopAfter, second);
    if (second.result != first.result || second.bytes != first.bytes)
        Fail("a second decode differs");
    return 0;
}
