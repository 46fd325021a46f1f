// An output file that appears under its name only once it is complete. It is written under a
// unique temporary name in the target's own folder (so the final rename stays on one file
// system and is atomic) and renamed over the target at the end; on any failure, and when the
// process is interrupted, the temporary file is removed and an existing target is untouched.
#pragma once

#include <cstddef>

struct OutputFile {
  char* final_path;  // the target as given
  char* temp_path;   // ".yawpa-render-XXXXXX" beside it, owned
  int fd;            // open on temp_path for writing; the record owns it, -1 once closed
};

// Creates the temporary file (mode 0666 less the umask, as a plain create would give) and
// arms the interrupt handler that removes it. Returns 0, or -1 with a one-line message in
// error. Only one output file can be open at a time. [main thread]
int output_file_open(OutputFile* f, const char* path, char* error, size_t error_size);

// Closes the descriptor (the caller's writer must have flushed and let go of it) and renames
// the finished temporary file over the target. Returns 0, or -1 with a message; the caller
// then discards the record, which removes the temporary file. [main thread]
int output_file_commit(OutputFile* f, char* error, size_t error_size);

// Removes the temporary file if it still exists and frees the record's strings; safe after
// a commit and on a record that failed to open. [main thread]
void output_file_discard(OutputFile* f);
