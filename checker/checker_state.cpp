// Definitions of the module-level state; plain data, zero at start.
#include "checker_state.h"

ShortText FileSpec;
ShortText Extension;
ExtensionMode SearchMode;
ShortText SwitchText;
bool ConvertRequested;

dos::FindRecord SearchRecord;
ShortText DirectoryPrefix;
ShortText CurrentFileName;
ByteFile CurrentFile;

std::uint16_t ArchiveOffset;
HeaderBuffer CurrentHeader;
std::uint8_t NameBuffer[13];
