// The rules by which the editor's built-in runtime loader reads what it finds: runtime
// versions, the channel search settings and the folders that may not serve as a runtime. The
// texts come from the registry and the environment, which anyone on the machine may have
// written, so every reader takes a length, stops there and refuses what is not exactly of
// its form. Pure and portable, so that the fuzzer reads them as the loader does; text is
// UTF-16 in char16_t, the form Windows hands it out in. [any thread]
#pragma once

#include <cstddef>
#include <cstdint>

// A runtime version a.b.c.d, compared part by part from the left.
struct RuntimeVersion {
  uint32_t part[4];
};

// The oldest runtime the editor uses: the interfaces it calls without asking whether they
// exist (the environment, the controller, the web view and its first settings) are all there
// from this version on.
inline constexpr RuntimeVersion RUNTIME_VERSION_MINIMUM = {{86, 0, 616, 0}};

// True when text[0..length) is exactly four decimal numbers of one to nine digits joined by
// dots ("120.0.2210.91"); the version is then in out. Nothing else is accepted: no sign, no
// blank, no fifth part, no suffix.
bool runtime_version_parse(const char16_t* text, size_t length, RuntimeVersion* out);

// -1, 0 or 1 as a is older than, the same as or newer than b.
int runtime_version_compare(const RuntimeVersion& a, const RuntimeVersion& b);

// The version that names a runtime's versioned folder: its last path component, after the
// last '\' or '/'. False when that component is no version, or is empty.
bool runtime_folder_version(const char16_t* folder, size_t length, RuntimeVersion* out);

// The channels a search visits, in their order: 0 stable, 1 beta, 2 dev, 3 canary.
struct RuntimeChannels {
  uint8_t channel[4];
  uint32_t count;
};

// The channel order from the two settings: least_stable_first reverses the order (stable,
// beta, dev, canary), and list, when not null, keeps only the channels it names: a comma
// list of the numbers 0 to 3, each with blanks around it allowed; an entry that is not one
// of them counts as stable. A channel named twice is visited once.
RuntimeChannels runtime_channels(bool least_stable_first, const char16_t* list, size_t length);

// True when a setting's text asks for "1", the only value the search settings act on: a
// decimal number after optional blanks and a '+', equal to 1, whatever follows it.
bool runtime_setting_is_one(const char16_t* text, size_t length);

// True when folder lies in the stable browser's own install ("...\Edge\Application\...",
// letters in any case, '\' or '/'), which never serves as a runtime.
bool runtime_folder_is_stable_browser(const char16_t* folder, size_t length);

// True when folder is an absolute Windows path: "X:\..." or "\\server\...". A relative one
// would be resolved against the host's folder, never ours, so the loader refuses it.
bool runtime_folder_is_absolute(const char16_t* folder, size_t length);
