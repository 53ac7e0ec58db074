// The unit tests' bytes in files, and the archiver's encoder run over
// real files, for the codec's tests and the decoder's.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh_encoder.h"
#include "runtime.h"
#include "test_support.h"

using Bytes = std::vector<std::uint8_t>;

inline void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Packed {
    bool ok;
    Bytes stream;
    LhOutcome outcome;
};

// Packs `data` with `method` through real files; `limit` 0 means no limit;
// `narrow`: chains and text as little as the window allows.
inline Packed Pack(const Bytes& data, const LhMethod& method, std::uint32_t limit = 0,
                   bool narrow = false)
{
    std::string inPath = TempPath("in");
    std::string outPath = TempPath("out");
    WriteFile(inPath, data);
    ByteFile input{};
    ByteFile output{};
    AssignFile(input, T(inPath));
    ResetFile(input);
    AssignFile(output, T(outPath));
    RewriteFile(output);
    Packed result{};
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    EXPECT_TRUE(ReserveLhEncoder(method, size, narrow));
    result.ok =
        PackLh(input, size, method, &output, limit != 0 ? limit : size * 2 + 1000, result.outcome);
    ReleaseLhEncoder();
    CloseFile(input);
    CloseFile(output);
    result.stream = ReadFile(outPath);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    return result;
}
