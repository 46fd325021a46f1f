// Writes the bundle's moduleinfo.json from the class table, so that hosts that read it see
// exactly what the factory answers. Only the fields the format defines are written: hosts
// that read the file reject unknown keys. Usage: vst3_moduleinfo <output file>.
#include <cstdio>
#include <cstring>

#include "vst3/classes.h"
#include "vst3/vst3_factory.h"
#include "yawpa_settings.h"

namespace {

// Our strings are plain ASCII without quotes or backslashes; anything else would need
// escaping, so refuse it rather than write a file a host cannot parse.
bool json_safe(const char* s) {
  for (; *s; ++s) {
    if (*s < 0x20 || *s > 0x7E || *s == '"' || *s == '\\') return false;
  }
  return true;
}

void write_sub_categories(FILE* f, const char* list) {
  fputs("      \"Sub Categories\": [", f);
  const char* start = list;
  bool first = true;
  while (*start) {
    const char* end = strchr(start, '|');
    const size_t n = end ? static_cast<size_t>(end - start) : strlen(start);
    fprintf(f, "%s\"%.*s\"", first ? "" : ", ", static_cast<int>(n), start);
    first = false;
    if (!end) break;
    start = end + 1;
  }
  fputs("],\n", f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vst3_moduleinfo <output file>\n");
    return 2;
  }
  const char* strings[] = {VST3_MODULE_NAME, VST3_CLASS_VERSION, VST3_FACTORY_VENDOR, YAWPA_VENDOR_URL,
                           YAWPA_VENDOR_EMAIL, VST3_CLASS_VENDOR, VST3_SDK_VERSION_UNICODE};
  for (const char* s : strings) {
    if (!json_safe(s)) {
      fprintf(stderr, "vst3_moduleinfo: a string needs escaping: %s\n", s);
      return 1;
    }
  }
  // Binary mode: the same bytes on both targets.
  FILE* f = fopen(argv[1], "wb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fprintf(f, "{\n  \"Name\": \"%s\",\n  \"Version\": \"%s\",\n", VST3_MODULE_NAME, VST3_CLASS_VERSION);
  fprintf(f, "  \"Factory Info\": {\n    \"Vendor\": \"%s\",\n    \"URL\": \"%s\",\n    \"E-Mail\": \"%s\",\n",
          VST3_FACTORY_VENDOR, YAWPA_VENDOR_URL, YAWPA_VENDOR_EMAIL);
  fputs("    \"Flags\": {\n      \"Unicode\": true,\n      \"Classes Discardable\": false,\n"
        "      \"Component Non Discardable\": false\n    }\n  },\n",
        f);
  fputs("  \"Classes\": [\n", f);
  for (int i = 0; i < VST3_CLASS_COUNT; ++i) {
    const Vst3ClassEntry& c = vst3_classes[i];
    if (!json_safe(c.name) || !json_safe(c.category) || !json_safe(c.sub_categories)) {
      fprintf(stderr, "vst3_moduleinfo: a class string needs escaping\n");
      fclose(f);
      return 1;
    }
    fputs("    {\n", f);
    fprintf(f, "      \"CID\": \"%08X%08X%08X%08X\",\n", c.cid_words[0], c.cid_words[1], c.cid_words[2], c.cid_words[3]);
    fprintf(f, "      \"Category\": \"%s\",\n      \"Name\": \"%s\",\n", c.category, c.name);
    fprintf(f, "      \"Vendor\": \"%s\",\n      \"Version\": \"%s\",\n      \"SDKVersion\": \"%s\",\n",
            VST3_CLASS_VENDOR, VST3_CLASS_VERSION, VST3_SDK_VERSION_UNICODE);
    write_sub_categories(f, c.sub_categories);
    fprintf(f, "      \"Class Flags\": %u,\n      \"Cardinality\": %d\n", c.class_flags, VST3_MANY_INSTANCES);
    fprintf(f, "    }%s\n", i + 1 < VST3_CLASS_COUNT ? "," : "");
  }
  fputs("  ]\n}\n", f);
  if (fclose(f) != 0) {
    perror(argv[1]);
    return 1;
  }
  return 0;
}
