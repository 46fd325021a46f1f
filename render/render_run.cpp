// The render loop: read a block of interleaved frames, run each channel through its own
// engine inside the flush-to-zero bracket an audio host would set, write the block.
#include "render/render_run.h"

#include <cstdio>
#include <cstdlib>

#include <sndfile.h>
#include <sys/stat.h>

#include "platform/realtime.h"
#include "render/output_file.h"
#include "render/render_progress.h"

namespace {

// Everything one render holds, so that one function can release it on every path.
struct Render {
  SNDFILE* in;
  SNDFILE* out;
  OutputFile file;
  Engine* engines;  // one per channel
  float* frames;    // RENDER_BLOCK_FRAMES interleaved frames
  float* channel;   // RENDER_BLOCK_FRAMES samples of one channel
  int32_t channels;
  int32_t sample_rate;  // Hz, the input's and the output's
  int64_t length;       // input frames as the file states them
};

void render_release(Render* r) {
  if (r->out) sf_close(r->out);
  if (r->in) sf_close(r->in);
  output_file_discard(&r->file);
  std::free(r->engines);
  std::free(r->frames);
  std::free(r->channel);
}

// "cannot read 'x': <the sound file library's reason>" for a handle, or for the last open.
int fail_library(SNDFILE* handle, const char* what, const char* path, char* error, size_t size) {
  std::snprintf(error, size, "cannot %s '%s': %s", what, path, sf_strerror(handle));
  return -1;
}

// True when both names lead to one file: same device and inode, links followed.
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

constexpr int SUBTYPES[] = {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16};

int open_files(Render* r, const RenderOptions* o, char* error, size_t size) {
  SF_INFO in_info = {};
  r->in = sf_open(o->in_path, SFM_READ, &in_info);
  if (!r->in) return fail_library(nullptr, "read", o->in_path, error, size);
  if (in_info.channels < 1) {
    std::snprintf(error, size, "cannot read '%s': %d channels", o->in_path, in_info.channels);
    return -1;
  }
  if (!engine_sample_rate_supported(in_info.samplerate)) {
    std::snprintf(error, size, "cannot read '%s': its sample rate of %d Hz is outside the %.0f to %.0f Hz the effect supports",
                  o->in_path, in_info.samplerate, ENGINE_MIN_SAMPLE_RATE_HZ, ENGINE_MAX_SAMPLE_RATE_HZ);
    return -1;
  }
  // The output replaces its target only at the end, so an output that names the input under
  // another spelling or through a link would destroy it with the render.
  if (same_file(o->in_path, o->out_path)) {
    std::snprintf(error, size, "cannot write '%s': it is the input file '%s'", o->out_path, o->in_path);
    return -1;
  }
  r->channels = in_info.channels;
  r->sample_rate = in_info.samplerate;
  r->length = in_info.frames;

  SF_INFO out_info = {};
  out_info.samplerate = in_info.samplerate;
  out_info.channels = in_info.channels;
  out_info.format = SF_FORMAT_WAV | SUBTYPES[o->format];
  if (!sf_format_check(&out_info)) {
    std::snprintf(error, size, "cannot write '%s': WAV cannot hold %d channels", o->out_path, out_info.channels);
    return -1;
  }
  if (output_file_open(&r->file, o->out_path, error, size) != 0) return -1;
  r->out = sf_open_fd(r->file.fd, SFM_WRITE, &out_info, SF_FALSE);
  if (!r->out) return fail_library(nullptr, "write", o->out_path, error, size);
  // Integer output clips at full scale; without this the library would wrap loud samples
  // around, and the wet signal is often far above the dry one.
  sf_command(r->out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return 0;
}

int allocate(Render* r, const RenderOptions* o, char* error, size_t size) {
  const size_t n = static_cast<size_t>(r->channels);
  r->engines = static_cast<Engine*>(std::calloc(n, sizeof(Engine)));
  r->frames = static_cast<float*>(std::calloc(n * RENDER_BLOCK_FRAMES, sizeof(float)));
  r->channel = static_cast<float*>(std::calloc(RENDER_BLOCK_FRAMES, sizeof(float)));
  if (!r->engines || !r->frames || !r->channel) {
    std::snprintf(error, size, "out of memory for %d channels", r->channels);
    return -1;
  }
  for (size_t c = 0; c < n; ++c) render_engine_start(&r->engines[c], o, static_cast<float>(r->sample_rate));
  return 0;
}

// Runs every channel of one block of n interleaved frames through its engine, in place.
void process_block(Render* r, uint32_t n, const TransportInfo* transport) {
  const size_t stride = static_cast<size_t>(r->channels);
  const uint32_t saved = platform_fp_enter();
  for (size_t c = 0; c < stride; ++c) {
    Engine* e = &r->engines[c];
    if (transport) engine_apply_transport(e, transport);
    for (uint32_t i = 0; i < n; ++i) r->channel[i] = r->frames[i * stride + c];
    engine_process(e, r->channel, r->channel, n);
    for (uint32_t i = 0; i < n; ++i) r->frames[i * stride + c] = r->channel[i];
  }
  platform_fp_restore(saved);
}

int render_frames(Render* r, const RenderOptions* o, char* error, size_t size) {
  const TransportInfo transport = render_transport(o);
  RenderProgress progress;
  render_progress_begin(&progress, r->length, r->sample_rate);
  int64_t done = 0;
  for (;;) {
    const sf_count_t n = sf_readf_float(r->in, r->frames, RENDER_BLOCK_FRAMES);
    if (n <= 0) break;
    // The record goes in once, before the first block, as a host's first block brings it.
    process_block(r, static_cast<uint32_t>(n), done == 0 ? &transport : nullptr);
    if (sf_writef_float(r->out, r->frames, n) != n) {
      render_progress_end(&progress);
      return fail_library(r->out, "write", o->out_path, error, size);
    }
    done += n;
    render_progress_update(&progress, done);
  }
  render_progress_end(&progress);
  if (sf_error(r->in) != SF_ERR_NO_ERROR) return fail_library(r->in, "read", o->in_path, error, size);
  return 0;
}

}  // namespace

TransportInfo render_transport(const RenderOptions* o) {
  TransportInfo t = {};
  if (o->has_tempo) {
    t.valid |= TRANSPORT_TEMPO;
    t.tempo = static_cast<float>(o->tempo);
  }
  if (o->playing) {
    t.valid |= TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_POSITION;
    t.rolling = 1;
    t.speed = 1.0f;
    t.position = 0.0;
  }
  t.changed = t.valid;
  return t;
}

void render_engine_start(Engine* e, const RenderOptions* o, float sample_rate) {
  engine_init(e);
  engine_set_defaults(e);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (o->given[i]) engine_set_parameter(e, i, o->values[i]);
  }
  engine_set_sample_rate(e, sample_rate);
  engine_reset(e);
}

int render_run(const RenderOptions* o, char* error, size_t size) {
  Render r = {};
  r.file.fd = -1;
  int status = open_files(&r, o, error, size);
  if (status == 0) status = allocate(&r, o, error, size);
  if (status == 0) status = render_frames(&r, o, error, size);
  if (status == 0) {
    // Flush and finish the header before the rename makes the file visible.
    sf_write_sync(r.out);
    const int closed = sf_close(r.out);
    r.out = nullptr;
    if (closed != 0) {
      std::snprintf(error, size, "cannot write '%s': %s", o->out_path, sf_error_number(closed));
      status = -1;
    }
  }
  if (status == 0) status = output_file_commit(&r.file, error, size);
  render_release(&r);
  return status;
}
