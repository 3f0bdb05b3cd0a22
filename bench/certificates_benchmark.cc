// What one whole certificate walk costs over the host's trust store: every certificate is read,
// its chain verified and its PEM text written, on every call, as nothing is cached.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "certificates/root_certificates.h"

namespace {

using norvo::qvlibrary::nodeproxyresolver::CollectRootCertificates;

void BM_CollectRootCertificates(benchmark::State& state, std::vector<std::string> names) {
  std::size_t texts = 0;
  for (auto _ : state) {
    const std::vector<std::string> certificates = CollectRootCertificates(names);
    texts = certificates.size();
    benchmark::DoNotOptimize(certificates.data());
  }
  state.counters["certificates"] = static_cast<double>(texts);
  state.counters["per_certificate_us"] =
      benchmark::Counter(static_cast<double>(texts) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_CollectRootCertificates, every_store, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRootCertificates, ROOT, std::vector<std::string>{"ROOT"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CollectRootCertificates, no_such_store, std::vector<std::string>{"MY"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
