// Records that show when they are not whole: each is its tag, a line feed and a body whose
// length and every byte follow from the tag, with line ends of both kinds inside. A record cut
// short, empty, or mixed from two writes no longer matches its tag. Shared by the thread and
// process race tests and their worker.
#pragma once

#include <string>

// The record that writer (0..99) stores in round (0..9999); its tag is "r<round>w<writer>".
std::string race_record(int round, int writer);

// The first 8 bytes of a record.
std::string race_tag(const std::string& record);

// Whether text is exactly some race_record.
bool race_record_is_whole(const std::string& text);

// Hex form for one line of the workers' reports, and back (empty on a malformed text).
std::string to_hex(const std::string& bytes);
std::string from_hex(const std::string& hex);
