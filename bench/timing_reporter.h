// The console table of a benchmark run, and the best time per iteration of each benchmark
// (over repetitions), for the comparisons a benchmark prints after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
  public:
    // Which time is kept: the CPU time, or the real time of benchmarks that wait on a device.
    enum class Clock { Cpu, Real };
    explicit TimingReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const double total =
                    clock_ == Clock::Cpu ? run.cpu_accumulated_time : run.real_accumulated_time;
                const double seconds = total / static_cast<double>(run.iterations);
                const auto [at, added] = seconds_.emplace(run.benchmark_name(), seconds);
                at->second = std::min(at->second, seconds);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; 0 for a benchmark that did not run.
    double seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

  private:
    Clock clock_;
    std::map<std::string, double> seconds_;
};
