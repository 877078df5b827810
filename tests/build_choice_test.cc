// SPDX-License-Identifier: MIT
// Choosing one build of the vector kernels by name: what a run takes, and the
// message when the build named cannot run.
#include <gtest/gtest.h>

#include <string>

#include "simd_builds.h"

namespace {

// Stands in for a table of kernels, so that the choice can be tested without running vector code.
// The tables differ only in their name, and the name that comes back tells which one was picked.
// Whether the processor can run AVX2 is passed in as a flag, so the results do not depend on the
// machine running the test.
struct Table {
  const char* name;
};

constexpr Table kPortable{"portable"};
constexpr Table kSse2{"sse2"};
constexpr Table kAvx2{"avx2"};
// The AVX2 table is handed over as a function, unlike the other two, which are plain pointers.
const Table* avx2() { return &kAvx2; }

// Folds both outcomes into one string, so a case needs a single expected value. The "error: "
// prefix keeps a message from passing for a build's name. A null table means that the message is
// the answer.
std::string chosen(const simd::Builds<Table>& builds, const char* requested) {
  simd::Choice<Table> choice = builds.choose(requested);
  return choice.table != nullptr ? choice.table->name : "error: " + choice.error;
}

TEST(BuildChoice, TakesTheBuildNamedOrTheFastestAndSaysWhyOneCannotRun) {
  // The last argument says whether the processor runs AVX2. portable_only passes true with no AVX2
  // table, so a capable processor alone must not add a build.
  const simd::Builds<Table> with_avx2(&kPortable, &kSse2, &avx2, true);
  const simd::Builds<Table> older_processor(&kPortable, &kSse2, &avx2, false);
  const simd::Builds<Table> portable_only(&kPortable, nullptr, nullptr, true);
  // A null request is an unset variable and picks the fastest build, as the empty string does.
  // Names match in any case but are not trimmed: "avx2 " is unknown, and its blank shows in the
  // message. Lines end in a bare LF here, while the programs' standard error carries CR LF.
  struct Case {
    const simd::Builds<Table>* builds;
    const char* requested;
    std::string expected;
  } cases[] = {
      {&with_avx2, nullptr, "avx2"},
      {&with_avx2, "", "avx2"},
      {&with_avx2, "portable", "portable"},
      {&with_avx2, "SSE2", "sse2"},
      {&with_avx2, "Avx2", "avx2"},
      {&older_processor, nullptr, "sse2"},
      {&older_processor, "avx2",
       "error: DOSTOOLS_SIMD=avx2: this processor cannot run the avx2 build; it runs portable and sse2.\n"},
      {&with_avx2, "neon",
       "error: DOSTOOLS_SIMD=neon: this program has no neon build; it has portable, sse2 and avx2.\n"},
      {&portable_only, "sse2", "error: DOSTOOLS_SIMD=sse2: this program has no sse2 build; it has portable.\n"},
      {&portable_only, nullptr, "portable"},
      {&with_avx2, "sse3",
       "error: DOSTOOLS_SIMD=sse3: no such build; the builds are portable, sse2, avx2 and neon.\n"},
      {&with_avx2, "avx2 ",
       "error: DOSTOOLS_SIMD=avx2 : no such build; the builds are portable, sse2, avx2 and neon.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chosen(*c.builds, c.requested), c.expected) << (c.requested ? c.requested : "(unset)");
  }
  // A processor without AVX2 never has the AVX2 build listed among those it runs.
  EXPECT_EQ(older_processor.size(), 2u);
  // The size counts the builds that can run, not those compiled in: the same three tables give 2
  // without the processor's support and 3 with it.
  EXPECT_EQ(with_avx2.size(), 3u);
}

}  // namespace
