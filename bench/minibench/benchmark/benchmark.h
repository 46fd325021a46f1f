// The part of Google Benchmark's interface that our benchmarks use, for targets where the
// library itself does not exist (Debian ships it for the native build only, so the mingw
// build of the editor's benchmark compiles against this). Same meaning as the library:
// each benchmark runs with growing iteration counts until a run lasts half a second; the
// figure is wall time per iteration of the last run, and counters are divided by its
// iterations. No statistics, no command-line options.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchmark {

template <typename T>
inline void DoNotOptimize(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

class State {
 public:
  explicit State(int64_t iterations) : max_iterations_(iterations) {}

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
  void SetLabel(const std::string& label) { label_ = label; }
  void SkipWithError(const char* message) { error_ = message; }

  std::map<std::string, double> counters;

  double seconds() const { return seconds_; }
  const std::string& label() const { return label_; }
  const std::string& error() const { return error_; }

 private:
  void stop() { seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

  int64_t max_iterations_;
  std::chrono::steady_clock::time_point start_{};
  double seconds_ = 0;
  std::string label_;
  std::string error_;
};

typedef void (*Function)(State&);

struct Registered {
  const char* name;
  Function function;
};

inline std::vector<Registered>& registry() {
  static std::vector<Registered> all;
  return all;
}

inline int add(const char* name, Function function) {
  registry().push_back({name, function});
  return 0;
}

inline int run_all() {
  std::printf("%-40s %15s %12s  %s\n", "Benchmark", "Time", "Iterations", "Counters");
  for (const Registered& r : registry()) {
    int64_t n = 1;
    for (;;) {
      State state(n);
      r.function(state);
      if (!state.error().empty()) {
        std::printf("%-40s ERROR: %s\n", r.name, state.error().c_str());
        break;
      }
      if (state.seconds() >= 0.5 || n >= 1000000000) {
        std::printf("%-40s %12.0f ns %12lld ", r.name, state.seconds() * 1e9 / double(n),
                    static_cast<long long>(n));
        for (const auto& counter : state.counters)
          std::printf(" %s=%g", counter.first.c_str(), counter.second / double(n));
        std::printf(" %s\n", state.label().c_str());
        break;
      }
      double grow = state.seconds() > 0 ? 0.7 / state.seconds() : 10.0;
      n = int64_t(double(n) * (grow > 10.0 ? 10.0 : grow < 1.5 ? 1.5 : grow)) + 1;
    }
  }
  return 0;
}

}  // namespace benchmark

#define YAWPA_MINIBENCH_CONCAT2(a, b) a##b
#define YAWPA_MINIBENCH_CONCAT(a, b) YAWPA_MINIBENCH_CONCAT2(a, b)
#define BENCHMARK(function) \
  static int YAWPA_MINIBENCH_CONCAT(minibench_registered_, __LINE__) = ::benchmark::add(#function, function)
#define BENCHMARK_MAIN() \
  int main() { return ::benchmark::run_all(); }
