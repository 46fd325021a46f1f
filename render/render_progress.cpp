// The progress bar: one line, redrawn in place with a carriage return, at most once per cell.
#include "render/render_progress.h"

#include <cstdio>

#include <unistd.h>

namespace {

constexpr int32_t BAR_CELLS = 40;

void draw(int32_t cells) {
  char bar[BAR_CELLS + 1];
  for (int32_t i = 0; i < BAR_CELLS; ++i) bar[i] = i < cells ? '#' : '.';
  bar[BAR_CELLS] = '\0';
  // The width is constant, so each redraw covers the last; 1 cell reads 2%.
  std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, cells * 100 / BAR_CELLS);
  std::fflush(stderr);
}

}  // namespace

void render_progress_begin(RenderProgress* p, int64_t frames, int32_t sample_rate) {
  p->total = frames;
  // Equals no cell count, so the first update draws even an empty bar.
  p->last_cell = -1;
  // Requiring a positive total also keeps the update from dividing by zero.
  p->shown = frames > 0 && sample_rate > 0 &&
             static_cast<double>(frames) > RENDER_PROGRESS_MIN_SECONDS * sample_rate && isatty(STDERR_FILENO);
}

void render_progress_update(RenderProgress* p, int64_t done) {
  if (!p->shown) return;
  if (done > p->total) done = p->total;
  // Rounds down: 24000 of 480000 frames fill 2 cells, and the 40th waits for the full total.
  const int32_t cells = static_cast<int32_t>(done * BAR_CELLS / p->total);
  if (cells == p->last_cell) return;
  p->last_cell = cells;
  draw(cells);
}

void render_progress_end(RenderProgress* p) {
  // Still -1 when nothing was drawn, and then no stray newline goes out.
  if (p->shown && p->last_cell >= 0) std::fputc('\n', stderr);
  p->shown = false;
}
