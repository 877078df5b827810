// SPDX-License-Identifier: MIT
#include "module_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using modsplit::FileId;

// A run's names and files in random order, names and identities often given
// again, against a std::map of each: the tables find what the maps hold,
// through every growth, and nothing else.
TEST(ModuleTables, FindWhatWasAddedThroughEveryGrowthAndNothingElse) {
  std::mt19937 random(34);
  std::vector<std::string> names;
  modsplit::ModuleNames seen(names);
  modsplit::ModuleFiles files;
  std::map<std::string, bool> names_model;
  std::map<std::pair<std::uint64_t, std::uint64_t>, bool> files_model;
  for (int step = 0; step < 20000; ++step) {
    const std::uint64_t pick = random() % 3000;
    const std::string name = "m" + std::to_string(pick) + ".c";
    const bool created = random() % 2 == 0;
    auto model = names_model.find(name);
    const std::optional<bool> expected = model == names_model.end() ? std::nullopt
                                                                    : std::optional<bool>(model->second);
    ASSERT_EQ(seen.find(name), expected) << name;
    names.push_back(name);
    seen.add(names.size() - 1, created);
    names_model[name] = created;
    ASSERT_EQ(*seen.find(name), created);

    // Identities that differ in the device alone, or in the file alone.
    const FileId id{random() % 3, pick / 3 * 0x100000001u};
    auto [known, added] = files_model.try_emplace({id.device, id.file}, created);
    modsplit::ModuleFiles::Entry entry = files.find_or_add(id, created);
    ASSERT_EQ(entry.added, added);
    ASSERT_EQ(entry.created, known->second) << "the flag first recorded";
  }
  EXPECT_EQ(files.size(), files_model.size());
  for (const auto& [name, created] : names_model) EXPECT_EQ(seen.find(name), created) << name;
  for (const char* never : {"m3000.c", "", "m1.c ", "M1.c"}) EXPECT_FALSE(seen.find(never)) << never;
}

}  // namespace
