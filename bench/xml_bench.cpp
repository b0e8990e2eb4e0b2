// Entity expansion in the XML layer. Documents whose entities would expand them far beyond the
// bound (10 MB, or 100 times their size) are refused: a 160 KB profile with a 100 KB entity used
// 20,000 times, a 195 KB RTML document with a 1,000-character entity used 64,000 times (in text,
// and in attribute values), and nested entities used many times. The target is well under a
// second each. A legitimate document with many entity uses loads (and validates) in time
// proportional to its size: the complexity fit should come out O(N).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/xml/xml.h"

namespace {

using korvo::xml::Document;
using korvo::xml::LoadOptions;
using korvo::xml::Schema;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Entities a0 to a<levels>: a0 is `base`, each further one refers `fan` times to the one before.
std::string Nest(const std::string& base, int levels, int fan) {
  std::string out = "<!ENTITY a0 \"" + base + "\">\n";
  for (int i = 1; i <= levels; ++i) {
    out += "<!ENTITY a" + std::to_string(i) + " \"" +
           Repeat("&a" + std::to_string(i - 1) + ";", static_cast<std::size_t>(fan)) + "\">\n";
  }
  return out;
}

void Refuse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Document doc;
    if (doc.LoadString(text)) {
      state.SkipWithError("the document loaded");
      return;
    }
    benchmark::DoNotOptimize(doc.LastError().Line);
  }
  state.counters["input_bytes"] = static_cast<double>(text.size());
}

void BM_RefuseBigEntityInProfile(benchmark::State& state) {
  Refuse(state, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE Korvo [<!ENTITY e \"" +
                    std::string(100'000, 'x') +
                    "\">]>\n<Korvo>\n<tessary>\n<value name=\"observatory\">" +
                    Repeat("&e;", 20'000) + "</value>\n</tessary>\n</Korvo>\n");
}
BENCHMARK(BM_RefuseBigEntityInProfile)->Unit(benchmark::kMillisecond);

void BM_RefuseShortEntityInRtml(benchmark::State& state) {
  Refuse(state, "<!DOCTYPE RTML [<!ENTITY e \"" + std::string(1'000, 'y') +
                    "\">]>\n<RTML version=\"2.3\">\n<Request><Description>\n" +
                    Repeat(Repeat("&e;", 64) + "\n", 1'000) +
                    "</Description></Request>\n</RTML>\n");
}
BENCHMARK(BM_RefuseShortEntityInRtml)->Unit(benchmark::kMillisecond);

void BM_RefuseShortEntityInAttributes(benchmark::State& state) {
  Refuse(state, "<!DOCTYPE RTML [<!ENTITY e \"" + std::string(1'000, 'y') +
                    "\">]>\n<RTML version=\"2.3\">\n" +
                    Repeat("<Request ID=\"" + Repeat("&e;", 64) + "\"/>\n", 1'000) + "</RTML>\n");
}
BENCHMARK(BM_RefuseShortEntityInAttributes)->Unit(benchmark::kMillisecond);

void BM_RefuseBillionLaughs(benchmark::State& state) {
  Refuse(state, "<!DOCTYPE r [" + Nest("0123456789", 10, 10) + "]>\n<r>&a10;</r>");
}
BENCHMARK(BM_RefuseBillionLaughs)->Unit(benchmark::kMillisecond);

void BM_RefuseNestUsedOften(benchmark::State& state) {
  Refuse(state, "<!DOCTYPE r [" + Nest(std::string(100, 'z'), 2, 4) + "]>\n<r>\n" +
                    Repeat(Repeat("&a2;", 50) + "\n", 1'000) + "</r>");
}
BENCHMARK(BM_RefuseNestUsedOften)->Unit(benchmark::kMillisecond);

// A legitimate document: N uses of a 100-character entity, a quarter of them in one attribute
// value and the rest in the text of one element (the case where piecewise expansion grows
// quadratically), 16 to a line.
std::string ManyUses(std::size_t uses) {
  const std::string line = Repeat("&e;", 16) + "\n";
  return "<!DOCTYPE r [<!ENTITY e \"" + std::string(100, 'w') + "\">]>\n<r>\n<v a=\"" +
         Repeat(line, uses / 64) + "\">\n" + Repeat(line, uses / 64 * 3) + "</v>\n</r>\n";
}

const char* const kManyUsesSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="r">
    <xs:complexType><xs:sequence>
      <xs:element name="v" maxOccurs="unbounded">
        <xs:complexType><xs:simpleContent><xs:extension base="xs:string">
          <xs:attribute name="a" type="xs:string"/>
        </xs:extension></xs:simpleContent></xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>)";

void LoadManyUses(benchmark::State& state, const Schema* schema) {
  const auto uses = static_cast<std::size_t>(state.range(0));
  const std::string text = ManyUses(uses);
  LoadOptions options;
  options.schema = schema;
  for (auto _ : state) {
    Document doc;
    if (!doc.LoadString(text, options)) {
      state.SkipWithError(doc.LastError().Reason.c_str());
      return;
    }
    benchmark::DoNotOptimize(doc.DocumentElement().Raw());
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(uses));
  state.counters["expanded_bytes"] = static_cast<double>(uses * 100);
}

void BM_LoadManyEntityUses(benchmark::State& state) { LoadManyUses(state, nullptr); }
BENCHMARK(BM_LoadManyEntityUses)
    ->RangeMultiplier(2)
    ->Range(8 << 10, 64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LoadAndValidateManyEntityUses(benchmark::State& state) {
  static const Schema schema = Schema::FromString(kManyUsesSchema);
  LoadManyUses(state, &schema);
}
BENCHMARK(BM_LoadAndValidateManyEntityUses)
    ->RangeMultiplier(2)
    ->Range(8 << 10, 64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
