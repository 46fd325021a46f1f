// Writes the bundle's description files from the parameter table, at build time, so that the
// ports a host sees can never drift from what the binary does:
//   lv2_ttl_gen <bundle folder> <binary file name> [windows-ui | x11-ui]
// writes manifest.ttl (the plug-in URI, its binary, its data file, and each factory preset),
// korvo-yawpa.ttl (the plug-in with its 40 ports) and presets.ttl (the factory bank). With a UI kind both also declare the UI that the same binary
// exports: "windows-ui" for the Windows build, whose editor runs in WebView2, "x11-ui" for the
// Linux build, whose editor process embeds its window into the host's X11 window. Runs
// natively, or under Wine for the Windows build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dsp/factory_presets.h"
#include "dsp/params.h"
#include "editor/editor_status.h"
#include "lv2/lv2_ports.h"
#include "yawpa_settings.h"

namespace {

constexpr const char* kDataFile = "korvo-yawpa.ttl";
// The factory presets live in a file of their own: a host that deletes or adds a user preset
// may rewrite manifest.ttl, and must not take the factory bank with it.
constexpr const char* kPresetFile = "presets.ttl";

// From the project version (yawpa_settings.h); both even, as released versions carry.
constexpr int kMinorVersion = YAWPA_LV2_MINOR_VERSION;
constexpr int kMicroVersion = YAWPA_LV2_MICRO_VERSION;

// The shortest decimal that reads back as the same float, always in plain decimal notation
// with a point, so that Turtle reads a decimal literal and the host's default equals the
// engine's default exactly.
std::string number(float value) {
  char text[64];
  for (int decimals = 1; decimals <= 12; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

// Host unit labels of the parameter table to LV2 units; the sync phase has no label in the
// table (hosts print it bare) but is in degrees.
const char* lv2_unit(uint32_t param) {
  if (param == PARAM_LFO_SYNC_PHASE) return "units:degree";
  const char* unit = param_infos[param].unit;
  if (std::strcmp(unit, "%") == 0) return "units:pc";
  if (std::strcmp(unit, "Hz") == 0) return "units:hz";
  if (std::strcmp(unit, "ms") == 0) return "units:ms";
  return nullptr;
}

const char* const kWaveforms[] = {"Sine", "Triangle", "Square", "Random"};

// Sync rates 1..24 come in threes, dotted, straight and triplet, from a whole note to 1/128.
std::string sync_rate_label(int rate) {
  static const char* const notes[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128"};
  static const char* const marks[] = {".", "", "T"};
  return std::string(notes[(rate - 1) / 3]) + marks[(rate - 1) % 3];
}

// Output port symbols; outputs have no state key.
const char* const kOutputSymbols[PARAM_OUTPUT_COUNT] = {"mod_position", "lfo_phase", "lfo_out", "env_out"};

void scale_point(std::string* out, const std::string& label, int value, bool last) {
  *out += "\t\t\t[ rdfs:label \"" + label + "\" ; rdf:value " + number(static_cast<float>(value)) +
          " ]" + (last ? " ;\n" : " ,\n");
}

std::string input_port(uint32_t p) {
  const Lv2PortRow& row = lv2_port_rows[p];
  const bool enabled = p == PARAM_BYPASS;  // shown inverted, as the host's enable switch
  std::string s = "\t\ta lv2:InputPort , lv2:ControlPort ;\n";
  s += "\t\tlv2:index " + std::to_string(LV2_PORT_FIRST_INPUT + p) + " ;\n";
  s += std::string("\t\tlv2:symbol \"") + (enabled ? "enabled" : param_state_keys[p]) + "\" ;\n";
  s += std::string("\t\tlv2:name \"") + (enabled ? "Enabled" : param_infos[p].title) + "\" ;\n";
  s += "\t\tlv2:default " + number(enabled ? 1.0f - row.def : row.def) + " ;\n";
  s += "\t\tlv2:minimum " + number(row.min) + " ;\n";
  s += "\t\tlv2:maximum " + number(row.max) + " ;\n";
  if (enabled) s += "\t\tlv2:designation lv2:enabled ;\n";
  if (row.kind & (PARAM_FLAG_TOGGLE | PARAM_FLAG_BYPASS)) s += "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n";
  else if (row.kind & PARAM_FLAG_INTEGER) s += "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n";
  if (param_input_ranges[p].flags & PARAM_FLAG_LOG) s += "\t\tlv2:portProperty pprops:logarithmic ;\n";
  if (const char* unit = lv2_unit(p)) s += std::string("\t\tunits:unit ") + unit + " ;\n";
  if (p == PARAM_LFO_WAVEFORM) {
    s += "\t\tlv2:scalePoint\n";
    for (int i = 0; i < 4; ++i) scale_point(&s, kWaveforms[i], i + 1, i == 3);
  }
  if (p == PARAM_LFO_SYNC_RATE) {
    s += "\t\tlv2:scalePoint\n";
    for (int r = 1; r <= 24; ++r) scale_point(&s, sync_rate_label(r), r, r == 24);
  }
  return s;
}

std::string output_port(uint32_t i) {
  const uint32_t param = lv2_output_params[i];
  const ParamRange* r = param_range(param);
  std::string s = "\t\ta lv2:OutputPort , lv2:ControlPort ;\n";
  s += "\t\tlv2:index " + std::to_string(LV2_PORT_FIRST_OUTPUT + i) + " ;\n";
  s += std::string("\t\tlv2:symbol \"") + kOutputSymbols[i] + "\" ;\n";
  s += std::string("\t\tlv2:name \"") + param_infos[param].title + "\" ;\n";
  s += "\t\tlv2:minimum " + number(static_cast<float>(r->min)) + " ;\n";
  s += "\t\tlv2:maximum " + number(static_cast<float>(r->max)) + " ;\n";
  if (const char* unit = lv2_unit(param)) s += std::string("\t\tunits:unit ") + unit + " ;\n";
  return s;
}

// Port 39: whether the MIDI pedal set the position last, 0 or 1. An output, so that it is
// never saved with a session nor automated.
std::string midi_pedal_port() {
  std::string s = "\t\ta lv2:OutputPort , lv2:ControlPort ;\n";
  s += "\t\tlv2:index " + std::to_string(LV2_PORT_MIDI_PEDAL) + " ;\n";
  s += "\t\tlv2:symbol \"midi_pedal\" ;\n";
  s += std::string("\t\tlv2:name \"") + EDITOR_STATUS_MIDI_PEDAL_TITLE + "\" ;\n";
  s += "\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n";
  s += "\t\tlv2:portProperty lv2:toggled , lv2:integer ;\n";
  return s;
}

// Turtle lets a property list end with " ;": each port block is closed by the caller.
void add_port(std::string* out, const std::string& body, bool last) {
  *out += "\t[\n" + body + "\t]" + (last ? " .\n" : " ,\n");
}

constexpr const char* kUiUri = YAWPA_LV2_URI "#ui";

// What differs between the two UIs' descriptions.
struct UiKind {
  const char* argument;           // on the command line
  const char* type;               // the UI's class
  const char* required_features;  // null: none
  const char* optional_features;
  const char* extension_data;
};

// Windows: a window, embedded when the host gives a parent, a window of its own otherwise.
// X11: the editor process needs the host's window to embed into, and hears the host's size
// through ui:resize (both ways: a host's resize feature is told the size, and the UI's own
// resize interface lets the host resize it). Both take the screen's scale from the host's
// options, as ui:scaleFactor.
const UiKind kUiKinds[] = {
    {"windows-ui", "ui:WindowsUI", nullptr,
     "ui:parent , ui:touch , ui:idleInterface , log:log , urid:map , opts:options", "ui:idleInterface"},
    {"x11-ui", "ui:X11UI", "ui:parent", "ui:touch , ui:resize , ui:idleInterface , log:log , urid:map , opts:options",
     "ui:idleInterface , ui:resize"},
};

// The UI with the idle interface; it wants every control port's value (inputs to show the
// host's values, outputs for the meters), as plain floats.
std::string ui_data(const UiKind& kind) {
  std::string s = std::string("<") + kUiUri + ">\n\ta " + kind.type + " ;\n";
  if (kind.required_features) s += std::string("\tlv2:requiredFeature ") + kind.required_features + " ;\n";
  s += std::string("\tlv2:optionalFeature ") + kind.optional_features + " ;\n";
  s += std::string("\tlv2:extensionData ") + kind.extension_data + " ;\n";
  s += "\topts:supportedOption ui:scaleFactor ;\n";
  s += "\tui:portNotification\n";
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port) {
    s += "\t\t[ ui:plugin <" YAWPA_LV2_URI "> ; ui:portIndex " + std::to_string(port) +
         " ; ui:protocol ui:floatProtocol ]" + (port + 1 < LV2_PORT_COUNT ? " ,\n" : " .\n");
  }
  return s;
}

std::string plugin_data(const UiKind* ui) {
  std::string s =
      "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
      "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
      "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
      "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
      "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
      "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
      "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
      "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
      "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
      "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";
  s += "<" YAWPA_LV2_URI ">\n";
  s += "\ta lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n";
  s += "\tdoap:name \"Yawpa\" ;\n";
  s += "\tdoap:maintainer [\n\t\tfoaf:name \"Korvo.DIGITAL\" ;\n\t\tfoaf:homepage <" YAWPA_VENDOR_URL
       "> ;\n\t\tfoaf:mbox <mailto:" YAWPA_VENDOR_EMAIL ">\n\t] ;\n";
  s += "\tlv2:minorVersion " + std::to_string(kMinorVersion) + " ;\n";
  s += "\tlv2:microVersion " + std::to_string(kMicroVersion) + " ;\n";
  // Without a map the plug-in still runs (only transport and state are then unavailable),
  // and hosts that offer none must be able to load it.
  s += "\tlv2:optionalFeature urid:map , log:log , lv2:hardRTCapable ;\n";
  s += "\tlv2:extensionData state:interface ;\n";
  if (ui) s += std::string("\tui:ui <") + kUiUri + "> ;\n";
  s += "\tlv2:port\n";
  add_port(&s,
           "\t\ta lv2:InputPort , lv2:AudioPort ;\n\t\tlv2:index 0 ;\n\t\tlv2:symbol \"in\" ;\n"
           "\t\tlv2:name \"In\" ;\n",
           false);
  add_port(&s,
           "\t\ta lv2:OutputPort , lv2:AudioPort ;\n\t\tlv2:index 1 ;\n\t\tlv2:symbol \"out\" ;\n"
           "\t\tlv2:name \"Out\" ;\n",
           false);
  add_port(&s,
           "\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports time:Position , midi:MidiEvent ;\n"
           // run copes without it, and hosts that offer no atom ports (lv2apply) can then
           // still load the plug-in.
           "\t\tlv2:portProperty lv2:connectionOptional ;\n\t\tlv2:index 2 ;\n\t\tlv2:symbol \"events\" ;\n"
           "\t\tlv2:name \"Events\" ;\n",
           false);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) add_port(&s, input_port(p), false);
  for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) add_port(&s, output_port(i), false);
  add_port(&s, midi_pedal_port(), true);
  if (ui) s += "\n" + ui_data(*ui);
  return s;
}

// A stable URI fragment from a name: lower-case letters and digits, every other run of
// characters one dash ("Funk Quack" -> "funk-quack"). Hosts store preset URIs in projects, so
// a preset keeps its name.
std::string slug(const char* name) {
  std::string s;
  for (const char* c = name; *c; ++c) {
    const char l = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) s += l;
    else if (!s.empty() && s.back() != '-') s += '-';
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

std::string preset_uri(const FactoryPreset& p) { return std::string(YAWPA_LV2_URI "#preset-") + slug(p.name); }
std::string bank_uri(const char* category) { return std::string(YAWPA_LV2_URI "#bank-") + slug(category); }

// What the manifest says of each preset: enough for a host to list it and to know which file
// to read for its values.
std::string manifest_presets() {
  std::string s;
  for (size_t n = 0; n < factory_preset_count; ++n) {
    s += "\n<" + preset_uri(factory_presets[n]) + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" YAWPA_LV2_URI
         "> ;\n\trdfs:seeAlso <" + kPresetFile + "> .\n";
  }
  return s;
}

// The bank: one pset:Bank per category (in the order the table first names them), then each
// preset with its label, its bank and the value of every input port but "enabled", by symbol.
std::string preset_data() {
  std::string s =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
  std::string banks_seen = "\n";
  for (size_t n = 0; n < factory_preset_count; ++n) {
    const char* category = factory_presets[n].category;
    const std::string key = std::string("\n") + category + "\n";
    if (banks_seen.find(key) != std::string::npos) continue;
    banks_seen += std::string(category) + "\n";
    s += "\n<" + bank_uri(category) + ">\n\ta pset:Bank ;\n\trdfs:label \"" + category + "\" .\n";
  }
  for (size_t n = 0; n < factory_preset_count; ++n) {
    const FactoryPreset& p = factory_presets[n];
    s += "\n<" + preset_uri(p) + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" YAWPA_LV2_URI "> ;\n";
    s += std::string("\trdfs:label \"") + p.name + "\" ;\n";
    s += "\tpset:bank <" + bank_uri(p.category) + "> ;\n\tlv2:port";
    bool first = true;
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      if (i == PARAM_BYPASS) continue;  // a preset never switches the plug-in on or off
      s += std::string(first ? " " : " ,\n\t\t") + "[ lv2:symbol \"" + param_state_keys[i] +
           "\" ; pset:value " + number(p.values[i]) + " ]";
      first = false;
    }
    s += " .\n";
  }
  return s;
}

std::string manifest(const char* binary, const UiKind* ui) {
  std::string s = std::string(
                      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n") +
                  (ui ? "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n" : "") +
                  "\n<" YAWPA_LV2_URI ">\n"
                  "\ta lv2:Plugin ;\n"
                  "\tlv2:binary <" +
                  binary + "> ;\n\trdfs:seeAlso <" + kDataFile + "> .\n";
  if (ui) {
    s += std::string("\n<") + kUiUri + ">\n\ta " + ui->type + " ;\n\tui:binary <" + binary + "> ;\n\trdfs:seeAlso <" +
         kDataFile + "> .\n";
  }
  return s + manifest_presets();
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The UI kind a command-line argument names, or null.
const UiKind* ui_kind(const char* argument) {
  for (const UiKind& kind : kUiKinds) {
    if (std::strcmp(argument, kind.argument) == 0) return &kind;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const UiKind* ui = argc == 4 ? ui_kind(argv[3]) : nullptr;
  if (argc != 3 && !ui) {
    std::fprintf(stderr, "usage: lv2_ttl_gen <bundle folder> <binary file name> [windows-ui | x11-ui]\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!write_file(dir + "/manifest.ttl", manifest(argv[2], ui)) ||
      !write_file(dir + "/" + kDataFile, plugin_data(ui)) || !write_file(dir + "/" + kPresetFile, preset_data())) {
    std::fprintf(stderr, "lv2_ttl_gen: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
