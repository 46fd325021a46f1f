// A progress bar on stderr for renders long enough to make someone wait. It is drawn only
// when stderr is a terminal, so logs and pipes get nothing but the real messages.
#pragma once

#include <cstdint>

struct RenderProgress {
  bool shown;         // drawing at all
  int64_t total;      // frames to render
  int32_t last_cell;  // bar cells drawn so far, -1 before the first draw
};

// Inputs shorter than this many seconds finish before a bar would be worth reading.
inline constexpr double RENDER_PROGRESS_MIN_SECONDS = 5.0;

// Decides whether to draw, from the length in frames (negative when unknown) and the rate.
// [main thread]
void render_progress_begin(RenderProgress* p, int64_t frames, int32_t sample_rate);

// Redraws when the bar has grown by a cell. [main thread]
void render_progress_update(RenderProgress* p, int64_t done);

// Ends the bar's line so that the next message starts on its own. [main thread]
void render_progress_end(RenderProgress* p);
