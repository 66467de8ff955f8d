// A console reporter that also keeps each benchmark's real time per
// iteration, for the ratios a benchmark program prints at its end.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Prints as usual and keeps each benchmark's real time per iteration (in
// nanoseconds) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nanoseconds;
    std::set<std::string> medians;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median counts, else the one run.
        for (const Run& run : runs) {
            const bool median =
                run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0)
                continue;
            // Under the function's name, and a run with arguments also
            // under "name/arguments" ("BM_Save/2000").
            std::vector<std::string> names{run.run_name.function_name};
            if (!run.run_name.args.empty())
                names.push_back(run.run_name.function_name + "/" + run.run_name.args);
            for (const std::string& name : names) {
                if (median || !medians.count(name))
                    nanoseconds[name] = run.real_accumulated_time * 1e9 / double(run.iterations);
                if (median)
                    medians.insert(name);
            }
        }
    }
};
