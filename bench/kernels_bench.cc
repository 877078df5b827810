// SPDX-License-Identifier: MIT
// Times each stage of srcfilter's work on one 64 KiB block of a CR LF corpus,
// for every build of the kernels that this processor runs, so that a change
// to a kernel shows in its own stage:
//   decode    dropping CR (and watching for 0x1A) on read, slice by slice
//   encode    writing LF as CR LF, on the filtered text
//   scan_*    one scanner span kind over the whole decoded block, restarted
//             after every stop, as if the block were all in that state
//   filter    the filter on the decoded block
//   pipeline  decode, filter and encode one slice after the other, as a run
//             does with text that is not clean CR LF
//   classify  the pass that tells clean CR LF text, slice by slice
//   fused     the path of clean CR LF text: each slice classified and
//             filtered as it stands, with CR LF as the line end, into one
//             output buffer
//   *_watched the filter and the fused path with the charset watches on, as
//             a run with no charset chosen takes them; fused hands each
//             slice's survey on, as the reader does
// Throughput is in bytes of the raw block.
//
//   kernels_bench CORPUS [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter.h"
#include "filter_support.h"
#include "scan.h"
#include "text_codec.h"
#include "textstream.h"

namespace {

// The block, as read and decoded, and the filter's output of it.
struct Block {
  std::string raw;
  std::string decoded;
  std::string filtered;
};

// One build: the codec and the scanner of the same name.
struct Build {
  const textstream::Codec* codec;
  const srcfilter::Scanner* scanner;
};

std::string decode_all(const textstream::Codec& codec, std::string_view raw) {
  std::string out(raw.size() + textstream::kCodecSlack, '\0');
  textstream::Decoded decoded = codec.decode(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                             reinterpret_cast<unsigned char*>(out.data()));
  out.resize(decoded.size);
  return out;
}

void bench_decode(benchmark::State& state, const Block& block, Build build) {
  std::vector<unsigned char> out(textstream::kDecodeSlice + textstream::kCodecSlack);
  const auto* in = reinterpret_cast<const unsigned char*>(block.raw.data());
  for (auto _ : state) {
    for (std::size_t at = 0; at < block.raw.size(); at += textstream::kDecodeSlice) {
      std::size_t n = std::min(textstream::kDecodeSlice, block.raw.size() - at);
      benchmark::DoNotOptimize(build.codec->decode(in + at, n, out.data()));
    }
    benchmark::ClobberMemory();
  }
}

void bench_encode(benchmark::State& state, const Block& block, Build build) {
  std::vector<unsigned char> out(2 * block.filtered.size() + textstream::kCodecSlack);
  const auto* in = reinterpret_cast<const unsigned char*>(block.filtered.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(build.codec->encode(in, block.filtered.size(), out.data()));
    benchmark::ClobberMemory();
  }
}

void bench_scan(benchmark::State& state, const Block& block, Build build, srcfilter::SpanKind kind) {
  std::vector<char> out(block.decoded.size() + srcfilter::kSpanSlack);
  const auto* in = reinterpret_cast<const unsigned char*>(block.decoded.data());
  const std::size_t n = block.decoded.size();
  const srcfilter::SpanFn span = build.scanner->spans[static_cast<std::size_t>(kind)];
  std::size_t stops = 0;
  for (auto _ : state) {
    char* o = out.data();
    for (std::size_t i = 0; i < n;) {
      std::size_t stop = span(in, i, n, o, ' ');
      o += stop - i;
      if (stop < n) *o++ = static_cast<char>(in[stop]);
      i = stop + 1;
      ++stops;
    }
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
  state.counters["bytes_per_stop"] = benchmark::Counter(static_cast<double>(n) *
                                                        static_cast<double>(state.iterations()) /
                                                        static_cast<double>(stops == 0 ? 1 : stops));
}

void bench_filter_with(benchmark::State& state, const Block& block, Build build,
                       srcfilter::FilterOptions options) {
  std::string out;
  out.reserve(2 * block.decoded.size());
  for (auto _ : state) {
    srcfilter::FilterState filter(options, *build.scanner);
    out.clear();
    srcfilter::filter_block(filter, block.decoded, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void bench_filter(benchmark::State& state, const Block& block, Build build) {
  bench_filter_with(state, block, build, {});
}

void bench_filter_watched(benchmark::State& state, const Block& block, Build build) {
  bench_filter_with(state, block, build, {.watch_utf8 = true});
}

void bench_pipeline(benchmark::State& state, const Block& block, Build build) {
  std::vector<unsigned char> decoded(textstream::kDecodeSlice + textstream::kCodecSlack);
  std::string filtered;
  filtered.reserve(4 * textstream::kDecodeSlice);
  std::vector<unsigned char> encoded(8 * textstream::kDecodeSlice + textstream::kCodecSlack);
  const auto* in = reinterpret_cast<const unsigned char*>(block.raw.data());
  for (auto _ : state) {
    srcfilter::FilterState filter({}, *build.scanner);
    for (std::size_t at = 0; at < block.raw.size(); at += textstream::kDecodeSlice) {
      std::size_t n = std::min(textstream::kDecodeSlice, block.raw.size() - at);
      textstream::Decoded got = build.codec->decode(in + at, n, decoded.data());
      filtered.clear();
      srcfilter::filter_block(filter, std::string_view(reinterpret_cast<const char*>(decoded.data()), got.size),
                              filtered);
      benchmark::DoNotOptimize(build.codec->encode(reinterpret_cast<const unsigned char*>(filtered.data()),
                                                   filtered.size(), encoded.data()));
    }
    benchmark::ClobberMemory();
  }
}

void bench_classify(benchmark::State& state, const Block& block, Build build) {
  const auto* in = reinterpret_cast<const unsigned char*>(block.raw.data());
  for (auto _ : state) {
    for (std::size_t at = 0; at < block.raw.size(); at += textstream::kDecodeSlice) {
      std::size_t n = std::min(textstream::kDecodeSlice, block.raw.size() - at);
      benchmark::DoNotOptimize(build.codec->classify(in + at, n, nullptr));
    }
    benchmark::ClobberMemory();
  }
}

void bench_fused_with(benchmark::State& state, const Block& block, Build build, srcfilter::FilterOptions options,
                      bool surveyed) {
  std::vector<char> out(2 * block.raw.size() + 4 * textstream::kDecodeSlice);
  const auto* in = reinterpret_cast<const unsigned char*>(block.raw.data());
  for (auto _ : state) {
    srcfilter::FilterState filter(options, *build.scanner);
    char* o = out.data();
    // Slices cut where the reader cuts them: never between a CR and its LF.
    for (std::size_t at = 0; at < block.raw.size();) {
      std::size_t n = std::min(textstream::kDecodeSlice, block.raw.size() - at);
      if (in[at + n - 1] == '\r' && at + n < block.raw.size()) ++n;
      textstream::Survey survey;
      if (build.codec->classify(in + at, n, surveyed ? &survey : nullptr) != textstream::Form::CrLf)
        state.SkipWithError("not clean CR LF");
      std::optional<textstream::Survey> handed;
      if (surveyed) handed = survey;
      o = srcfilter::filter_block(filter, block.raw.substr(at, n), o, srcfilter::LineEnd::CrLf, handed);
      at += n;
    }
    benchmark::DoNotOptimize(o);
    benchmark::ClobberMemory();
  }
}

void bench_fused(benchmark::State& state, const Block& block, Build build) {
  bench_fused_with(state, block, build, {}, false);
}

void bench_fused_watched(benchmark::State& state, const Block& block, Build build) {
  bench_fused_with(state, block, build, {.watch_utf8 = true}, true);
}

// A stage as the table of benchmarks lists it; a new path is one more row.
struct Stage {
  const char* name;
  void (*run)(benchmark::State&, const Block&, Build);
};

template <srcfilter::SpanKind Kind>
void bench_scan_kind(benchmark::State& state, const Block& block, Build build) {
  bench_scan(state, block, build, Kind);
}

constexpr Stage kStages[] = {
    {"decode", &bench_decode},
    {"encode", &bench_encode},
    {"scan_text", &bench_scan_kind<srcfilter::SpanKind::Text>},
    {"scan_string", &bench_scan_kind<srcfilter::SpanKind::String>},
    {"scan_line_comment", &bench_scan_kind<srcfilter::SpanKind::LineComment>},
    {"scan_nested_comment", &bench_scan_kind<srcfilter::SpanKind::NestedComment>},
    {"filter", &bench_filter},
    {"pipeline", &bench_pipeline},
    {"classify", &bench_classify},
    {"fused", &bench_fused},
    {"filter_watched", &bench_filter_watched},
    {"fused_watched", &bench_fused_watched},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kernels_bench CORPUS [benchmark options]\n");
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string corpus((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // One block of 64 KiB, ending at a line end so that the filter ends it in
  // text: small enough to stay in the nearest caches, so that the figures
  // are those of the kernels and not of the memory, and the same from one
  // change of the read size to the next.
  static Block block;
  constexpr std::size_t kBenchBlock = std::size_t{1} << 16;
  block.raw = corpus.substr(0, kBenchBlock);
  std::size_t last_line = block.raw.rfind('\n');
  if (last_line != std::string::npos) block.raw.resize(last_line + 1);
  if (block.raw.empty()) {
    std::fprintf(stderr, "%s holds no line\n", argv[1]);
    return 1;
  }
  block.decoded = decode_all(textstream::best_codec(), block.raw);
  block.filtered = testsupport::filter_text(block.decoded);

  auto codecs = textstream::codecs();
  auto scanners = srcfilter::scanners();
  for (std::size_t k = 0; k < codecs.size() && k < scanners.size(); ++k) {
    if (std::string_view(codecs[k]->name) != scanners[k]->name) {
      std::fprintf(stderr, "the codecs and scanners differ in build %zu\n", k);
      return 1;
    }
    Build build{codecs[k], scanners[k]};
    for (const Stage& stage : kStages) {
      std::string name = std::string(stage.name) + "/" + codecs[k]->name;
      benchmark::RegisterBenchmark(name.c_str(), [stage, build](benchmark::State& state) {
        stage.run(state, block, build);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                static_cast<std::int64_t>(block.raw.size()));
      });
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
