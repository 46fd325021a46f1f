// Small builders for test blocks. Map files are written here by hand, record by record in
// the order given, so that tests can make files the library itself would never write.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "state/state_map.h"

// Named byte strings: the records of a map file, or the files of an archive.
using Files = std::vector<std::pair<std::string, std::string>>;

std::string f32_bytes(float f);
std::string i32_bytes(int32_t v);

// A map file with these records in this order.
std::string map_file(const Files& records);

// A map of the entries inserted in order; it borrows their bytes, so entries must outlive it
// (a temporary is refused at compile time). The caller destroys it.
state_map* map_of(const Files& entries);
state_map* map_of(const Files&& entries) = delete;

// tar_build over these files (they come out in name order).
std::string tar_of(const Files& files);

// The 32 default plain values.
std::vector<float> default_values();

// A block as a plug-in saves it (state_block_save, format as given, 48 kHz) of the defaults
// with the position set and lfo_bias = position - 50, as the defaults (50, 0) have it: the
// threading tests restore such sets while blocks run, and a save that breaks the rule holds
// half of two sets.
std::vector<uint8_t> paired_set_block(const char* format, float position);

// The records of a standard save.
Files standard_info(const std::string& format = "vst3");
Files standard_parameters(const std::vector<float>& values = default_values());

// The inner files of a standard save: "version", "info.map", "parameters.map".
Files standard_inner(const Files& info = standard_info(),
                     const Files& parameters = standard_parameters());

// Replaces the named entry's value, appending it when missing; or removes it.
void set_entry(Files& files, const std::string& name, const std::string& value);
void remove_entry(Files& files, const std::string& name);

// A block: "dsp.tar" holding the inner files, beside the outer extra files.
std::string block_of(const Files& inner, const Files& outer_extra = {});
