// SPDX-License-Identifier: MIT
// Which build of a table of kernels a run takes: the builds that the program
// has and the processor runs, and the one that DOSTOOLS_SIMD names. This is
// code that the baseline runs, so a file built for AVX2 may not include it.
#ifndef DOSTOOLS_COMMON_SIMD_BUILDS_H
#define DOSTOOLS_COMMON_SIMD_BUILDS_H

#if defined(DOSTOOLS_AVX2_FILE)
#error "simd_builds.h is baseline code: a file of AVX2 kernels holds the kernels only"
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "simd.h"

// The C library has asked the processor already, as every program starts:
// reading its answer costs no cpuid, which a virtual machine traps, so a run
// on a small file starts sooner than with the compiler's own query.
// Its header is C that GCC also takes as C++ (clang refuses its _Bool).
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__) && \
    defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define DOSTOOLS_LIBC_CPU_FEATURES 1
#endif
#endif

namespace simd {

// The environment variable that forces one build for a whole run, by name:
// portable, sse2, avx2 or neon (in any case). Unset or empty, a run takes the
// fastest build that the processor runs.
inline constexpr const char* kVariable = "DOSTOOLS_SIMD";
inline constexpr std::array<std::string_view, 4> kBuildNames = {"portable", "sse2", "avx2", "neon"};

// Whether this processor runs the AVX2 build.
namespace {
inline bool processor_runs_avx2() {
#if defined(DOSTOOLS_LIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
}  // namespace

// The build a run takes, or, when the build asked for cannot run, none and
// the message that says why.
template <class Table>
struct Choice {
  const Table* table;
  std::string error;
};

// The builds of one table of kernels that this processor runs: the portable
// one first, then the baseline vector build, then the AVX2 build where the
// program has one and the processor runs it. The last is the fastest.
template <class Table>
class Builds {
 public:
  Builds(const Table* portable, const Table* baseline, const Table* (*avx2)(),
         bool runs_avx2 = processor_runs_avx2()) {
    list_[size_++] = portable;
    built_[built_size_++] = portable->name;
    if (baseline != nullptr) {
      list_[size_++] = baseline;
      built_[built_size_++] = baseline->name;
    }
    if (avx2 != nullptr) {
      built_[built_size_++] = "avx2";
      if (runs_avx2) list_[size_++] = avx2();
    }
  }
  const Table& best() const { return *list_[size_ - 1]; }
  const Table* const* begin() const { return list_; }
  std::size_t size() const { return size_; }

  // The build that `requested` (the value of kVariable, or null) names; the
  // fastest when it names none.
  Choice<Table> choose(const char* requested) const {
    if (requested == nullptr || *requested == '\0') return {&best(), {}};
    std::string name(requested);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t k = 0; k < size_; ++k) {
      if (name == list_[k]->name) return {list_[k], {}};
    }
    std::string asked = std::string(kVariable) + "=" + requested + ": ";
    if (std::find(kBuildNames.begin(), kBuildNames.end(), name) == kBuildNames.end()) {
      return {nullptr,
              asked + "no such build; the builds are " + listed(kBuildNames.data(), kBuildNames.size()) + ".\n"};
    }
    if (std::find(built_, built_ + built_size_, name) == built_ + built_size_) {
      return {nullptr,
              asked + "this program has no " + name + " build; it has " + listed(built_, built_size_) + ".\n"};
    }
    std::string runs[3];
    for (std::size_t k = 0; k < size_; ++k) runs[k] = list_[k]->name;
    return {nullptr,
            asked + "this processor cannot run the " + name + " build; it runs " + listed(runs, size_) + ".\n"};
  }

 private:
  // "a", "a and b", "a, b and c".
  template <class Name>
  static std::string listed(const Name* names, std::size_t n) {
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
      if (k > 0) text += k + 1 == n ? " and " : ", ";
      text += std::string_view(names[k]);
    }
    return text;
  }

  const Table* list_[3] = {};
  std::size_t size_ = 0;
  std::string_view built_[3];  // every build the program has, runnable or not
  std::size_t built_size_ = 0;
};

// The builds of one table, made once: `Maker::make<V>()` makes the table of
// backend V, and `avx2` (or null) gives the table of the AVX2 file.
template <class Maker, class Table = decltype(Maker::template make<portable::Vec>())>
const Builds<Table>& builds_of(std::type_identity_t<const Table* (*)()> avx2) {
  static constexpr Table kPortable = Maker::template make<portable::Vec>();
#if defined(DOSTOOLS_SIMD_BASELINE)
  static constexpr Table kBaseline = Maker::template make<baseline::Vec>();
  static const Builds<Table> found(&kPortable, &kBaseline, avx2);
#else
  static const Builds<Table> found(&kPortable, nullptr, avx2);
#endif
  return found;
}

// One table of kernels as a program uses it: every build that this
// processor runs, and the one a run takes, which kVariable names (asked of
// the environment once) or else the fastest.
template <class Table>
class Dispatch {
 public:
  explicit Dispatch(const Builds<Table>& builds)
      : builds_(builds),
        choice_(builds.choose(std::getenv(kVariable))),
        chosen_(choice_.table != nullptr ? choice_.table : &builds.best()) {}

  // The build that a run takes: the fastest also when the one named cannot
  // run (see error()).
  const Table& chosen() const { return *chosen_; }
  // When kVariable names a build that this program lacks or this processor
  // cannot run, or no build at all, the message that says so; a program that
  // honours the variable refuses to run then.
  std::optional<std::string> error() const {
    if (choice_.table != nullptr) return std::nullopt;
    return choice_.error;
  }
  // Every build that this processor runs, the portable one first.
  std::span<const Table* const> all() const { return {builds_.begin(), builds_.size()}; }

 private:
  const Builds<Table>& builds_;
  Choice<Table> choice_;
  const Table* chosen_;
};

// The dispatch of one table, made at its first use; `Maker` and `avx2` as
// for builds_of.
template <class Maker, class Table = decltype(Maker::template make<portable::Vec>())>
const Dispatch<Table>& dispatch_of(std::type_identity_t<const Table* (*)()> avx2) {
  static const Dispatch<Table> made(builds_of<Maker>(avx2));
  return made;
}

}  // namespace simd

// The table of a program's AVX2 file, given by the function `table` there,
// for builds_of and dispatch_of: none when the program has no such file.
#if defined(DOSTOOLS_HAVE_AVX2)
#define DOSTOOLS_AVX2_TABLE(table) (&table)
#else
#define DOSTOOLS_AVX2_TABLE(table) nullptr
#endif

#endif  // DOSTOOLS_COMMON_SIMD_BUILDS_H
