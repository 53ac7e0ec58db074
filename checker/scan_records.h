// J's records: one JSON object per line, written piece by piece through the
// console, which holds each until it ends (the driver's HoldRecords). Text from a file (names,
// batch lines) is code page 437: it is turned into UTF-8, and every control
// byte, quote and backslash is escaped, so that no byte a file holds can end
// a string or a record.
#pragma once
#include <cstdint>

#include "short_text.h"

// `"key":` with the comma before it unless it opens the object.
void RecordKey(const char* key, bool first = false);
void RecordString(const std::uint8_t* bytes, unsigned count);
void RecordString(const ShortText& text);
void RecordNumber(std::uint32_t value);
void RecordNull();
void RecordBool(bool value);
// A DOS date and time as ISO 8601 local time ("1993-04-01T12:00:00"), or
// null when they name no moment (month 13, 30 February, hour 25, ...).
void RecordDosTime(std::uint16_t date, std::uint16_t time);
// Ends a record: the platform's own line end; the record goes out.
void RecordEnd();
