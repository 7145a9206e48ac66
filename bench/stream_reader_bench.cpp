// The answer-stream reader alone on a 64 MB answer of short text_delta lines, delivered in
// 16 KiB chunks and in chunks of up to 2,000,000 bytes. Each event is written again as compact
// JSON with sorted keys and copied as the shell's channel copies it into its batch: by the
// reader's one pass, and (the `Library` figures, the way it was done before) parsed into a value
// by the JSON library and written by it. Reports MB/s, events/s and the peak of the heap that
// the reading itself held beyond the answer's text, then the one pass's speed as a multiple of
// the library's, which holds from machine to machine where the speeds do not.
//   cmake --preset release && cmake --build --preset release &&
//   build/release/bench/stream_reader_bench

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.h"
#include "common/json.h"
#include "net/stream_reader.h"

// Heap accounting for the peak-memory figure, switched on only for one untimed pass so that it
// costs the timed passes nothing.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_heap_now{0};
std::atomic<std::int64_t> g_heap_peak{0};

void* counted_alloc(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  if (g_counting.load(std::memory_order_relaxed)) {
    const std::int64_t now = g_heap_now += static_cast<std::int64_t>(malloc_usable_size(block));
    if (now > g_heap_peak.load()) g_heap_peak = now;
  }
  return block;
}

void counted_free(void* block) {
  if (block != nullptr && g_counting.load(std::memory_order_relaxed)) {
    g_heap_now -= static_cast<std::int64_t>(malloc_usable_size(block));
  }
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
  return counted_alloc(size);
}
void* operator new[](std::size_t size) {
  return counted_alloc(size);
}
void operator delete(void* block) noexcept {
  counted_free(block);
}
void operator delete[](void* block) noexcept {
  counted_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  counted_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  counted_free(block);
}

namespace {

constexpr std::size_t kAnswerBytes = 64u << 20;

// What one run measures. `library` is the whole work done by the JSON library; its breakdown
// `library_parse_only` leaves out writing the events again, and `lines_only` turns the deltas
// into comment lines so that only the line framing and the prefix test run.
enum class Measure { one_pass, library, library_parse_only, lines_only };

// A sink that takes each message as the shell does (the library's value written as text, unless
// told not to), copies the text, and keeps only counts.
class CountingSink final : public kolva::bridge::ChannelSink {
 public:
  explicit CountingSink(bool rewrite) : rewrite_(rewrite) {}
  void message(std::uint64_t, const kolva::JsonValue& message) override {
    if (rewrite_) {
      auto text = kolva::dump_compact(message);
      if (text) delivered_.assign(*text);
      benchmark::DoNotOptimize(delivered_);
    }
    ++events;
  }
  void message_text(std::uint64_t, std::string_view text) override {
    delivered_.assign(text);
    benchmark::DoNotOptimize(delivered_);
    ++events;
  }
  void end(std::uint64_t) override {}
  std::uint64_t events = 0;

 private:
  bool rewrite_;
  std::string delivered_;
};

// Short deltas as a streaming model sends them: a few words each, some with escapes and
// non-ASCII letters, a blank line now and then, ending in a done event. `prefix` starts each
// delta line.
std::string make_answer(std::string_view prefix) {
  const std::vector<std::string> words = {
      "The",       " retention", " curve",   " drops", " after",    " level", " 3",  ".",
      " \\\"Boss", " rush\\\"",  " players", " quit",  " f\u00fcr", " 12%",   "\\n", " of"};
  std::string body;
  body.reserve(kAnswerBytes + 4096);
  for (std::size_t i = 0; body.size() < kAnswerBytes; ++i) {
    body += prefix;
    body += "{\"type\":\"text_delta\",\"text\":\"";
    body += words[i % words.size()];
    body += words[(i * 7 + 3) % words.size()];
    body += "\"}\n";
    if (i % 64 == 63) body += "\n";
  }
  body += "data: {\"type\":\"done\",\"conversationId\":\"4b1c7d2e-0f3a-4e5b-9c6d-7e8f9a0b1c2d\"}\n";
  return body;
}

const std::string& answer(Measure measure) {
  static const std::string data = make_answer("data: ");
  static const std::string comments = make_answer(": ata ");
  return measure == Measure::lines_only ? comments : data;
}

// Cuts the answer into chunks of at most `size` bytes. Chunks of the 2,000,000-byte kind end on
// a line feed, so that no line is pending when the next one arrives.
std::vector<std::string_view> chunks_of(std::string_view text, std::size_t size,
                                        bool on_line_feed) {
  std::vector<std::string_view> chunks;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = std::min(size, text.size() - at);
    if (on_line_feed && at + length < text.size()) {
      length = text.rfind('\n', at + length - 1) + 1 - at;
    }
    chunks.push_back(text.substr(at, length));
    at += length;
  }
  return chunks;
}

// Reads the whole answer once; the number of events, or 0 after a failure.
std::uint64_t read_once(const std::vector<std::string_view>& chunks, Measure measure) {
  auto sink = std::make_shared<CountingSink>(measure != Measure::library_parse_only);
  kolva::bridge::EventChannel channel(sink);
  kolva::net::StreamReader reader(channel, measure == Measure::one_pass
                                               ? kolva::net::EventWriting::one_pass
                                               : kolva::net::EventWriting::library);
  for (auto chunk : chunks) {
    if (!reader.take_chunk(chunk)) return 0;
  }
  return reader.finish() ? sink->events : 0;
}

// The most heap that one read held at any moment.
std::int64_t peak_heap_of_one_read(const std::vector<std::string_view>& chunks, Measure measure) {
  g_heap_now = 0;
  g_heap_peak = 0;
  g_counting = true;
  benchmark::DoNotOptimize(read_once(chunks, measure));
  g_counting = false;
  return g_heap_peak.load();
}

void read_answer(benchmark::State& state, std::size_t chunk_size, bool on_line_feed,
                 Measure measure) {
  const std::string& text = answer(measure);
  const auto chunks = chunks_of(text, chunk_size, on_line_feed);
  const std::int64_t peak = peak_heap_of_one_read(chunks, measure);
  std::uint64_t events = 0;
  for (auto _ : state) {
    const std::uint64_t read = read_once(chunks, measure);
    if (read == 0) state.SkipWithError("the answer failed");
    events += read;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["chunks"] = static_cast<double>(chunks.size());
}

constexpr std::size_t k16KiB = 16 * 1024;

void BM_Answer64MB_16KiBChunks(benchmark::State& state) {
  read_answer(state, k16KiB, false, Measure::one_pass);
}
void BM_Answer64MB_2000000ByteChunks(benchmark::State& state) {
  read_answer(state, kolva::net::kMaxStreamBuffer, true, Measure::one_pass);
}
void BM_Answer64MB_16KiBChunks_Library(benchmark::State& state) {
  read_answer(state, k16KiB, false, Measure::library);
}
void BM_Answer64MB_2000000ByteChunks_Library(benchmark::State& state) {
  read_answer(state, kolva::net::kMaxStreamBuffer, true, Measure::library);
}
void BM_Answer64MB_16KiBChunks_LibraryParseOnly(benchmark::State& state) {
  read_answer(state, k16KiB, false, Measure::library_parse_only);
}
void BM_Answer64MB_16KiBChunks_LinesOnly(benchmark::State& state) {
  read_answer(state, k16KiB, false, Measure::lines_only);
}

BENCHMARK(BM_Answer64MB_16KiBChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Answer64MB_2000000ByteChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Answer64MB_16KiBChunks_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Answer64MB_2000000ByteChunks_Library)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Answer64MB_16KiBChunks_LibraryParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Answer64MB_16KiBChunks_LinesOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reporter that --benchmark_format chooses, which also keeps each benchmark's speed and, in
// the console format, ends with the speeds side by side.
class SideBySideReporter final : public benchmark::BenchmarkReporter {
 public:
  explicit SideBySideReporter(benchmark::BenchmarkReporter& display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_.ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    display_.ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions the median stands for the benchmark; without, its one run.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median)) continue;
      auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) speeds_[run.run_name.function_name] = rate->second.value;
    }
  }

  void Finalize() override {
    display_.Finalize();
    if (dynamic_cast<benchmark::ConsoleReporter*>(&display_) == nullptr) return;
    std::ostream& out = display_.GetOutputStream();
    side_by_side(out, "BM_Answer64MB_16KiBChunks", "BM_Answer64MB_16KiBChunks_Library",
                 "one pass vs the JSON library doing all of it, 16 KiB chunks");
    side_by_side(out, "BM_Answer64MB_2000000ByteChunks", "BM_Answer64MB_2000000ByteChunks_Library",
                 "one pass vs the JSON library doing all of it, 2,000,000-byte chunks");
    side_by_side(out, "BM_Answer64MB_16KiBChunks", "BM_Answer64MB_16KiBChunks_LibraryParseOnly",
                 "one pass vs the library's parse alone, 16 KiB chunks");
    side_by_side(out, "BM_Answer64MB_16KiBChunks_LinesOnly", "BM_Answer64MB_16KiBChunks",
                 "the line framing alone vs one pass, 16 KiB chunks");
  }

 private:
  // Prints nothing when a filter left out either benchmark.
  void side_by_side(std::ostream& out, const std::string& figure, const std::string& base,
                    std::string_view what) const {
    auto a = speeds_.find(figure);
    auto b = speeds_.find(base);
    if (a == speeds_.end() || b == speeds_.end() || b->second <= 0) return;
    constexpr double kMiB = 1024.0 * 1024.0;
    out << what << ": " << std::fixed << std::setprecision(0) << a->second / kMiB << " vs "
        << b->second / kMiB << " MiB/s, ratio " << std::setprecision(2) << a->second / b->second
        << "\n";
  }

  benchmark::BenchmarkReporter& display_;
  std::map<std::string, double> speeds_;
};

}  // namespace

// Its own main, so that the speeds are also printed side by side; the linker then takes none
// from benchmark_main.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SideBySideReporter reporter(*benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
