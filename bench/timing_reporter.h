// The console table of a benchmark run, and the best CPU and real time per iteration of each
// benchmark (over repetitions), for the comparisons a benchmark prints after the table.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class TimingReporter : public benchmark::ConsoleReporter {
  public:
    // Seconds per iteration; 0 for a benchmark that did not run.
    struct Times {
        double cpu = 0;
        double real = 0;
    };

    // Colours only on a terminal, as the library's own console output does.
    TimingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const auto iterations = static_cast<double>(run.iterations);
                const Times measured{run.cpu_accumulated_time / iterations,
                                     run.real_accumulated_time / iterations};
                const auto [at, added] = times_.emplace(run.benchmark_name(), measured);
                at->second.cpu = std::min(at->second.cpu, measured.cpu);
                at->second.real = std::min(at->second.real, measured.real);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    Times times(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? Times{} : found->second;
    }

  private:
    std::map<std::string, Times> times_;
};
