// How fast the strict record reader reads a saved connection and refuses hostile texts: deep
// nesting (refused at the 128th level, whatever follows), and long texts of skipped values.
//   cmake --preset release && cmake --build --preset release &&
//   build/release/bench/record_reader_bench

#include <benchmark/benchmark.h>

#include <string>

#include "store/connection_record.h"
#include "store/recovery_records.h"

namespace kolva::bench {
namespace {

const std::string kConnection =
    R"({"base":"https://api.example.com","dashboard":"https://app.example.com","mode":"byok",)"
    R"("token":"","providerKey":"sk-provider-key","mcpKey":"qv_mcp_key","model":"model-name"})";

void BM_ReadConnection(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_config_json(kConnection));
}
BENCHMARK(BM_ReadConnection);

void BM_RefuseMillionBrackets(benchmark::State& state) {
  const std::string text(1'000'000, '[');
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_config_json(text));
}
BENCHMARK(BM_RefuseMillionBrackets);

void BM_RefuseMillionBracketsInAnUnknownKey(benchmark::State& state) {
  const std::string text = "{\"x\":" + std::string(1'000'000, '[');
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_config_json(text));
}
BENCHMARK(BM_RefuseMillionBracketsInAnUnknownKey);

// The largest readable recovery text, 256 parts of 500 characters, joined.
void BM_ReadLargestPendingRequest(benchmark::State& state) {
  const std::string text =
      "{\"token\":\"" + std::string(128'000 - 27, 't') + "\",\"request\":null}";
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_pending_request_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLargestPendingRequest);

// A megabyte of small unknown values, each skipped.
void BM_SkipManyUnknownValues(benchmark::State& state) {
  std::string text = "{";
  while (text.size() < 1'000'000) text += "\"k\":[1,{\"a\":\"b\"},null],";
  text +=
      R"("base":"","dashboard":"","mode":"","token":"","providerKey":"","mcpKey":"","model":""})";
  for (auto _ : state) benchmark::DoNotOptimize(store::parse_config_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SkipManyUnknownValues);

}  // namespace
}  // namespace kolva::bench
