// How the hand-written separator scan compares with the std::regex split it replaces, and what
// a whole server choice costs on lists of the sizes Windows hands out.
// Usage: build-bench/bench/rule_lists_benchmark (bench/run.js builds and runs it).
#include <benchmark/benchmark.h>

#include <string>

#include "rule-lists/rule_list_reference.h"
#include "rule-lists/separator_scan.h"
#include "rule-lists/server_choice.h"
#include "rule-lists/text_buffer.h"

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
    ForEachRuleToken(text,
                     [&count](std::string_view token, std::size_t) { count += token.size(); });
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

// The lists bench/rule-lists.js times from JavaScript, by number of entries.
const char* MeasuredList(int entries) {
  switch (entries) {
    case 1:
      return "proxy.example.com:8080";
    case 3:
      return "http=proxy.example.com:8080;https=secure.example.com:8443;ftp=ftp.example.com:2121";
    default:
      return "http=proxy.example.com:8080;https=secure.example.com:8443;ftp=ftp.example.com:2121;"
             "socks=socks.example.com:1080;ws=ws.example.com:8080;wss=wss.example.com:8443;"
             "gopher=gopher.example.com:70;fallback.example.com:3128";
  }
}

constexpr char kUrl[] = "https://www.example.com/index.html";

// The whole choice with its answers copied out, as request workers use it.
void BM_ChooseServer(benchmark::State& state) {
  const std::string text = MeasuredList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseServer(text, kUrl));
  }
}
BENCHMARK(BM_ChooseServer)->Arg(1)->Arg(3)->Arg(8);

// The choice over a text it may change, as GetServerURLFromRules makes it: copying the text in
// first keeps every iteration's input the same.
void BM_ServerChoiceInPlace(benchmark::State& state) {
  const std::string text = MeasuredList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TextBuffer rules(text);
    const ServerChoiceInPlace choice(rules.data(), rules.size(), kUrl);
    benchmark::DoNotOptimize(choice.server().data());
    benchmark::DoNotOptimize(choice.errors().data());
  }
}
BENCHMARK(BM_ServerChoiceInPlace)->Arg(1)->Arg(3)->Arg(8);

// Long generated lists: past the flat table, and the scan's throughput.
void BM_ChooseServerLong(benchmark::State& state) {
  const std::string text = RuleList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseServer(text, kUrl));
  }
}
BENCHMARK(BM_ChooseServerLong)->Arg(64);

}  // namespace
