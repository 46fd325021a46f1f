// What the Linux editor costs while it is open: the built VST3 module loaded as a host loads
// it, its view attached at 700 by 677 to a plain X11 window of ours with a run loop of ours
// (the same host as vst3/tests/x11_editor_test.cpp), and the editor process measured from
// /proc with every process it started (WebKit's web and network processes, under their
// sandbox or not). Three phases of the same length: nothing sent ("idle"), the four outputs
// sent 30 times a second with values that never change ("still", what a host that sends its
// outputs on a clock does while nothing plays), and the four outputs moving 30 times a second
// ("busy"). Then the resident and proportional memory of those processes, summed.
// Run by bench/editor_cpu.sh on an X server of its own; never by CTest: speed is measured
// here, not tested.
// usage: editor_cpu [SECONDS_PER_PHASE [MOVING]]
// MOVING, e.g. "0,2": the outputs (0 position, 1 LFO phase, 2 LFO out, 3 envelope) that move
// in the busy phase, the others held; all four by default. It tells what each one costs.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "vst3/vst3_view.h"
#include "x11_host.h"
#include "x11_run_loop.h"

namespace {

// ---- The host's objects: its run loop and frame (x11_run_loop.h), and a context of nothing ----

vst3_result VST3_API none_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API fixed_count(void*) { return 1; }

const Vst3UnknownTable kContextTable = {none_query, fixed_count, fixed_count};
Vst3Unknown g_context = {&kContextTable};

// ---- The editor's processes, from /proc ----

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProcStat {
  pid_t parent = 0;
  long long ticks = 0;  // utime + stime
  std::string name;
};

// /proc/PID/stat: pid (comm) state ppid ... utime is field 14, stime 15. The name may hold
// spaces and parentheses, so the fields are read after the last ')'.
bool proc_stat(pid_t pid, ProcStat* out) {
  const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  out->name = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; rest >> w;) f.push_back(w);
  if (f.size() < 13) return false;
  out->parent = static_cast<pid_t>(atoi(f[1].c_str()));
  out->ticks = atoll(f[11].c_str()) + atoll(f[12].c_str());  // fields 14 and 15 of the line
  return true;
}

// The root and all its descendants, with their stat lines.
std::map<pid_t, ProcStat> process_tree(pid_t root) {
  std::map<pid_t, ProcStat> all;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
      ProcStat s;
      if (pid > 0 && proc_stat(pid, &s)) all[pid] = s;
    }
    closedir(proc);
  }
  std::map<pid_t, ProcStat> tree;
  if (all.count(root)) tree[root] = all[root];
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, s] : all) {
      if (!tree.count(pid) && tree.count(s.parent)) {
        tree[pid] = s;
        grew = true;
      }
    }
  }
  return tree;
}

long long tree_ticks(const std::map<pid_t, ProcStat>& tree) {
  long long sum = 0;
  for (const auto& [pid, s] : tree) sum += s.ticks;
  return sum;
}

// Rss: and Pss: of /proc/PID/smaps_rollup, in KiB.
void memory_of(pid_t pid, long long* rss, long long* pss) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(in, line);) {
    long long kib = 0;
    if (sscanf(line.c_str(), "Rss: %lld kB", &kib) == 1) *rss += kib;
    if (sscanf(line.c_str(), "Pss: %lld kB", &kib) == 1) *pss += kib;
  }
}

// The module's controller, initialised with a host context that offers nothing (the frame is
// where the run loop is).
Vst3EditController* new_controller(HostModule* m) {
  void* obj = nullptr;
  Vst3PluginFactory* f = m->factory;
  Vst3ClassInfo info;
  if (f->table->get_class_info(f, 1, &info) != VST3_OK) return nullptr;
  if (f->table->create_instance(f, reinterpret_cast<const char*>(info.cid),
                                reinterpret_cast<const char*>(VST3_IEDITCONTROLLER_IID.bytes), &obj) != VST3_OK)
    return nullptr;
  auto* c = static_cast<Vst3EditController*>(obj);
  c->table->initialize(c, &g_context);
  return c;
}

pid_t editor_pid() {
  for (const ChildProcess& c : census_children())
    if (c.name == "yawpa-editor") return c.pid;
  return 0;
}

// ---- The phases ----

struct Bench {
  HostModule m = {};
  X11Host x = {};
  HostRunLoop loop{&host_run_loop_table, {}, {}};
  HostFrame frame{&host_frame_table, &loop};
  Vst3EditController* c = nullptr;
};

void serve(Bench* b, int64_t ms) {
  host_run_loop_serve(&b->loop, &b->x, ms);
}

bool g_moves[4] = {true, true, true, true};  // which outputs move in the busy phase

// The four outputs at time t (seconds) as a host would send them while the LFO runs at 1 Hz
// and a signal comes and goes; moving = false holds them at their t = 0 values.
void send_outputs(Bench* b, double t, bool moving) {
  for (uint32_t k = 0; k < 4; ++k) {
    const double at = moving && g_moves[k] ? t : 0;
    const double phase = at - std::floor(at);
    const double lfo = std::sin(2 * M_PI * phase);
    const double env = 0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * at);
    const double normalized[4] = {0.5 + 0.4 * lfo, phase, 0.5 + 0.5 * lfo, 0.5 + 0.5 * env};
    b->c->table->set_param_normalized(b->c, param_id(PARAM_OUT_POSITION + k), normalized[k]);
  }
}

// Serves the loop for ms, sending the outputs every 1000/30 ms unless rate is 0; returns the
// share of one core the editor's processes took, and each process's share in shares.
double phase(Bench* b, pid_t editor, int64_t ms, int rate, bool moving, std::map<pid_t, double>* shares) {
  const long long hz = sysconf(_SC_CLK_TCK);
  const std::map<pid_t, ProcStat> first = process_tree(editor);
  const long long before = tree_ticks(first);
  const int64_t start = x11_host_now_ms();
  int sent = 0;
  for (int64_t now = start; now - start < ms; now = x11_host_now_ms()) {
    const int64_t due = rate ? start + sent * 1000 / rate : start + ms;
    if (rate && now >= due) {
      send_outputs(b, (now - start) / 1000.0, moving);
      ++sent;
      continue;
    }
    host_run_loop_once(&b->loop, &b->x, std::max<int64_t>(0, std::min(due, start + ms) - now));
  }
  const std::map<pid_t, ProcStat> last = process_tree(editor);
  const long long after = tree_ticks(last);
  const double seconds = (x11_host_now_ms() - start) / 1000.0;
  for (const auto& [pid, s] : last) {
    const auto was = first.find(pid);
    (*shares)[pid] = 100.0 * (s.ticks - (was == first.end() ? 0 : was->second.ticks)) / hz / seconds;
  }
  return 100.0 * (after - before) / hz / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 20;
  if (seconds <= 0) return 2;
  if (argc > 2) {
    for (bool& m : g_moves) m = false;
    for (const char* p = argv[2]; *p; ++p)
      if (*p >= '0' && *p <= '3') g_moves[*p - '0'] = true;
  }
  Bench b;
  if (!x11_host_open(&b.x)) {
    fprintf(stderr, "editor_cpu: no X server (run through bench/editor_cpu.sh)\n");
    return 1;
  }
  if (!host_load(&b.m, host_module_path())) {
    fprintf(stderr, "editor_cpu: %s\n", host_last_error().c_str());
    return 1;
  }
  b.c = new_controller(&b.m);
  if (!b.c) {
    fprintf(stderr, "editor_cpu: no controller\n");
    return 1;
  }
  // The LFO on, so that its picture and readouts follow the outputs as they do in a session.
  b.c->table->set_param_normalized(b.c, param_id(PARAM_LFO_ON), 1.0);
  const Window parent = x11_host_parent(&b.x, 0, 0, 700, 677);
  Vst3PlugView* v = b.c->table->create_view(b.c, "editor");
  v->table->set_frame(v, reinterpret_cast<Vst3PlugFrame*>(&b.frame));
  if (v->table->attached(v, reinterpret_cast<void*>(parent), "X11EmbedWindowID") != VST3_OK) {
    fprintf(stderr, "editor_cpu: the view did not attach\n");
    return 1;
  }
  const int64_t until = x11_host_now_ms() + 30000;
  X11Shot shot;
  while (!(x11_host_shot(&b.x, parent, &shot) && x11_shot_shows_page(shot, 700, 677))) {
    if (x11_host_now_ms() > until) {
      fprintf(stderr, "editor_cpu: the page never showed\n");
      return 1;
    }
    host_run_loop_once(&b.loop, &b.x, 50);
  }
  serve(&b, 3000);  // the page has settled: its first frames drawn, its caches warm
  const pid_t editor = editor_pid();
  if (!editor) {
    fprintf(stderr, "editor_cpu: no editor process\n");
    return 1;
  }
  const int64_t ms = int64_t(seconds) * 1000;
  std::map<pid_t, double> idle_shares, still_shares, busy_shares;
  const double idle = phase(&b, editor, ms, 0, false, &idle_shares);
  const double still = phase(&b, editor, ms, 30, false, &still_shares);
  const double busy = phase(&b, editor, ms, 30, true, &busy_shares);
  long long rss = 0, pss = 0;
  const std::map<pid_t, ProcStat> tree = process_tree(editor);
  for (const auto& [pid, s] : tree) memory_of(pid, &rss, &pss);
  printf("editor (WebKitGTK, %zu processes, %d s a phase)\n", tree.size(), seconds);
  printf("  idle   %6.1f %% of a core\n", idle);
  printf("  still  %6.1f %% of a core  (four unchanged outputs, 30 Hz)\n", still);
  printf("  busy   %6.1f %% of a core  (four moving outputs, 30 Hz)\n", busy);
  printf("  memory %6.0f MiB resident, %.0f MiB proportional\n", rss / 1024.0, pss / 1024.0);
  for (const auto& [pid, s] : tree) {
    long long r = 0, p = 0;
    memory_of(pid, &r, &p);
    printf("    %-16s cpu idle %5.1f  still %5.1f  busy %5.1f %%   rss %4.0f MiB  pss %4.0f MiB\n", s.name.c_str(),
           idle_shares[pid], still_shares[pid], busy_shares[pid], r / 1024.0, p / 1024.0);
  }
  v->table->removed(v);
  v->table->release(v);
  controller_delete(b.c);
  host_unload(&b.m);
  x11_host_destroy(&b.x, parent);
  x11_host_close(&b.x);
  return 0;
}
