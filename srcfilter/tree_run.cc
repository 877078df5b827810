// SPDX-License-Identifier: MIT
#include "tree_run.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#ifndef _WIN32
#include <sched.h>
#include <sys/resource.h>
#endif

#include "place.h"

namespace srcfilter {

namespace {

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The parts of `name` that name a file under DIR, joined by "/"; none when
// a part is "..".
std::optional<std::string> relative_name(std::string_view name) {
#ifdef _WIN32
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
#endif
  std::string relative;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(0, end);
    name.remove_prefix(std::min(end + 1, name.size()));
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  return relative;
}

// The progress line, from the second second of a run on, at most ten times
// a second.
class Progress {
 public:
  Progress(bool enabled, std::size_t width, std::size_t total, const TreeSink& sink)
      : enabled_(enabled && sink.progress), width_(width), total_(total), sink_(sink), start_(Clock::now()) {}

  void tick(std::size_t done, std::uint64_t bytes) {
    if (!enabled_) return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    // Also after a clear: a run whose files print much still redraws the
    // line ten times a second at most.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    std::string line = progress_line(done, total_, bytes, width_);
    // Never shorter than the line before, which it covers; that one was
    // cut to the terminal's width as this one is.
    if (line.size() < shown_) line.append(shown_ - line.size(), ' ');
    sink_.progress(line);
    shown_ = line.size();
    last_ = now;
    drawn_ = true;
  }

  void clear() {
    if (shown_ == 0) return;
    // A CR, blanks over the line, and a CR again.
    std::string blank(shown_ + 1, ' ');
    blank.front() = '\r';
    blank.back() = '\r';
    sink_.progress(blank);
    shown_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  std::size_t width_;
  std::size_t total_;
  const TreeSink& sink_;
  Clock::time_point start_;
  Clock::time_point last_{};
  std::size_t shown_ = 0;  // the length of the line on the terminal; 0 when none is
  bool drawn_ = false;     // a line was written, at last_
};

// One operand, refused or filtered; memory running out is an outcome too.
FileReport run_one(Disk& disk, const Placement& placement, const FileJob& job, const FileRunOptions& options) {
  if (placement.refusal != Refusal::None) {
    FileReport refused;
    refused.result = FileResult::Refused;
    refused.refusal = placement.refusal;
    return refused;
  }
  try {
    return run_file(disk, job, options);
  } catch (const std::bad_alloc&) {
    FileReport report;
    report.result = FileResult::OutOfMemory;
    return report;
  }
}

using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity identity_of(const Status& status) { return {status.device, status.file}; }

// The directories that hold `name` (".", "a", "a/b" for "a/b/c.c"; "/", "/x"
// for "/x/y.c"), by their names.
std::vector<std::string> directories_of(const std::string& name) {
  std::vector<std::string> found;
  if (name.empty() || !is_separator(name[0])) found.emplace_back(".");
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (!is_separator(name[at])) continue;
    found.push_back(at == 0 ? name.substr(0, 1) : name.substr(0, at));
  }
  return found;
}

}  // namespace

std::string directory_prefix(std::string_view dir) {
  while (dir.size() > 1 && is_separator(dir.back())) dir.remove_suffix(1);
  if (dir == ".") return "";
  std::string prefix(dir);
  if (!is_separator(prefix.back())) prefix += '/';
  return prefix;
}

std::vector<Placement> place_inputs(const std::vector<std::string>& inputs, const std::vector<bool>* readable) {
  std::vector<Placement> placements(inputs.size());
  std::map<std::string, std::size_t> named;  // relative name, first operand
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    Placement& placement = placements[k];
    if (inputs[k] == "-") {
      placement.refusal = Refusal::StandardInput;
      continue;
    }
    std::optional<std::string> relative = relative_name(inputs[k]);
    if (!relative) {
      placement.refusal = Refusal::ParentPart;
      continue;
    }
    placement.output = *relative;
    if (readable != nullptr && !(*readable)[k]) continue;
    auto [at, added] = named.emplace(*relative, k);
    if (!added) {
      placement.refusal = Refusal::Twice;
      placement.first = at->second;
      placement.output.clear();
    }
  }
  return placements;
}

unsigned available_processors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string progress_line(std::size_t done, std::size_t total, std::uint64_t bytes, std::size_t width) {
  char text[128];
  std::snprintf(text, sizeof text, "\rsrcfilter: %zu of %zu files, %.1f MB ", done, total,
                static_cast<double>(bytes) / 1e6);
  std::string line(text);
  // The CR and the columns before the last.
  if (width > 1 && line.size() > width) line.resize(width);
  return line;
}

namespace {

// An operand inside DIR itself would be filtered into DIR/DIR/...: refused,
// unless its output is the operand itself, which says more.
void refuse_inside(Disk& disk, Handle tree, const std::vector<std::string>& names,
                   const std::vector<Status>& inputs, std::vector<Placement>& placements) {
  const Status dir = disk.status(tree);
  if (dir.error != 0) return;
  // Whether each directory looked at is DIR itself, and whether the
  // directory of an operand is DIR or inside it, by name: the operands of one
  // directory ask once, and each directory on the way is looked at once.
  std::unordered_map<std::string, bool> is_dir;
  std::unordered_map<std::string, bool> inside;
  auto is_inside = [&](const std::string& directory) {
    auto [at, added] = inside.try_emplace(directory, false);
    if (!added) return at->second;
    bool found = false;
    for (const std::string& on_the_way : directories_of(directory + "/")) {
      auto [known, fresh] = is_dir.try_emplace(on_the_way, false);
      if (fresh) known->second = disk.status_by_name(on_the_way).same_file(dir);
      found = found || known->second;
    }
    at->second = found;
    return found;
  };
  for (std::size_t k = 0; k < names.size(); ++k) {
    Placement& placement = placements[k];
    if (placement.refusal != Refusal::None || inputs[k].error != 0 || inputs[k].kind == Kind::Missing) continue;
    const std::string& name = names[k];
    std::size_t slash = name.size();
    while (slash > 0 && !is_separator(name[slash - 1])) --slash;
    const std::string directory = slash == 0   ? std::string(".")
                                  : slash == 1 ? name.substr(0, 1)
                                               : name.substr(0, slash - 1);
    if (!is_inside(directory)) continue;
    const Status output = disk.status_through(tree, placement.output);
    placement.refusal = output.error == 0 && output.same_file(inputs[k]) ? Refusal::Itself : Refusal::InsideOutput;
    placement.output.clear();
  }
}

// A file named twice, by a link to it or through a link to its directory,
// is filtered (or checked) once: filtered twice in place, a Shift_JIS
// backslash doubled twice would break its string, and differently at one job
// and at many. Each name is followed through its links once, before any job
// starts, to the entry of a directory that it leads to; two hard links are
// two entries, and each is filtered, as an editor saving in place makes them.
void refuse_second_names(Disk& disk, const TreeOptions& options, std::vector<Placement>& placements) {
  using Entry = std::pair<Identity, std::string>;
  std::map<std::string, std::optional<Identity>> directories;  // by the name the look gave each
  std::map<Entry, std::size_t> first;
  for (std::size_t k = 0; k < options.inputs.size(); ++k) {
    if (options.inputs[k] == "-") {
      if (options.writing == Writing::InPlace) placements[k].refusal = Refusal::StandardInput;
      continue;
    }
    const Place place = look_at(options.inputs[k]);
    // Not there, or not to be looked at: its run says why.
    if (place.error != 0 || place.closed || place.stream >= 0 || place.status.kind == Kind::Missing) continue;
    auto [known, added] = directories.try_emplace(place.directory);
    if (added) {
      const Status dir = disk.status_by_name(place.directory);
      if (dir.error == 0 && dir.kind == Kind::Directory) known->second = identity_of(dir);
    }
    if (!known->second) continue;
    auto [at, fresh] = first.emplace(Entry{*known->second, place.name}, k);
    if (!fresh) {
      placements[k].refusal = Refusal::Again;
      placements[k].first = at->second;
    }
  }
}

// How many files the jobs may filter at once within the limit on open
// descriptors: each holds at most six (its input, its output's directory,
// the new file, the backup and a copy of it, a file being compared), and a
// few stay for the standard streams, DIR and the C library.
unsigned descriptor_room() {
#ifdef _WIN32
  return kMaxJobs;
#else
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxJobs;
  const rlim_t spare = 10;
  if (limit.rlim_cur <= spare + 6) return 1;
  return static_cast<unsigned>(std::min<rlim_t>(kMaxJobs, (limit.rlim_cur - spare) / 6));
#endif
}

}  // namespace

TreeOutcome run_tree(Disk& disk, const TreeOptions& options, const TreeSink& sink) {
  TreeOutcome outcome;
  const std::size_t total = options.inputs.size();
  // Each input looked at once by its name, before any job starts: only what
  // the refusals need, the identity of the file there. Every job then opens
  // and looks at its own files again.
  std::vector<Status> inputs(total);
  std::vector<bool> readable(total, true);
  // In place and checked, each name's own look through its links tells.
  for (std::size_t k = 0; k < total && options.writing == Writing::Tree; ++k) {
    if (options.inputs[k] == "-") continue;
    inputs[k] = disk.status_by_name(options.inputs[k]);
    readable[k] = inputs[k].error == 0 && inputs[k].kind != Kind::Missing;
  }
  std::vector<Placement> placements;
  std::optional<Closing> tree;
  const std::string tree_name = directory_prefix(options.output_dir);
  // DIR first, and every directory on the way to it; a DIR that cannot be
  // made or written fails the run before any file is read. No DIR is made
  // for operands that none can be read.
  bool any_readable = false;
  for (std::size_t k = 0; k < total; ++k) any_readable = any_readable || (readable[k] && options.inputs[k] != "-");
  if (options.writing == Writing::Tree && !any_readable) {
    placements = place_inputs(options.inputs, &readable);
  } else if (options.writing == Writing::Tree) {
    if (int error = disk.make_directories(options.output_dir); error != 0) {
      outcome.directory_error = error;
      return outcome;
    }
    Opened opened = disk.open_directory(options.output_dir);
    if (opened.error != 0) {
      outcome.directory_error = opened.error;
      return outcome;
    }
    tree.emplace(disk, opened.handle);
    if (int error = disk.writable(opened.handle); error != 0) {
      outcome.directory_error = error;
      outcome.unwritable = true;
      return outcome;
    }
    placements = place_inputs(options.inputs, &readable);
    refuse_inside(disk, opened.handle, options.inputs, inputs, placements);
  } else {
    placements.resize(total);
    refuse_second_names(disk, options, placements);
  }
  auto job_of = [&](std::size_t k) {
    FileJob job;
    job.writing = options.writing;
    if (options.inputs[k] != "-") job.input = options.inputs[k];
    job.output = placements[k].output;
    if (tree) job.tree = tree->handle();
    job.tree_name = tree_name;
    return job;
  };

  Progress progress(options.progress, options.progress_width, total, sink);
  auto hand_out = [&](std::size_t k, const FileReport& report) {
    // Only a report that has something to say takes the line away.
    if (report.result != FileResult::Filtered || report.findings.warns()) progress.clear();
    switch (report.result) {
      case FileResult::OutOfMemory:
        outcome.out_of_memory = true;
        break;
      case FileResult::Filtered:
      case FileResult::AlreadyFiltered:
      case FileResult::Clean:
        break;
      case FileResult::NeedsFiltering:
        outcome.needs_filtering = true;
        break;
      case FileResult::Refused:
        // Named again: done once, as asked.
        if (report.refusal != Refusal::Again) outcome.failed = true;
        break;
      case FileResult::ReadFailed:
      case FileResult::WriteFailed:
        outcome.failed = true;
        break;
    }
    sink.report(k, placements[k], report);
  };

  unsigned jobs = options.jobs != 0 ? options.jobs : available_processors();
  jobs = static_cast<unsigned>(std::min<std::size_t>({jobs, kMaxJobs, total, descriptor_room()}));
  // One at a time, with no line to keep up to date: each file on this thread.
  if (jobs <= 1 && !options.progress) {
    for (std::size_t k = 0; k < total && !outcome.out_of_memory; ++k) {
      hand_out(k, run_one(disk, placements[k], job_of(k), options.file));
    }
    return outcome;
  }

  // The files are taken in stripes: at any time the jobs work on operands a
  // stripe apart, which a list from find or a glob puts in different
  // directories, so that they do not queue for the same directory's lock
  // as they create and rename their files. Messages still follow operand order.
  const std::size_t stripes = jobs;
  const std::size_t stripe = (total + stripes - 1) / stripes;
  // Without a line to keep up to date, this thread is one of the jobs: it
  // hands out what is ready between its own files, and the others wake it
  // only once it has no file left to take. Sleeping while the others worked,
  // it was woken for nearly every file (at two jobs, 1 305 context switches
  // in a run of 2 000 files, against 109 now), and the run took a sixth to a
  // third more processor time than at one job.
  const bool filters_too = !options.progress;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Shared {
    std::mutex lock;
    std::condition_variable finished_one;
    std::vector<std::optional<FileReport>> reports;
    std::size_t taken = 0;        // the place in the striped order of the next operand to take
    std::size_t running = 0;      // operands taken and not yet done
    std::size_t finished = 0;     // operands done
    std::uint64_t bytes = 0;      // read by those
    std::size_t awaited = kNone;  // the operand that this thread sleeps for, if it does
    bool stop = false;            // memory ran out: no operand is taken any more
  } shared;
  shared.reports.resize(total);
  // The next operand to filter, under the lock; false when none is left.
  auto take = [&](std::size_t& k) {
    if (shared.stop) return false;
    for (; shared.taken < stripes * stripe; ++shared.taken) {
      k = (shared.taken % stripes) * stripe + shared.taken / stripes;
      if (k < total) {
        ++shared.taken;
        ++shared.running;
        return true;
      }
    }
    return false;
  };
  std::size_t next = 0;  // the first operand not yet handed out
  // Hands out, in operand order, the reports that are ready; called with the
  // lock held, which it lets go while it hands one out. After memory ran
  // out, once the files begun are done, it goes past those never begun.
  auto hand_out_ready = [&](std::unique_lock<std::mutex>& hold) {
    bool ended = shared.stop && shared.running == 0;
    while (next < total && (shared.reports[next] || ended)) {
      if (shared.reports[next]) {
        FileReport report = *shared.reports[next];
        hold.unlock();
        hand_out(next, report);
        hold.lock();
      }
      ++next;
    }
  };
  // Each job reports a file and takes the next in one hold of the lock, and
  // wakes this thread only for the file that it sleeps for. On this thread
  // it hands out what is ready after each of its files.
  auto work = [&](bool here) {
    std::size_t k;
    {
      std::lock_guard<std::mutex> hold(shared.lock);
      if (!take(k)) return;
    }
    for (;;) {
      FileReport report = run_one(disk, placements[k], job_of(k), options.file);
      bool wake;
      bool more;
      {
        std::unique_lock<std::mutex> hold(shared.lock);
        if (report.result == FileResult::OutOfMemory) shared.stop = true;
        --shared.running;
        ++shared.finished;
        shared.bytes += report.bytes;
        shared.reports[k] = report;
        wake = !here && (k == shared.awaited || shared.stop);
        more = take(k);
        if (here) hand_out_ready(hold);
      }
      if (wake) shared.finished_one.notify_one();
      if (!more) return;
    }
  };
  std::vector<std::thread> workers;
  // However this thread leaves (memory can run out in what it hands out),
  // the workers take no more files and are joined first.
  struct Joined {
    Shared& shared;
    std::vector<std::thread>& workers;
    ~Joined() {
      {
        std::lock_guard<std::mutex> hold(shared.lock);
        shared.stop = true;
      }
      for (std::thread& worker : workers) worker.join();
    }
  } joined{shared, workers};
  try {
    for (unsigned j = filters_too ? 1 : 0; j < jobs; ++j) workers.emplace_back(work, false);
  } catch (const std::exception&) {
    // No more threads to be had: the run goes on with those it has, and
    // this one filters too.
  }
  if (filters_too || workers.empty()) work(true);

  std::unique_lock<std::mutex> hold(shared.lock);
  for (;;) {
    hand_out_ready(hold);
    if (next == total) break;
    std::size_t finished = shared.finished;
    std::uint64_t bytes = shared.bytes;
    hold.unlock();
    progress.tick(finished, bytes);
    hold.lock();
    shared.awaited = next;
    shared.finished_one.wait_for(hold, std::chrono::milliseconds(100),
                                 [&] { return shared.reports[next] || (shared.stop && shared.running == 0); });
  }
  hold.unlock();
  progress.clear();
  return outcome;
}

}  // namespace srcfilter
