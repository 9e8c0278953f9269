// The main of bench_micro: runs the benchmarks as Google Benchmark does, then prints each
// throughput as a ratio to the memcpy benchmark of the same size measured in the same run
// ("Memcpy/<size>"), so that the figures do not depend on the machine.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
      const auto It = R.counters.find("bytes_per_second");
      if (It != R.counters.end() && R.run_type == Run::RT_Iteration)
        Throughputs.emplace_back(R.benchmark_name(), double(It->second));
    }
  }

  void PrintRatios() const {
    std::map<std::string, double> Baseline;
    for (const auto& [Name, Rate] : Throughputs)
      if (Name.rfind("Memcpy/", 0) == 0) Baseline[Name.substr(Name.find('/'))] = Rate;
    std::printf("\n%-40s %12s %12s %8s\n", "benchmark", "GB/s", "memcpy GB/s", "ratio");
    for (const auto& [Name, Rate] : Throughputs) {
      const size_t Slash = Name.find('/');
      const auto It = Baseline.find(Slash == std::string::npos ? "" : Name.substr(Slash));
      if (It == Baseline.end() || Name.rfind("Memcpy/", 0) == 0) continue;
      std::printf("%-40s %12.2f %12.2f %8.3f\n", Name.c_str(), Rate / 1e9, It->second / 1e9,
                  Rate / It->second);
    }
  }

private:
  std::vector<std::pair<std::string, double>> Throughputs;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
