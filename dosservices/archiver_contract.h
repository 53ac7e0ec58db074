// What the programs rely on from the outside archiver and the
// self-extractor it writes: the one place that holds the archiver's name and
// command words, the launcher batch's name and the self-extracting layout.
#pragma once
#include <cstdint>

// The archiver, named bare: the command interpreter finds it in the current
// folder or along the PATH. Found only in the packer's own folder, it is
// named by that full path instead.
constexpr const char kArchiverName[] = "LHARC.EXE";
// Command lines: archiver + kBuildArchiveWord + base + " " + kLauncherBatchName
// + " " + hidden ("LHARC.EXE A PROG VEDERAZO.BAT QSPH.COM"), and archiver +
// kMakeSelfExtractingWord + base ("LHARC.EXE S PROG").
constexpr const char kBuildArchiveWord[] = " A ";
constexpr const char kMakeSelfExtractingWord[] = " S ";
// The archive that command A writes: base name + this extension.
constexpr const char kArchiveExtension[] = "LZH";

// The batch that the self-extractor runs after unpacking.
constexpr const char kLauncherBatchName[] = "VEDERAZO.BAT";

// Where the first member header stands behind a stub of either kind.
constexpr std::uint32_t kComArchiveOffset = 1290;
constexpr std::uint32_t kExeArchiveOffset = 1322;
// The two batch name fields of a stub (the COM stub's and, 32 bytes of EXE
// header further on, the EXE stub's) and their width.
constexpr std::uint32_t kComBatchFieldOffset = 98;
constexpr std::uint32_t kExeBatchFieldOffset = 130;
constexpr unsigned kBatchFieldLength = 13;
// The name in it: the field's last byte is the NUL that ends it.
constexpr unsigned kBatchNameLength = kBatchFieldLength - 1;
