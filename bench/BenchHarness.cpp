#include "BenchHarness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
std::vector<BenchCase>& Cases() {
    static std::vector<BenchCase> cases;
    return cases;
}
} // namespace

BenchRegistrar::BenchRegistrar(const BenchCase& benchCase) {
    Cases().push_back(benchCase);
}

double BenchNow() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double BenchBestNsPerOp(int repeats, int ops, const std::function<void()>& body) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const double start = BenchNow();
        body();
        best = std::min(best, (BenchNow() - start) * 1e9 / ops);
    }
    return best;
}

double BenchMedian(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double BenchMedianNsPerOp(int samples, int ops, const std::function<void()>& body) {
    std::vector<double> ns;
    for (int i = 0; i < samples; ++i) {
        const double start = BenchNow();
        body();
        ns.push_back((BenchNow() - start) * 1e9 / ops);
    }
    return BenchMedian(ns);
}

void BenchReport::Print(const std::string& name, double ours, double floor, const char* unit,
                        double ratio, const char* verdict, double target, const char* sense) {
    char targetText[32] = "-";
    if (target > 0)
        snprintf(targetText, sizeof targetText, "%s%.2fx", sense, target);
    printf("%-66s %12.1f %12.1f %-9s %7.2fx %9s  %s\n", name.c_str(), ours, floor, unit, ratio,
           targetText, verdict);
}

void BenchReport::Cost(const std::string& name, double ours, double floor, const char* unit,
                       double target) {
    const double ratio = floor > 0 ? ours / floor : 0.0;
    const bool met = target <= 0 || ratio <= target;
    missed_ += met ? 0 : 1;
    Print(name, ours, floor, unit, ratio, target <= 0 ? "" : (met ? "ok" : "MISSED"), target, "<=");
}

void BenchReport::CostInPairs(const std::string& name, const std::vector<double>& ours,
                              const std::vector<double>& floor, const char* unit, double target) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < floor.size(); ++i)
        ratios.push_back(floor[i] > 0 ? ours[i] / floor[i] : 0.0);
    const double ratio = ratios.empty() ? 0.0 : BenchMedian(ratios);
    const bool met = target <= 0 || ratio <= target;
    missed_ += met ? 0 : 1;
    Print(name, BenchMedian(ours), BenchMedian(floor), unit, ratio,
          target <= 0 ? "" : (met ? "ok" : "MISSED"), target, "<=");
}

void BenchReport::Rate(const std::string& name, double ours, double floor, const char* unit,
                       double target) {
    const double ratio = floor > 0 ? ours / floor : 0.0;
    const bool met = target <= 0 || ratio >= target;
    missed_ += met ? 0 : 1;
    Print(name, ours, floor, unit, ratio, target <= 0 ? "" : (met ? "ok" : "MISSED"), target, ">=");
}

void BenchReport::Note(const std::string& name, const std::string& text) {
    printf("%-66s %s\n", name.c_str(), text.c_str());
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* only = argc > 1 ? argv[1] : nullptr;
    std::vector<BenchCase> cases = Cases();
    std::stable_sort(cases.begin(), cases.end(),
                     [](const BenchCase& a, const BenchCase& b) { return a.order < b.order; });
    printf("%-66s %12s %12s %-9s %8s %9s\n", "case", "ours", "floor/peer", "unit", "ratio",
           "target");
    BenchReport report;
    for (const BenchCase& c : cases) {
        if (only != nullptr && strstr(c.group, only) == nullptr)
            continue;
        printf("-- %s\n", c.group);
        c.run(report);
    }
    printf("%d target(s) missed\n", report.Missed());
    return 0;
}
