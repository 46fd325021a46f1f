// Whether a "file:" address names a file inside a folder: the check that keeps the editor's
// page from showing the user's other files. Pure and portable, so that it is fuzzed on every
// target; text is UTF-16 in char16_t, the form the browser runtime hands addresses out in.
#pragma once

// True when uri is "file:///<path>" (or "file://<host>/<path>" for a "\\host\..." folder)
// whose path, with percent escapes decoded as UTF-8 and query and fragment dropped, names
// something strictly inside folder (a Windows path without a trailing separator). '/' and '\'
// are one separator; ASCII letters compare without case, other characters exactly (stricter
// than Windows, never looser). Refused: escapes that do not decode, a decoded NUL, any "." or
// ".." segment. [any thread; allocates one buffer]
bool file_address_in_folder(const char16_t* uri, const char16_t* folder);
