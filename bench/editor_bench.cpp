// The editor's hand-overs, under Wine against the stand-in runtime (run by hand on the
// editor tests' display: editor/windows/tests/display.sh run ...). One page gesture round trip: the
// page's "s" message reaches the adapter's param_set on the host thread, which echoes the
// value with editor_set_value as a VST3 host does, and the value message reaches the page
// before param_set returns. And one host value to the page. The counters show what the
// editor allocates per message (malloc and friends of the editor, wrapped at link time);
// value messages must allocate nothing. The runtime's own allocations (the stand-in's string
// copies) are not the editor's and are not counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "editor/windows/tests/harness.h"

namespace {

struct Bench {
  Standin standin{};
  Adapter adapter;
  EditorCallbacks callbacks{};
  HWND host = nullptr;
  Editor* editor = nullptr;
};

Editor* echoing_editor = nullptr;

// param_set echoes the value back, everything else does nothing: no recording, so that the
// allocation counter sees the editor alone.
void echo(void*, uint32_t index, float value) { editor_set_value(echoing_editor, index, value); }
void ignore(void*, uint32_t, float) {}

bool bench_open(Bench* b) {
  if (!standin_load(&b->standin)) return false;
  b->standin.control.configure(STANDIN_QUIET_POSTS);
  b->adapter.loader_dir = standin_folder();
  b->adapter.resources_dir = "C:\\page";
  b->callbacks = adapter_callbacks(&b->adapter);
  b->callbacks.param_begin = ignore;
  b->callbacks.param_set = echo;
  b->callbacks.param_end = ignore;
  b->host = host_window_create();
  b->editor = editor_create(1, b->host, &b->callbacks, nullptr, 700, 677, 36);
  echoing_editor = b->editor;
  return b->editor != nullptr;
}

void bench_close(Bench* b) {
  editor_destroy(b->editor);
  DestroyWindow(b->host);
  standin_unload(&b->standin);
}

// Serves the host thread until the page has received one more message; false if it never does.
bool pump_until_posted(const Bench& b, uint64_t before) {
  DWORD start = GetTickCount();
  while (b.standin.control.post_count() == before) {
    if (GetTickCount() - start > 10000) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  return true;
}

void BM_PageGestureRoundTrip(benchmark::State& state) {
  Bench b;
  if (!bench_open(&b)) return state.SkipWithError("the editor did not open");
  wchar_t text[32];
  uint32_t step = 0;
  allocations_reset();
  for (auto _ : state) {
    swprintf(text, 32, L"s 5 %x", 0x3f000000u + (step++ & 0xFFFF));
    uint64_t before = b.standin.control.post_count();
    b.standin.control.inject_message(0, text, STANDIN_MESSAGE_STRING);
    if (!pump_until_posted(b, before)) return state.SkipWithError("the echo never reached the page");
  }
  state.counters["editor_allocations"] =
      benchmark::Counter(double(allocations_made()), benchmark::Counter::kAvgIterations);
  bench_close(&b);
}
BENCHMARK(BM_PageGestureRoundTrip);

void BM_HostValueToPage(benchmark::State& state) {
  Bench b;
  if (!bench_open(&b)) return state.SkipWithError("the editor did not open");
  uint32_t step = 0;
  uint64_t before = b.standin.control.post_count();
  allocations_reset();
  for (auto _ : state) editor_set_value(b.editor, 7, float(step++));
  state.counters["editor_allocations"] =
      benchmark::Counter(double(allocations_made()), benchmark::Counter::kAvgIterations);
  if (b.standin.control.post_count() - before != step) state.SkipWithError("a value was lost");
  bench_close(&b);
}
BENCHMARK(BM_HostValueToPage);

// For comparison: a "m" text, which takes one allocation for its UTF-16 form.
void BM_HostTextToPage(benchmark::State& state) {
  Bench b;
  if (!bench_open(&b)) return state.SkipWithError("the editor did not open");
  allocations_reset();
  for (auto _ : state) editor_send_text(b.editor, "kivoV1 news {\"id\":7}");
  state.counters["editor_allocations"] =
      benchmark::Counter(double(allocations_made()), benchmark::Counter::kAvgIterations);
  bench_close(&b);
}
BENCHMARK(BM_HostTextToPage);

}  // namespace

BENCHMARK_MAIN();
