// The part of Google Benchmark's interface that our benchmarks use, for targets where the
// library itself does not exist (Debian ships it for the native build only, so the mingw
// build of the benchmarks compiles against this; the native build has a copy of the engine's
// benchmark on it too, so that the two builds can be compared through the same harness).
// Same meaning as the library: each benchmark runs with growing iteration counts until a run
// lasts the minimum time (half a second unless --benchmark_min_time=SECONDS says otherwise);
// the figure is wall time per iteration of the last run; a counter is its value, divided by the
// run's iterations (kAvgIterations) or its seconds (kIsRate) and inverted (kInvert) as its
// flags say. Arguments are named as the library names them ("BM_Static/block:64/path:0"), and
// --benchmark_filter=PATTERN picks benchmarks by that name, PATTERN being the small part of a
// regular expression our scripts use: literal characters, "." for any one, "*" for any number of
// the one before, "^" and "$" for the ends. No statistics, no other options.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

template <typename T>
inline void DoNotOptimize(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

// A user counter: a value and how it is to be read at the end of the run.
struct Counter {
  enum Flags { kDefaults = 0, kIsRate = 1, kAvgIterations = 2, kInvert = 4 };
  Counter(double v = 0, int f = kDefaults) : value(v), flags(f) {}  // NOLINT: a plain value converts
  double value;  // what the benchmark set
  int flags;     // Flags, or-ed
};

class State {
 public:
  State(int64_t iterations, const std::vector<int64_t>& args) : max_iterations_(iterations), args_(args) {}

  struct __attribute__((unused)) Value {};  // the loop variable is never read
  class Iterator {
   public:
    Iterator(State* state, int64_t left) : state_(state), left_(left) {}
    Value operator*() const { return Value{}; }
    Iterator& operator++() {
      --left_;
      return *this;
    }
    bool operator!=(const Iterator&) {
      if (left_ > 0) return true;
      state_->stop();
      return false;
    }

   private:
    State* state_;
    int64_t left_;
  };

  Iterator begin() {
    start_ = std::chrono::steady_clock::now();
    return Iterator(this, max_iterations_);
  }
  Iterator end() { return Iterator(this, 0); }

  int64_t iterations() const { return max_iterations_; }
  // The benchmark's i-th argument, as the library gives it.
  int64_t range(size_t i = 0) const { return i < args_.size() ? args_[i] : 0; }
  void SetLabel(const std::string& label) { label_ = label; }
  void SkipWithError(const char* message) { error_ = message; }
  void SetItemsProcessed(int64_t items) { counters["items_per_second"] = Counter(double(items), Counter::kIsRate); }

  std::map<std::string, Counter> counters;

  double seconds() const { return seconds_; }
  const std::string& label() const { return label_; }
  const std::string& error() const { return error_; }

 private:
  void stop() { seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  int64_t max_iterations_;
  std::vector<int64_t> args_;
  std::chrono::steady_clock::time_point start_{};
  double seconds_ = 0;
  std::string label_;
  std::string error_;
};

typedef void (*Function)(State&);

namespace internal {

// One registered benchmark and the argument sets it runs with (none: it runs once, bare).
class Benchmark {
 public:
  Benchmark(const char* name, Function function) : name_(name), function_(function) {}
  Benchmark* ArgNames(const std::vector<std::string>& names) {
    arg_names_ = names;
    return this;
  }
  Benchmark* Args(const std::vector<int64_t>& args) {
    arg_sets_.push_back(args);
    return this;
  }
  Benchmark* Arg(int64_t arg) { return Args({arg}); }
  Benchmark* Apply(void (*apply)(Benchmark*)) {
    apply(this);
    return this;
  }

  // The library's name for a run with these arguments.
  std::string run_name(const std::vector<int64_t>& args) const {
    std::string name = name_;
    for (size_t i = 0; i < args.size(); ++i) {
      name += "/";
      if (i < arg_names_.size() && !arg_names_[i].empty()) name += arg_names_[i] + ":";
      name += std::to_string(args[i]);
    }
    return name;
  }

  std::string name_;                          // the function's name
  Function function_;                         // the benchmark itself
  std::vector<std::string> arg_names_;        // a name for each argument, as ArgNames gave them
  std::vector<std::vector<int64_t>> arg_sets_;  // one run per set, in the order they were added
};

}  // namespace internal

inline std::vector<internal::Benchmark*>& registry() {
  static std::vector<internal::Benchmark*> all;
  return all;
}

// Registered benchmarks live as long as the program.
inline internal::Benchmark* add(const char* name, Function function) {
  registry().push_back(new internal::Benchmark(name, function));
  return registry().back();
}

// A counter's figure at the end of a run of n iterations that lasted the given seconds.
inline double counter_figure(const Counter& c, int64_t n, double seconds) {
  double v = c.value;
  if (c.flags & Counter::kAvgIterations) v /= double(n);
  if (c.flags & Counter::kIsRate) v /= seconds;
  if (c.flags & Counter::kInvert) v = 1.0 / v;
  return v;
}

// One run with these arguments, grown until it lasts the minimum time; printed as one line.
inline void run_one(const std::string& name, Function function, const std::vector<int64_t>& args, double min_time) {
  int64_t n = 1;
  for (;;) {
    State state(n, args);
    function(state);
    if (!state.error().empty()) {
      std::printf("%-40s ERROR: %s\n", name.c_str(), state.error().c_str());
      return;
    }
    if (state.seconds() >= min_time || n >= 1000000000) {
      std::printf("%-40s %12.0f ns %12lld ", name.c_str(), state.seconds() * 1e9 / double(n),
                  static_cast<long long>(n));
      for (const auto& counter : state.counters)
        std::printf(" %s=%g", counter.first.c_str(), counter_figure(counter.second, n, state.seconds()));
      std::printf(" %s\n", state.label().c_str());
      std::fflush(stdout);
      return;
    }
    // Aim a little past the minimum, growing at least by half and at most tenfold.
    const double grow = state.seconds() > 0 ? 1.4 * min_time / state.seconds() : 10.0;
    n = int64_t(double(n) * (grow > 10.0 ? 10.0 : grow < 1.5 ? 1.5 : grow)) + 1;
  }
}

namespace internal {

// Whether pattern matches text from its start: the classic small matcher for literals, ".",
// "*" and a closing "$". (std::regex would do, but GCC 12's optimiser warns inside it under
// the sanitizer builds' flags, and warnings are errors there.)
inline bool match_here(const char* pattern, const char* text);

inline bool match_star(char c, const char* pattern, const char* text) {
  do {
    if (match_here(pattern, text)) return true;
  } while (*text != '\0' && (*text++ == c || c == '.'));
  return false;
}

inline bool match_here(const char* pattern, const char* text) {
  if (pattern[0] == '\0') return true;
  if (pattern[1] == '*') return match_star(pattern[0], pattern + 2, text);
  if (pattern[0] == '$' && pattern[1] == '\0') return *text == '\0';
  if (*text != '\0' && (pattern[0] == '.' || pattern[0] == *text)) return match_here(pattern + 1, text + 1);
  return false;
}

// Whether pattern matches anywhere in text ("^" anchors it at the start).
inline bool matches(const char* pattern, const char* text) {
  if (pattern[0] == '^') return match_here(pattern + 1, text);
  do {
    if (match_here(pattern, text)) return true;
  } while (*text++ != '\0');
  return false;
}

}  // namespace internal

inline int run_all(int argc, char** argv) {
  std::string filter = ".";
  double min_time = 0.5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) {
      filter = argv[i] + 19;
    } else if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) {
      min_time = std::atof(argv[i] + 21);
    } else {
      std::fprintf(stderr, "unknown option %s (this harness takes --benchmark_filter= and --benchmark_min_time=)\n",
                   argv[i]);
      return 2;
    }
  }
  std::printf("%-40s %15s %12s  %s\n", "Benchmark", "Time", "Iterations", "Counters");
  for (const internal::Benchmark* b : registry()) {
    std::vector<std::vector<int64_t>> sets = b->arg_sets_;
    if (sets.empty()) sets.push_back({});
    for (const std::vector<int64_t>& args : sets) {
      const std::string name = b->run_name(args);
      if (internal::matches(filter.c_str(), name.c_str())) run_one(name, b->function_, args, min_time);
    }
  }
  return 0;
}

}  // namespace benchmark

#define YAWPA_MINIBENCH_CONCAT2(a, b) a##b
#define YAWPA_MINIBENCH_CONCAT(a, b) YAWPA_MINIBENCH_CONCAT2(a, b)
#define BENCHMARK(function)                                                                     \
  static ::benchmark::internal::Benchmark* YAWPA_MINIBENCH_CONCAT(minibench_registered_, __LINE__) \
      __attribute__((unused)) = ::benchmark::add(#function, function)
#define BENCHMARK_MAIN() \
  int main(int argc, char** argv) { return ::benchmark::run_all(argc, argv); }
