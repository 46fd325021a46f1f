// Writes the editor page's generated scripts from the parameter table, at build time, so that
// the page can never disagree with the plug-in about a parameter:
//   page_gen <page folder> <tuning module .wasm> <reference cases .json>
// writes params.js (every parameter's names, unit, range, default, kind and scale, the
// plug-in's read-only states sent after them, the note value names of the sync rates, the
// waveform names and the factory bank) and tuning_module.js (the WebAssembly
// tuning module as base64 text inside a classic script: a page loaded from a file: address
// may not fetch files beside it). The reference cases, computed by the native engine, let
// the browser tests hold the module to the engine bit for bit; they are not shipped.
// Runs natively, or under Wine for the Windows build.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/engine.h"
#include "dsp/factory_presets.h"
#include "dsp/params.h"
#include "editor/editor_status.h"
#include "page/tuning/tuning_curve.h"
#include "yawpa_settings.h"

namespace {

std::string number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A single-precision value in the fewest digits that always read back as the same float:
// the page takes Math.fround of it and must get the plug-in's bits.
std::string number9(float value) {
  char text[24];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// JSON string literal of an ASCII text from the table.
std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') s += '\\';
    s += *c;
  }
  return s + "\"";
}

const char* kind(uint32_t flags) {
  if (flags & PARAM_FLAG_BYPASS) return "bypass";
  if (flags & PARAM_FLAG_TOGGLE) return "toggle";
  if (flags & PARAM_FLAG_INTEGER) return "integer";
  if (flags & PARAM_FLAG_LOG) return "logarithmic";
  return "continuous";
}

const char* const kOutputKeys[PARAM_OUTPUT_COUNT] = {"mod_position", "lfo_phase", "lfo_out", "env_out"};

// Sync rates 1..24: dotted, straight and triplet of each note value, whole note to 1/128.
std::string sync_rate_name(int rate) {
  static const char* const notes[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"};
  static const char* const marks[] = {" dotted", "", " triplet"};
  return std::string(notes[(rate - 1) / 3]) + marks[(rate - 1) % 3];
}

const char* const kWaveforms[] = {"Sine", "Triangle", "Square", "Random"};

std::string params_js() {
  std::string s =
      "// Generated at build time from the plug-in's parameter table; never edit.\n"
      "\"use strict\";\n"
      "var YAWPA_VERSION = \"" YAWPA_VERSION_STRING "\";\n"
      "var YAWPA_VENDOR_URL = \"" YAWPA_VENDOR_URL "\";\n"
      "// index, state key, titles, unit, plain range and default, kind, scale, host step count.\n"
      "var YAWPA_PARAMS = [\n";
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    const ParamRange* r = param_range(i);
    const ParamInfo& info = param_infos[i];
    const char* key = i < PARAM_INPUT_COUNT ? param_state_keys[i] : kOutputKeys[i - PARAM_INPUT_COUNT];
    s += "  {index: " + std::to_string(i) + ", key: " + quoted(key) + ", title: " + quoted(info.title) +
         ", shortTitle: " + quoted(info.short_title) + ", unit: " + quoted(info.unit) +
         ", min: " + number(r->min) + ", max: " + number(r->max) + ", def: " + number(r->def) +
         ", kind: \"" + kind(r->flags) + "\", log: " + ((r->flags & PARAM_FLAG_LOG) ? "true" : "false") +
         ", steps: " + std::to_string(info.step_count) +
         ", output: " + (i >= PARAM_INPUT_COUNT ? "true" : "false") + "},\n";
  }
  // The plug-in's read-only states, which only some formats send: never parameters, never saved.
  s += "];\n// States after the parameters: index, key, title; each off until the editor says otherwise.\n"
       "var YAWPA_STATUS = [\n  {index: " + std::to_string(EDITOR_STATUS_MIDI_PEDAL) + ", key: \"midi_pedal\", title: " +
       quoted(EDITOR_STATUS_MIDI_PEDAL_TITLE) + "},\n";
  static_assert(EDITOR_VALUE_COUNT == EDITOR_STATUS_MIDI_PEDAL + 1, "every state is listed");
  s += "];\nvar YAWPA_SYNC_RATE_NAMES = [";
  for (int r = 1; r <= 24; ++r) s += (r > 1 ? ", \"" : "\"") + sync_rate_name(r) + "\"";
  s += "];\nvar YAWPA_WAVEFORM_NAMES = [";
  for (int w = 0; w < 4; ++w) s += std::string(w ? ", " : "") + quoted(kWaveforms[w]);
  s += "];\n// The factory bank: name, category and plain values by state key (a preset leaves bypass\n"
       "// alone, so it has none).\nvar YAWPA_FACTORY_PRESETS = [\n";
  for (size_t k = 0; k < factory_preset_count; ++k) {
    const FactoryPreset& f = factory_presets[k];
    s += "  {name: " + quoted(f.name) + ", category: " + quoted(f.category) + ", values: {";
    bool first = true;
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      if (i == PARAM_BYPASS) continue;
      s += std::string(first ? "" : ", ") + param_state_keys[i] + ": " + number9(f.values[i]);
      first = false;
    }
    s += "}},\n";
  }
  return s + "];\n";
}

std::string base64(const std::vector<unsigned char>& bytes) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
    s += digits[(n >> 18) & 63];
    s += digits[(n >> 12) & 63];
    s += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    s += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return s;
}

std::string tuning_js(const std::vector<unsigned char>& wasm) {
  return "// Generated at build time: the engine's formant and LFO code as WebAssembly; never edit.\n"
         "\"use strict\";\n"
         "var YAWPA_TUNING_WASM = \"" +
         base64(wasm) + "\";\n";
}

// Reference cases: plain values set through the real engine_set_parameter, then the same
// drawing functions the module runs.
struct Setting {
  uint32_t index;
  float value;
};

struct FormantCase {
  std::vector<Setting> set;
  std::vector<float> positions;
};

struct LfoCase {
  std::vector<Setting> set;
  uint32_t points;
};

const FormantCase kFormantCases[] = {
    {{}, {0.0f, 0.3f, 0.5f, 1.0f}},
    {{{PARAM_MID_ON, 1}}, {0.25f, 0.5f, 0.9f}},
    {{{PARAM_HEEL_JAW, 0}, {PARAM_HEEL_SEX, 0}, {PARAM_HEEL_AGE, 0}, {PARAM_TOE_COLOR, 100},
      {PARAM_MID_ON, 1}, {PARAM_MID_TONGUE, 33.3f}, {PARAM_TOE_SEX, 100}, {PARAM_TOE_AGE, 12.5f}},
     {0.1f, 0.6f, 0.999f}},
};

const LfoCase kLfoCases[] = {
    {{}, 64},
    {{{PARAM_LFO_WAVEFORM, 2.5f}, {PARAM_LFO_SKEW, -60}, {PARAM_LFO_BIAS, 100}}, 96},
    {{{PARAM_LFO_WAVEFORM, 3.5f}, {PARAM_LFO_SKEW, 80}, {PARAM_LFO_AMOUNT, 37}, {PARAM_LFO_BIAS, -40}}, 128},
    {{{PARAM_LFO_WAVEFORM, 4}, {PARAM_LFO_SKEW, 100}}, 50},
};

uint32_t bits(float f) { return fast_bits(f); }

std::string settings_json(const std::vector<Setting>& set) {
  std::string s = "[";
  for (size_t i = 0; i < set.size(); ++i)
    s += (i ? ", [" : "[") + std::to_string(set[i].index) + ", " + number(set[i].value) + "]";
  return s + "]";
}

Engine engine_with(const std::vector<Setting>& set) {
  Engine e{};
  engine_init(&e);
  engine_set_defaults(&e);
  for (const Setting& v : set) engine_set_parameter(&e, v.index, v.value);
  return e;
}

std::string cases_json() {
  std::string s = "{\"formants\": [\n";
  bool first = true;
  for (const FormantCase& c : kFormantCases) {
    for (float p : c.positions) {
      Engine e = engine_with(c.set);
      const TuningFormants f = tuning_formants(&e, p);
      s += std::string(first ? "" : ",\n") + "  {\"set\": " + settings_json(c.set) + ", \"p\": " + number(p) +
           ", \"bits\": [";
      for (uint32_t b = 0; b < TUNING_BANDS; ++b) s += std::to_string(bits(f.cutoff[b])) + ", ";
      for (uint32_t b = 0; b < TUNING_BANDS; ++b) s += std::to_string(bits(f.q[b])) + (b + 1 < TUNING_BANDS ? ", " : "]}");
      first = false;
    }
  }
  s += "\n], \"lfo\": [\n";
  first = true;
  for (const LfoCase& c : kLfoCases) {
    const Engine e = engine_with(c.set);
    float out[TUNING_LFO_POINTS_MAX];
    tuning_lfo_cycle(&e, out, c.points);
    s += std::string(first ? "" : ",\n") + "  {\"set\": " + settings_json(c.set) +
         ", \"points\": " + std::to_string(c.points) + ", \"bits\": [";
    for (uint32_t k = 0; k < c.points; ++k) s += (k ? ", " : "") + std::to_string(bits(out[k]));
    s += "]}";
    first = false;
  }
  return s + "\n]}\n";
}

bool read_file(const char* path, std::vector<unsigned char>* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok && !out->empty();
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: page_gen <page folder> <tuning module .wasm> <reference cases .json>\n");
    return 2;
  }
  std::vector<unsigned char> wasm;
  if (!read_file(argv[2], &wasm)) {
    std::fprintf(stderr, "page_gen: cannot read %s\n", argv[2]);
    return 1;
  }
  const std::string dir = argv[1];
  if (!write_file(dir + "/params.js", params_js()) || !write_file(dir + "/tuning_module.js", tuning_js(wasm)) ||
      !write_file(argv[3], cases_json())) {
    std::fprintf(stderr, "page_gen: cannot write the page's generated files\n");
    return 1;
  }
  return 0;
}
