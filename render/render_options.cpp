// Command-line parsing for yawpa-render. Parameters are named by their state keys and given as
// plain values, the same numbers a saved state holds, and go through the same conditioning a
// host's automation does, so a render and a plug-in instance set the same way sound the same.
#include "render/render_options.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Formats one error line into the caller's buffer and returns -1, the parser's failure code.
[[gnu::format(printf, 3, 4)]] int fail(char* error, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(error, size, fmt, args);
  va_end(args);
  return -1;
}

// A whole argument as a number: no leading blank, nothing after it, and never NaN (which the
// engine would silently read as "off"). Infinities are numbers and get clamped like any other
// value out of range.
bool parse_number(const char* text, double* out) {
  if (text[0] == '\0' || text[0] == ' ' || text[0] == '\t' || text[0] == '\n') return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (*end != '\0' || std::isnan(v)) return false;
  *out = v;
  return true;
}

// The engine takes the tempo as a float, and ignores one that is not finite and positive
// there: 1e300 becomes infinite and 1e-50 zero. The bound is checked first because converting
// a double beyond the float range is undefined.
bool tempo_usable(double bpm) {
  return bpm > 0 && bpm <= std::numeric_limits<float>::max() && static_cast<float>(bpm) > 0;
}

// "unknown parameter 'x'; valid keys: position, mix, ..." on one line, cut to the buffer.
int fail_unknown_key(char* error, size_t size, const char* key, size_t key_length) {
  int used = std::snprintf(error, size, "unknown parameter '%.*s'; valid keys:",
                           static_cast<int>(key_length), key);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT && used >= 0 && static_cast<size_t>(used) < size; ++i) {
    used += std::snprintf(error + used, size - static_cast<size_t>(used), "%s %s", i ? "," : "",
                          param_state_keys[i]);
  }
  return -1;
}

// key=value: looks the key up and conditions the value like host automation (toggles snap at
// 0.5, integers round half away from zero, everything is clamped), marking a clamp that
// changed what was asked for.
int parse_assignment(const char* arg, RenderOptions* o, char* error, size_t size) {
  const char* eq = std::strchr(arg, '=');
  if (!eq) return fail(error, size, "expected key=value, got '%s' (try --help)", arg);
  const size_t key_length = static_cast<size_t>(eq - arg);
  const int32_t index = param_index_from_key(arg, key_length);
  if (index < 0) return fail_unknown_key(error, size, arg, key_length);

  double plain = 0;
  if (!parse_number(eq + 1, &plain)) {
    return fail(error, size, "value of %s is not a number: '%s'", param_state_keys[index], eq + 1);
  }
  const uint32_t i = static_cast<uint32_t>(index);
  const ParamRange* r = param_range(i);
  o->repeated[i] = o->given[i];
  o->given[i] = true;
  o->text[i] = eq + 1;
  o->clamped[i] = plain < r->min || plain > r->max;
  o->values[i] = static_cast<float>(param_condition(i, plain));
  return 0;
}

// The option names and what each one does with its value.
enum OptionKind { OPTION_HELP, OPTION_PLAYING, OPTION_TEMPO, OPTION_FORMAT };

struct OptionName {
  const char* name;
  OptionKind kind;
  bool takes_value;
};

constexpr OptionName OPTIONS[] = {
    {"--help", OPTION_HELP, false},
    {"-h", OPTION_HELP, false},
    {"--playing", OPTION_PLAYING, false},
    {"--tempo", OPTION_TEMPO, true},
    {"--format", OPTION_FORMAT, true},
};

struct FormatName {
  const char* name;
  RenderFormat format;
};

constexpr FormatName FORMATS[] = {
    {"float", RENDER_FORMAT_FLOAT},
    {"pcm24", RENDER_FORMAT_PCM24},
    {"pcm16", RENDER_FORMAT_PCM16},
};

int apply_option(const OptionName* opt, const char* value, RenderOptions* o, char* error, size_t size) {
  switch (opt->kind) {
    case OPTION_HELP:
      o->help = true;
      return 0;
    case OPTION_PLAYING:
      o->playing = true;
      return 0;
    case OPTION_TEMPO: {
      double bpm = 0;
      if (!parse_number(value, &bpm) || !tempo_usable(bpm)) {
        return fail(error, size, "--tempo needs a positive finite number of beats per minute, got '%s'", value);
      }
      o->has_tempo = true;
      o->tempo = bpm;
      return 0;
    }
    case OPTION_FORMAT:
      for (const FormatName& f : FORMATS) {
        if (std::strcmp(f.name, value) == 0) {
          o->format = f.format;
          return 0;
        }
      }
      return fail(error, size, "--format must be float, pcm24 or pcm16, got '%s'", value);
  }
  return fail(error, size, "internal error: unhandled option %s", opt->name);
}

// Finds an option by name; "--name=value" is accepted for options with a value.
const OptionName* find_option(const char* arg, const char** inline_value) {
  *inline_value = nullptr;
  for (const OptionName& opt : OPTIONS) {
    const size_t n = std::strlen(opt.name);
    if (std::strncmp(arg, opt.name, n) != 0) continue;
    if (arg[n] == '\0') return &opt;
    if (arg[n] == '=' && opt.takes_value) {
      *inline_value = arg + n + 1;
      return &opt;
    }
  }
  return nullptr;
}

}  // namespace

int render_parse_args(int argc, char** argv, RenderOptions* o, char* error, size_t size) {
  *o = RenderOptions{};
  o->format = RENDER_FORMAT_FLOAT;
  int positional = 0;
  bool options_done = false;
  for (int a = 1; a < argc; ++a) {
    const char* arg = argv[a];
    if (!options_done && std::strcmp(arg, "--") == 0) {
      options_done = true;
      continue;
    }
    if (!options_done && arg[0] == '-' && arg[1] != '\0') {
      const char* value = nullptr;
      const OptionName* opt = find_option(arg, &value);
      if (!opt) return fail(error, size, "unknown option '%s' (try --help)", arg);
      if (opt->takes_value && !value) {
        if (a + 1 >= argc) return fail(error, size, "%s needs a value (try --help)", opt->name);
        value = argv[++a];
      }
      if (apply_option(opt, value, o, error, size) != 0) return -1;
      continue;
    }
    // The first two plain arguments are the files (names may hold '='); the rest set values.
    if (positional == 0) {
      o->in_path = arg;
    } else if (positional == 1) {
      o->out_path = arg;
    } else if (parse_assignment(arg, o, error, size) != 0) {
      return -1;
    }
    ++positional;
  }
  if (o->help) return 0;
  if (positional < 2) return fail(error, size, "expected an input and an output file (try --help)");
  return 0;
}

void render_print_warnings(const RenderOptions* o) {
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    const ParamRange* r = param_range(i);
    if (o->repeated[i]) {
      std::fprintf(stderr, "yawpa-render: warning: %s is given more than once; the last one counts\n",
                   param_state_keys[i]);
    }
    if (o->clamped[i]) {
      std::fprintf(stderr, "yawpa-render: warning: %s=%s is outside %g to %g; using %g\n", param_state_keys[i],
                   o->text[i], r->min, r->max, static_cast<double>(o->values[i]));
    }
  }
}

void render_print_usage(const char* program) {
  std::printf(
      "Usage: %s [--tempo BPM] [--playing] [--format F] IN OUT [key=value ...]\n"
      "\n"
      "Runs the Yawpa vocal-formant wah over a sound file. IN is any file the sound file\n"
      "library reads, at 8000 to 768000 Hz; OUT is written as WAV and must not name IN.\n"
      "Every channel gets its own engine (the effect is mono). OUT appears only when the\n"
      "render succeeds.\n"
      "\n"
      "Options:\n"
      "  --tempo BPM   host tempo for the tempo-synchronised LFO (default 120)\n"
      "  --playing     the transport rolls from song position 0 at speed 1\n"
      "  --format F    float (32-bit, the default), pcm24 or pcm16 (clipped at full scale)\n"
      "  --help        this text\n"
      "\n"
      "Parameters, as plain values (toggles: 0 or 1; out-of-range values are clamped):\n",
      program);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    const ParamRange* r = param_range(i);
    std::printf("  %-15s %8g to %-6g default %-8.6g %s\n", param_state_keys[i], r->min, r->max, r->def,
                param_infos[i].unit);
  }
  std::printf(
      "\n"
      "Exit status: 0 on success, 1 when a file cannot be read or written, 2 for a bad\n"
      "command line.\n");
}
