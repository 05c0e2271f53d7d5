// Parse and write throughput of deployconf's JSON model beside RapidJSON and nlohmann's JSON, on a
// generated multi-megabyte application manifest and on a few small configuration files.
#include "json_model.h"
#include "test_folders.h"
#include "win32/strings.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// A manifest-like document: header members, a long file list and packages by name.
std::string Manifest(int files) {
  std::mt19937 random(7);
  std::string out = R"({"Format":"1.0","AppName":"Inventory Suite","AppVersion":"25.0.1.1042",)"
                    R"("ServerAppName":"inventory","UpdateType":2,"IsEncryptAllFils":false,"Files":[)";
  char hash[65];
  for (int i = 0; i < files; ++i) {
    for (int h = 0; h < 64; ++h) hash[h] = "0123456789abcdef"[random() & 15];
    hash[64] = 0;
    char entry[512];
    std::snprintf(entry, sizeof entry,
                  R"(%s{"Name":"module_%d%s.dll","Path":"bin\\x64\\lib%d","HashCode":"%s",)"
                  R"("Extractable":%s,"Size":%u,"Ratio":%.6f})",
                  i ? "," : "", i, i % 17 == 0 ? "_\u00e9t\u00e9" : "", i % 40, hash, i % 3 ? "true" : "false",
                  unsigned(random() % 50000000), (random() % 100000) / 997.0);
    out += entry;
  }
  out += R"(],"Packages":{)";
  for (int p = 0; p < files / 100; ++p) {
    out += (p ? ",\"" : "\"") + std::string("package") + std::to_string(p) + "\":[";
    for (int f = 0; f < 20; ++f) out += (f ? ",\"" : "\"") + std::string("bin\\\\file") + std::to_string(f) + ".qvd\"";
    out += "]";
  }
  out += "}}";
  return out;
}

const std::string& LargeDocument() {
  static const std::string text = Manifest(30000);
  return text;
}

const std::string& PluginDocument() {
  static const std::string text =
      R"({"cloudappshell":{"version":"3.1","path":"shell\\cloudappshell.exe"},"plugins":[)"
      R"({"name":"webview","version":"2.4","enabled":true},{"name":"printing","version":"1.0","enabled":false}]})";
  return text;
}

const std::string& SettingsDocument() {
  static const std::string text = [] {
    std::string out = R"({"MyProject":{"Format":"1.0","AppName":"demo","RunPort":"8080","Libraries":[)";
    for (int i = 0; i < 60; ++i)
      out += (i ? "," : "") + std::string(R"({"Name":"lib)") + std::to_string(i) + R"(.pbl","Checked":true})";
    out += R"(],"hublane":{"webapiurl":"https://example.invalid/api","webapiport":443,"iswebapihttps":true}}})";
    return out;
  }();
  return text;
}

// About 100 MB: one flat array of numbers, integers and doubles mixed.
const std::string& FlatArray() {
  static const std::string text = [] {
    std::mt19937_64 random(100);
    std::string out = "[";
    char number[32];
    while (out.size() < 100'000'000) {
      const uint64_t r = random();
      if (r % 2) {
        std::snprintf(number, sizeof number, "%llu,", static_cast<unsigned long long>(r % 1000000));
      } else {
        std::snprintf(number, sizeof number, "%.6f,", double(r % 100000000) / 1000.0);
      }
      out += number;
    }
    out.back() = ']';
    return out;
  }();
  return text;
}

const std::string& Input(int which) {
  switch (which) {
    case 0: return LargeDocument();
    case 1: return SettingsDocument();
    case 2: return PluginDocument();
    default: return FlatArray();
  }
}

const char* kNames[] = {"manifest", "settings", "plugin", "flat array"};

// The page faults of cold rounds, per round.
void AverageFaults(benchmark::State& state) {
  if (auto faults = state.counters.find("faults"); faults != state.counters.end())
    faults->second.flags = benchmark::Counter::kAvgIterations;
}

void Label(benchmark::State& state, int which) {
  AverageFaults(state);
  state.SetLabel(kNames[which]);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Input(which).size()));
}

// The flat array parsed once by the library of that name; false for a name not known.
bool ParseFlatArray(const std::string& library);

// Peak memory of one parse of the flat array, measured in a fresh process of this program (so that
// no earlier benchmark's memory counts): its peak resident size, and what the parse added to the
// resident size it had with the input in memory, in MB.
std::pair<double, double> PeakMegabytes(const std::string& library) {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {-1, -1};
  const std::string command = std::string("'") + self + "' --peak-of=" + library;
  std::pair<double, double> peak{-1, -1};
  if (FILE* child = popen(command.c_str(), "r")) {
    if (std::fscanf(child, "%lf %lf", &peak.first, &peak.second) != 2) peak = {-1, -1};
    pclose(child);
  }
  return peak;
}

// In the fresh process: the input, then one parse; prints both sizes.
int ReportPeak(const std::string& library) {
  FlatArray();
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  if (!ParseFlatArray(library)) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = double(usage.ru_maxrss) / 1024.0;
  std::printf("%.1f %.1f\n", peak, peak - double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0);
  return 0;
}

// Parses the flat array once per iteration and reports the peak memory of one parse.
void Peak(benchmark::State& state, const std::string& library) {
  FlatArray();
  for (auto _ : state) ParseFlatArray(library);
  const auto [peak, added] = PeakMegabytes(library);
  state.counters["peak_MB"] = peak;
  state.counters["parse_MB"] = added;
  Label(state, 3);
}

bool ParseFlatArray(const std::string& library) {
  const std::string& text = FlatArray();
  if (library == "deployconf") {
    deployconf::JsonDoc doc;
    benchmark::DoNotOptimize(doc.ParseText(text.data(), text.size()));
  } else if (library == "rapidjson") {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.HasParseError());
  } else if (library == "rapidjson-utf16") {
    rapidjson::GenericDocument<rapidjson::UTF16<char16_t>> doc;
    rapidjson::MemoryStream stream(text.data(), text.size());
    doc.ParseStream<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(stream);
    benchmark::DoNotOptimize(doc.HasParseError());
  } else if (library == "nlohmann") {
    benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
  } else {
    return false;
  }
  return true;
}

void Memory_Deployconf(benchmark::State& state) { Peak(state, "deployconf"); }
void Memory_RapidJson(benchmark::State& state) { Peak(state, "rapidjson"); }
void Memory_RapidJsonUtf16(benchmark::State& state) { Peak(state, "rapidjson-utf16"); }
void Memory_Nlohmann(benchmark::State& state) { Peak(state, "nlohmann"); }

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Cold rounds start as the first parse of a process would: the thread's kept pool chunks are
// freed and the C heap gives its free pages back, so the round faults its memory in afresh. Only
// the work between the two clock reads counts, for every library alike. "faults" counts the page
// faults of a round.
template <class Work>
void Round(benchmark::State& state, bool cold, Work work) {
  if (!cold) {
    work();
    return;
  }
  deployconf::JsonPoolAllocator::FreeKeptRegions();
  malloc_trim(0);
  const long faults = MinorFaults();
  const auto start = std::chrono::steady_clock::now();
  work();
  state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  state.counters["faults"] += double(MinorFaults() - faults);
}

void Parse_Deployconf(benchmark::State& state, bool cold) {
  const std::string& text = Input(int(state.range(0)));
  for (auto _ : state) {
    Round(state, cold, [&] {
      deployconf::JsonDoc doc;
      if (doc.ParseText(text.data(), text.size()) != 0) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(doc.root);
    });
  }
  Label(state, int(state.range(0)));
}

void Parse_DeployconfFile(benchmark::State& state) {
  const std::string& text = Input(int(state.range(0)));
  const qv::test::TempFolder folder{"bench_deployconf"};
  const std::string path = folder.At("in.json");
  FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  const std::u16string wide = qv::text::FromUtf8(path);
  for (auto _ : state) {
    deployconf::JsonDoc doc;
    if (doc.ParseFile(wide.c_str()) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.root);
  }
  Label(state, int(state.range(0)));
}

void Parse_RapidJson(benchmark::State& state, bool cold) {
  const std::string& text = Input(int(state.range(0)));
  for (auto _ : state) {
    Round(state, cold, [&] {
      rapidjson::Document doc;
      doc.Parse(text.data(), text.size());
      if (doc.HasParseError()) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(doc);
    });
  }
  Label(state, int(state.range(0)));
}

// RapidJSON transcoding to UTF-16 strings, as deployconf keeps them.
void Parse_RapidJsonUtf16(benchmark::State& state, bool cold) {
  const std::string& text = Input(int(state.range(0)));
  using Utf16Document = rapidjson::GenericDocument<rapidjson::UTF16<char16_t>>;
  for (auto _ : state) {
    Round(state, cold, [&] {
      Utf16Document doc;
      rapidjson::MemoryStream stream(text.data(), text.size());
      doc.ParseStream<rapidjson::kParseDefaultFlags, rapidjson::UTF8<>>(stream);
      if (doc.HasParseError()) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(doc);
    });
  }
  Label(state, int(state.range(0)));
}

void Parse_Nlohmann(benchmark::State& state, bool cold) {
  const std::string& text = Input(int(state.range(0)));
  for (auto _ : state) {
    Round(state, cold, [&] {
      nlohmann::json doc = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(doc);
    });
  }
  Label(state, int(state.range(0)));
}

// Writes per round: ToText keeps its output in the document's pool, so every write takes a fresh
// document, and the small ones are made in batches to keep the pause outside the timing rare.
int Batch(int which, bool cold) { return cold ? 1 : std::max(1, int(65536 / Input(which).size())); }

void WriteLabel(benchmark::State& state, int which, int batch) {
  AverageFaults(state);
  state.SetLabel(kNames[which]);
  state.SetBytesProcessed(int64_t(state.iterations()) * batch * int64_t(Input(which).size()));
}

void Write_DeployconfText(benchmark::State& state, bool cold) {
  const int which = int(state.range(0));
  const std::string& text = Input(which);
  const int batch = Batch(which, cold);
  std::vector<std::unique_ptr<deployconf::JsonBuilder>> builders;
  builders.resize(size_t(batch));
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& builder : builders) {
      builder.reset();
      builder = std::make_unique<deployconf::JsonBuilder>();
      builder->doc->ParseText(text.data(), text.size());
      builder->root = builder->doc->root;
    }
    state.ResumeTiming();
    for (auto& builder : builders) Round(state, cold, [&] { benchmark::DoNotOptimize(builder->ToText()); });
  }
  WriteLabel(state, which, batch);
}

void Write_DeployconfFile(benchmark::State& state) {
  const std::string& text = Input(int(state.range(0)));
  deployconf::JsonDoc doc;
  doc.ParseText(text.data(), text.size());
  deployconf::JsonBuilder builder(&doc);
  builder.root = doc.root;
  const qv::test::TempFolder folder{"bench_deployconf"};
  const std::string path = folder.At("out.json");
  const std::u16string wide = qv::text::FromUtf8(path);
  for (auto _ : state) {
    if (builder.SaveFile(wide.c_str()) != 0) state.SkipWithError("save failed");
  }
  Label(state, int(state.range(0)));
}

void Write_RapidJson(benchmark::State& state, bool cold) {
  const int which = int(state.range(0));
  const std::string& text = Input(which);
  const int batch = Batch(which, cold);
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      Round(state, cold, [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
      });
    }
  }
  WriteLabel(state, which, batch);
}

void Write_Nlohmann(benchmark::State& state, bool cold) {
  const int which = int(state.range(0));
  const int batch = Batch(which, cold);
  const nlohmann::json doc = nlohmann::json::parse(Input(which));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      Round(state, cold, [&] {
        std::string out = doc.dump();
        benchmark::DoNotOptimize(out);
      });
    }
  }
  WriteLabel(state, which, batch);
}

}  // namespace

// Warm: every library's memory as the previous round left it. Cold: see Round. The flat array,
// above what the pool keeps, is parsed in both.
#define PARSE(f)                                       \
  BENCHMARK_CAPTURE(f, warm, false)->DenseRange(0, 3); \
  BENCHMARK_CAPTURE(f, cold, true)->DenseRange(0, 3)->UseManualTime()->MinTime(0.05)
#define WRITE(f)                                       \
  BENCHMARK_CAPTURE(f, warm, false)->DenseRange(0, 2); \
  BENCHMARK_CAPTURE(f, cold, true)->DenseRange(0, 2)->UseManualTime()->MinTime(0.05)

PARSE(Parse_Deployconf);
PARSE(Parse_RapidJson);
PARSE(Parse_RapidJsonUtf16);
PARSE(Parse_Nlohmann);
BENCHMARK(Parse_DeployconfFile)->DenseRange(0, 2);
WRITE(Write_DeployconfText);
WRITE(Write_RapidJson);
WRITE(Write_Nlohmann);
BENCHMARK(Write_DeployconfFile)->DenseRange(0, 2);

BENCHMARK(Memory_Deployconf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Memory_RapidJson)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Memory_RapidJsonUtf16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Memory_Nlohmann)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with("--peak-of=")) return ReportPeak(argv[1] + 10);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
