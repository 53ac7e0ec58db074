// Text files written line by line through a small buffer.
#include "runtime.h"

namespace {

void FlushText(TextFile& text)
{
    if (text.used == 0) return;
    std::uint16_t count = text.used;
    text.used = 0;
    WriteBlock(text.file, text.buffer, count);
}

}  // namespace

void RewriteText(TextFile& text, const ShortText& name)
{
    AssignFile(text.file, name);
    RewriteFile(text.file);
    text.used = 0;
}

// The buffer is flushed only when another character finds it full, so up to 128 bytes wait for the
// next flush: 200 characters into an empty buffer write 128 and leave 72.
void WriteText(TextFile& text, const ShortText& s)
{
    for (unsigned i = 0; i < s.len; ++i) {
        if (text.used == sizeof text.buffer) FlushText(text);
        text.buffer[text.used++] = s.ch[i];
    }
}

void WriteText(TextFile& text, const char* s) { WriteText(text, MakeText(s)); }

void WriteTextLineEnd(TextFile& text) { WriteText(text, "\r\n"); }

void SetTextDateTime(TextFile& text, const dos::DateTime& stamp)
{
    // Emptied first, so that CloseText has nothing left to write after the stamp.
    FlushText(text);
    SetFileDateTime(text.file, stamp);
}

void CloseText(TextFile& text)
{
    FlushText(text);
    CloseFile(text.file);
}
