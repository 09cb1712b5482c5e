// mining_status against a running miner whose log is 1 MB and one whose log is 1 GB (sparse).
// The status reads at most a fixed window from the end of the log, so both should cost the same;
// a reader that scanned the file would show the thousandfold size at once.
//
// Alternates the two setups run by run, takes the median of each, and prints the ratio.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mining/launchers.h"

using namespace ovrel;
namespace fs = std::filesystem;

namespace {

struct NoWorker final : Worker {
    void run(std::function<MainThreadStep()> work) override {
        if (auto step = work()) step();
    }
};

struct Rig {
    fs::path base;
    App app;
    Procs procs;
    NoWorker worker;
    Settings settings;
    Env env{app, procs, worker, settings};

    Rig(const fs::path& b, std::uint64_t log_size)
        : base(b), app(b / "data", b / "res") {
        fs::create_directories(b / "res" / "bin");
        auto miner = b / "res" / "bin" / "ovrelminer";
        std::ofstream(miner) << "#!/bin/sh\nexec sleep 600\n";
        fs::permissions(miner, fs::perms::owner_all);
        auto started = solo_miner_start(env, "ovrel:bench");
        if (!started.ok) {
            std::fprintf(stderr, "miner did not start: %s\n", started.error.c_str());
            std::exit(1);
        }
        // The start emptied the log; now give it its size, with the newest report at the end.
        auto log = b / "data" / "logs" / "miner.log";
        const std::string report = "[INF] current hash rate is 12.34 Khash/s\n";
        fs::resize_file(log, log_size - report.size());
        std::ofstream(log, std::ios::app) << report;
    }
    ~Rig() { kill(procs.miner); }
};

double run_once(Rig& rig, int calls) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        auto s = mining_status_record(rig.env);
        if (s["hashrate"] != "12.34 Khash/s") {
            std::fprintf(stderr, "unexpected status %s\n", s.dump().c_str());
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / calls;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    std::string tmpl = (fs::temp_directory_path() / "ovrel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    const fs::path base = tmpl;
    const int runs = 9, calls = 2000;
    std::vector<double> small, large;
    {
        Rig mb(base / "mb", 1ull << 20);
        Rig gb(base / "gb", 1ull << 30);
        run_once(mb, 100);  // warm the page cache and the allocator for both
        run_once(gb, 100);
        for (int r = 0; r < runs; ++r) {
            small.push_back(run_once(mb, calls));
            large.push_back(run_once(gb, calls));
        }
    }
    fs::remove_all(base);
    const double a = median(small), b = median(large);
    std::printf("mining_status, solo miner running, %d runs of %d calls, median per call:\n", runs, calls);
    std::printf("  log of 1 MB: %8.2f us\n", a);
    std::printf("  log of 1 GB: %8.2f us\n", b);
    std::printf("  ratio 1 GB / 1 MB: %.2f\n", b / a);
    return 0;
}
