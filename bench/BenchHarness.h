#pragma once
// One row per case: our figure beside a floor or peer measured in the same run, and the ratio.
#include <functional>
#include <string>
#include <vector>

class BenchReport {
public:
    // Costs: lower is better, ratio = ours / floor, target is the largest ratio accepted
    // (0 for none).
    void Cost(const std::string& name, double ours, double floor, const char* unit,
              double target = 0.0);
    // Rates: higher is better, ratio = ours / floor, target is the smallest ratio accepted.
    void Rate(const std::string& name, double ours, double floor, const char* unit,
              double target = 0.0);
    // Costs from samples taken in pairs, ours then its floor's, one pair per turn: the figures
    // are the medians of each, the ratio the median of the pairs' ratios, so that the drift of
    // a shared machine between turns cancels.
    void CostInPairs(const std::string& name, const std::vector<double>& ours,
                     const std::vector<double>& floor, const char* unit, double target = 0.0);
    // A figure with nothing beside it (a count over time, a peer's ratio shown as it comes).
    void Note(const std::string& name, const std::string& text);

    int Missed() const { return missed_; }

private:
    void Print(const std::string& name, double ours, double floor, const char* unit, double ratio,
               const char* verdict, double target, const char* sense);
    int missed_ = 0;
};

struct BenchCase {
    int order;
    const char* group;
    void (*run)(BenchReport& report);
};

struct BenchRegistrar {
    explicit BenchRegistrar(const BenchCase& benchCase);
};

// Seconds on the performance counter.
double BenchNow();

// Best of `repeats` runs of `body`, in nanoseconds per operation (body does `ops` operations).
double BenchBestNsPerOp(int repeats, int ops, const std::function<void()>& body);

// The median of `samples` (at least one).
double BenchMedian(std::vector<double> samples);

// Median of `samples` runs of `body`, in nanoseconds per operation (body does `ops` operations).
double BenchMedianNsPerOp(int samples, int ops, const std::function<void()>& body);
