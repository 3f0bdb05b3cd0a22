// How the hand-written separator scan compares with the std::regex split it replaces, and what
// a whole server choice costs on lists of the sizes Windows hands out.
#include <benchmark/benchmark.h>

#include <string>

#include "rule-lists/rule_list_reference.h"
#include "rule-lists/separator_scan.h"
#include "rule-lists/server_choice.h"

namespace {

using namespace norvo::qvlibrary::nodeproxyresolver;

std::string RuleList(int entries) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    text += "scheme" + std::to_string(i) + "=proxy" + std::to_string(i) + ".example.com:8080; ";
  }
  return text + "fallback.example.com:3128";
}

void BM_ScanTokens(benchmark::State& state) {
  const std::string text = RuleList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t count = 0;
    ForEachRuleToken(text, [&count](std::string_view token) { count += token.size(); });
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanTokens)->Arg(3)->Arg(64);

void BM_RegexTokens(benchmark::State& state) {
  const std::string text = RuleList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(reference::RegexRuleTokens(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexTokens)->Arg(3)->Arg(64);

void BM_ChooseServer(benchmark::State& state) {
  const std::string text = RuleList(static_cast<int>(state.range(0)));
  const std::string url = "https://www.example.com/index.html";
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseServer(text, url));
  }
}
BENCHMARK(BM_ChooseServer)->Arg(3)->Arg(64);

}  // namespace
