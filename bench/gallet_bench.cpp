// Catalog speed on a generated file of 1,000,000 records (the shipped one has about 27,000):
// Search must scan at least 20 million records per second, SelectObject take under 5 us.
// The grep rows run `grep -c -i -E` over the same names written one per line, as a yardstick.
// The pathological rows search the shipped catalog, and one of as many records crafted for
// "(a+)+$", with patterns that backtrack catastrophically: each must finish or be refused in
// well under a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "catalog/catalog.h"
#include "catalog/catalog_file.h"
#include "catalog/name_search.h"
#include "platform/automation/automation_error.h"

namespace {

constexpr std::size_t kRecords = 1'000'000;
constexpr std::size_t kLookups = 10'000;
// The first three are the yardstick patterns (run by grep too). The stored names end in blanks,
// so a pattern anchored with '$' allows for them. "^NGC 1" and "^UGC \s*1" start with an
// anchored literal and only look at the names with that prefix; "GC\s1" can match a line feed,
// so it cannot be scanned in one pass and is matched record by record.
const char* const kPatterns[] = {"^NGC 1", "M 3", "PGC 12[0-9]{3} *$", "^UGC \\s*1", "GC\\s1"};

struct Data {
  std::filesystem::path folder;
  std::filesystem::path catalogFile;
  std::filesystem::path namesFile;  // the trimmed names, one per line, for grep
  std::vector<std::string> names;   // in file order
};

// M 1-110, NGC 1-7840, IC 1-5386, UGC 1-12940, the rest PGC numbers: sorted as the lookup needs.
const Data& TheData() {
  static const Data data = [] {
    Data d;
    const auto add = [&](const char* prefix, std::size_t last) {
      for (std::size_t n = 1; n <= last && d.names.size() < kRecords; ++n) {
        d.names.push_back(std::string(prefix) + " " + std::to_string(n));
      }
    };
    add("M", 110);
    add("NGC", 7840);
    add("IC", 5386);
    add("UGC", 12940);
    add("PGC", kRecords);
    std::sort(d.names.begin(), d.names.end());  // all upper case ASCII: byte order suffices

    d.folder =
        std::filesystem::temp_directory_path() / ("gallet_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d.folder);
    d.catalogFile = d.folder / "Gallet.dat";
    d.namesFile = d.folder / "names.txt";
    std::string bytes;
    std::string lines;
    bytes.reserve(kRecords * korvo::gallet::kRecordLength);
    std::uint32_t seed = 1;
    for (const std::string& name : d.names) {
      std::string record = name;
      record.resize(korvo::gallet::kNameLength, ' ');
      seed = seed * 1664525u + 1013904223u;
      for (float value : {static_cast<float>(seed % 24000) / 1000.0f, -45.0f}) {
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int k = 0; k < 4; ++k) record += static_cast<char>((bits >> (8 * k)) & 0xFF);
      }
      record.resize(korvo::gallet::kRecordLength, '\0');
      bytes += record;
      lines += name;
      lines += '\n';
    }
    std::ofstream(d.catalogFile, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(d.namesFile, std::ios::binary)
        .write(lines.data(), static_cast<std::streamsize>(lines.size()));
    std::atexit([] { std::filesystem::remove_all(TheData().folder); });
    return d;
  }();
  return data;
}

std::unique_ptr<korvo::gallet::Catalog> OpenCatalog() {
  return std::unique_ptr<korvo::gallet::Catalog>(
      gallet_open_catalog(TheData().catalogFile.c_str()));
}

void BM_Search(benchmark::State& state) {
  auto catalog = OpenCatalog();
  const std::string pattern = kPatterns[state.range(0)];
  catalog->Search("^$");  // builds the search text once, as the first search of a session does
  std::size_t found = 0;
  for (auto _ : state) {
    auto names = catalog->Search(pattern);
    found = names.size();
    benchmark::DoNotOptimize(names);
  }
  state.SetLabel(pattern + " (" + std::to_string(found) + " found)");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_Search)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The reference path: one PCRE2 JIT call per record.
void BM_SearchPerRecord(benchmark::State& state) {
  korvo::gallet::NameLines lines;
  for (const std::string& name : TheData().names) {
    std::string field = name;
    field.resize(korvo::gallet::kNameLength, ' ');
    lines.Append(field);
  }
  const std::string pattern = kPatterns[state.range(0)];
  for (auto _ : state) {
    auto found =
        korvo::gallet::FindMatchingLines(lines, pattern, korvo::gallet::SearchMode::kPerRecord);
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(pattern);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_SearchPerRecord)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall time includes starting grep (through the shell), as when grep is used from a script;
// grep_cpu_ms is the CPU time grep itself used per run.
void BM_GrepCount(benchmark::State& state) {
  const std::string pattern = kPatterns[state.range(0)];
  const std::string command =
      "exec grep -c -i -E '" + pattern + "' '" + TheData().namesFile.string() + "' > /dev/null";
  const double cpuBefore = ChildCpuSeconds();
  for (auto _ : state) {
    if (std::system(command.c_str()) == -1) state.SkipWithError("grep did not run");
  }
  state.counters["grep_cpu_ms"] =
      (ChildCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(state.iterations());
  state.SetLabel(pattern);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRecords));
}
BENCHMARK(BM_GrepCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening reads the whole file; the first search also builds the search text.
void BM_OpenAndFirstSearch(benchmark::State& state) {
  TheData();
  for (auto _ : state) {
    auto catalog = OpenCatalog();
    benchmark::DoNotOptimize(catalog->Search("^NGC 1"));
  }
}
BENCHMARK(BM_OpenAndFirstSearch)->Unit(benchmark::kMillisecond);

void BM_SelectObject(benchmark::State& state) {
  auto catalog = OpenCatalog();
  std::vector<std::string> lookups;
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> pick(0, TheData().names.size() - 1);
  for (std::size_t i = 0; i < kLookups; ++i) {
    std::string name = TheData().names[pick(random)];
    if (i % 2 == 1) std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    lookups.push_back(std::move(name));
  }
  for (auto _ : state) {
    for (const std::string& name : lookups) benchmark::DoNotOptimize(catalog->SelectObject(name));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLookups));
}
BENCHMARK(BM_SelectObject)->Unit(benchmark::kMillisecond);

// Patterns that backtrack catastrophically: each search over the shipped catalog must finish or
// be refused ("too complex") in well under a second. The label tells which.
const char* const kPathological[] = {
    // nested quantifiers
    "(.*)*x",
    "(.*)*[xy]",
    "(.+)+[xy]",
    "(?:.*)+$x",
    "(a+)+$",
    "(a|a)+$",
    "(a|aa)+$",
    "(x+x+)+y",
    "(\\w+\\s?)+$",
    "^(\\w+\\s?)*$",
    "(\\d+)*[xy]",
    "(\\w|\\d)+[xy]",
    "( *)*[xy]",
    "(?:\\s*\\S*)*[xy]",
    "((a*)*)*b",
    "((.*)*)*[xy]",
    "(.|.)*[xy]",
    "(?:.?){20}[xy]",
    "(?:.*){1,32}[xy]",
    "(.*a){12}",
    "(.*[ab]){12}",
    "^(([a-z])+.)+[A-Z]([a-z])+$",
    "(?:[a-z0-9]+)*@",
    "(.*?,){11}P",
    "(?:\\d+ ?)+[xy]",
    "^NGC (.*)*[xy]",
    // bounded or polynomial: the worst take nearly the bound from every position of every name
    "(?:.?){6}[xy]",
    "(?:.?){7}[xy]",
    "(?:.?.?){3}[xy]",
    "(?:.?.?){4}[xy]",
    "(?: ?){8}[xy]",
    "(?:\\w?){8}[xy]",
    "^(?:.*\\d){5}",
    ".*.*.*[xy]",
    ".*.*.*.*[xy]",
    ".*.*.*.*.*.*.*.*[xy]",
    "\\d*\\d*\\d*\\d*\\d*\\d*[xy]",
    "[ 0-9]*[ 0-9]*[ 0-9]*[ 0-9]*[xy]",
    // not line-confined: matched per record anyway
    "(.*)*(?=[xy])",
    "(\\s*)*[xy]",
    "(?>.*)*[xy]",
};

const std::filesystem::path& ShippedCatalog() {
  static const std::filesystem::path file = GALLET_SHIPPED_DATA;
  return file;
}

// The names an "(a+)+$" attack is made of: as many records as the shipped file, each a run of
// letters a with a character after it that ends every attempt late.
const std::filesystem::path& CraftedCatalog() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gallet_crafted_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string bytes;
    for (std::size_t n = 0; n < 27'000; ++n) {
      std::string record = std::string(15, 'A') + "!" + std::to_string(1000 + n % 9000);
      record.resize(korvo::gallet::kRecordLength, '\0');
      bytes += record;
    }
    std::ofstream(folder / "Gallet.dat", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::atexit([] { std::filesystem::remove_all(CraftedCatalog().parent_path()); });
    return folder / "Gallet.dat";
  }();
  return file;
}

void SearchPathological(benchmark::State& state, const std::filesystem::path& file,
                        const std::string& pattern) {
  std::unique_ptr<korvo::gallet::Catalog> catalog(gallet_open_catalog(file.c_str()));
  catalog->Search("^$");  // builds the search text once, as the first search of a session does
  std::string outcome;
  for (auto _ : state) {
    try {
      outcome = std::to_string(catalog->Search(pattern).size()) + " found";
    } catch (const korvo::AutomationError&) {
      outcome = "refused";
    }
  }
  state.SetLabel(pattern + " (" + outcome + ")");
}

void BM_PathologicalShipped(benchmark::State& state) {
  SearchPathological(state, ShippedCatalog(), kPathological[state.range(0)]);
}
BENCHMARK(BM_PathologicalShipped)
    ->DenseRange(0, std::size(kPathological) - 1)
    ->Unit(benchmark::kMillisecond);

void BM_PathologicalCrafted(benchmark::State& state) {
  SearchPathological(state, CraftedCatalog(), kPathological[state.range(0)]);
}
BENCHMARK(BM_PathologicalCrafted)
    ->DenseRange(0, std::size(kPathological) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
