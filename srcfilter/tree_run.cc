// SPDX-License-Identifier: MIT
#include "tree_run.h"

#include <fcntl.h>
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
#include <thread>
#include <utility>

#ifdef _WIN32
#include <direct.h>
#else
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "host_names.h"
#include "output_file.h"
#include "standard_descriptors.h"
#include "textstream.h"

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

// DIR without the separators at its end (but "/" stays "/"); "" for ".",
// whose files are named as they are.
std::string directory_prefix(std::string_view dir) {
  while (dir.size() > 1 && is_separator(dir.back())) dir.remove_suffix(1);
  if (dir == ".") return "";
  std::string prefix(dir);
  if (!is_separator(prefix.back())) prefix += '/';
  return prefix;
}

// Makes one directory; 0 also when it is there already (EEXIST: a file of
// that name makes the file's creation fail later, with its own reason).
int make_directory(const std::string& path) {
#ifdef _WIN32
  std::optional<std::wstring> wide = host_names::wide_path(path);
  if (!wide) return EINVAL;
  if (_wmkdir(wide->c_str()) == 0 || errno == EEXIST) return 0;
  int error = errno;
  struct _stat64 info {};
  if (_wstat64(wide->c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) return 0;
  return error;
#else
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return 0;
  int error = errno;
  // There before, which some systems say with another error than EEXIST (a
  // read-only mount, no permission to write its parent).
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
  return error;
#endif
}

// The progress line, from the second second of a run on, at most ten times
// a second.
class Progress {
 public:
  Progress(bool enabled, std::size_t total, const TreeSink& sink)
      : enabled_(enabled && sink.progress), total_(total), sink_(sink), start_(Clock::now()) {}

  void tick(std::size_t done, std::uint64_t bytes) {
    if (!enabled_) return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    // Also after a clear: a run whose files print much still redraws the
    // line ten times a second at most.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    std::string line = progress_line(done, total_, bytes);
    // Never shorter than the line before, which it covers.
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
  std::size_t total_;
  const TreeSink& sink_;
  Clock::time_point start_;
  Clock::time_point last_{};
  std::size_t shown_ = 0;  // the length of the line on the terminal; 0 when none is
  bool drawn_ = false;     // a line was written, at last_
};

// One operand, refused or filtered; memory running out is an outcome too.
FileReport run_one(const Placement& placement, const std::string& input, const FilterOptions& options,
                   Directories& directories) {
  if (placement.refusal != Refusal::None) {
    FileReport refused;
    refused.result = FileResult::Refused;
    return refused;
  }
  try {
    return filter_one_file(input, placement.output, options, directories);
  } catch (const std::bad_alloc&) {
    FileReport report;
    report.result = FileResult::OutOfMemory;
    return report;
  }
}

}  // namespace

int Directories::make_for(const std::string& path) {
  // The deepest directory known first: in a tree most files go where others went.
  std::size_t end = path.size();
  for (;;) {
    while (end > 0 && !is_separator(path[end - 1])) --end;
    while (end > 1 && is_separator(path[end - 1])) --end;
    if (end <= 1) break;
    std::lock_guard<std::mutex> hold(lock_);
    if (known_.count(path.substr(0, end)) != 0) break;
    --end;
  }
  for (std::size_t at = end + 1; at < path.size(); ++at) {
    if (!is_separator(path[at]) || is_separator(path[at - 1])) continue;
#ifdef _WIN32
    if (at == 2 && path[1] == ':') continue;  // the drive's root
#endif
    std::string directory = path.substr(0, at);
    if (int error = make_directory(directory); error != 0) return error;
    std::lock_guard<std::mutex> hold(lock_);
    known_.insert(std::move(directory));
  }
  return 0;
}

std::vector<Placement> place_inputs(std::string_view dir, const std::vector<std::string>& inputs) {
  const std::string prefix = directory_prefix(dir);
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
    auto [at, added] = named.emplace(*relative, k);
    if (!added) {
      placement.refusal = Refusal::Twice;
      placement.first = at->second;
      continue;
    }
    placement.output = relative->empty() ? (prefix.empty() ? std::string(".") : prefix) : prefix + *relative;
  }
  return placements;
}

FileReport filter_one_file(const std::string& input, const std::string& output, const FilterOptions& options,
                           Directories& directories) {
  FileReport report;
  auto failed = [&report](FileResult result, int error) {
    report.result = result;
    report.error = error;
    return report;
  };
  // A name of a standard stream that was closed reads as the closed stream would.
  if (host_names::names_closed_standard_descriptor(input)) return failed(FileResult::ReadFailed, EBADF);
  const int in_fd = host_names::open_descriptor(input, O_RDONLY);
  if (in_fd < 0) return failed(FileResult::ReadFailed, errno);
  // Each file is read and written where it is used: the jobs are the threads.
  std::optional<textstream::TextReader> in(std::in_place, in_fd, true);
  struct stat info {};
  if (fstat(in_fd, &info) == 0) {
    // Before anything is made for it under DIR.
    if (S_ISDIR(info.st_mode)) return failed(FileResult::ReadFailed, EISDIR);
    if (S_ISREG(info.st_mode)) report.bytes = static_cast<std::uint64_t>(info.st_size);
  }
  if (int error = directories.make_for(output); error != 0) return failed(FileResult::WriteFailed, error);

  OutputFile file(output);
  OutputFile::Created created = file.create(in_fd);
  if (created.fd < 0) return failed(FileResult::WriteFailed, created.error);
  textstream::TextWriter out(created.fd, true);
  RunReport run = run_filter(*in, out, options);
  // The input is closed before the output takes its place, which some hosts
  // refuse while it is open (-d . filters in place).
  in.reset();
  bool written = out.close();
  if (run.result == RunResult::WriteError || !written) {
    return failed(FileResult::WriteFailed, run.result == RunResult::WriteError ? run.error : out.error());
  }
  if (run.result == RunResult::ReadError) return failed(FileResult::ReadFailed, run.error);
  if (run.result == RunResult::OutOfMemory) return failed(FileResult::OutOfMemory, 0);
  if (int error = file.commit(); error != 0) return failed(FileResult::WriteFailed, error);
  report.findings = run.findings;
  return report;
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

std::string progress_line(std::size_t done, std::size_t total, std::uint64_t bytes) {
  char line[128];
  std::snprintf(line, sizeof line, "\rsrcfilter: %zu of %zu files, %.1f MB ", done, total,
                static_cast<double>(bytes) / 1e6);
  return line;
}

namespace {

// Two outputs that are one file under two names, a link to the other or a
// directory reached through a link (-d . over a.c and a link to it): the
// later operand is refused as a name given twice, as the file would be
// filtered twice over, and differently at one job and at many. Each output
// is looked at once, before any job starts; one whose directory is not there
// yet is new, and its name alone tells it apart.
void refuse_second_names(std::vector<Placement>& placements) {
  KnownDirectories directories;
  std::map<DirectoryEntry, std::size_t> entries;  // the first operand of each
  for (std::size_t k = 0; k < placements.size(); ++k) {
    Placement& placement = placements[k];
    if (placement.refusal != Refusal::None) continue;
    std::optional<DirectoryEntry> entry = replaced_entry(placement.output, directories);
    if (!entry) continue;
    auto [at, added] = entries.emplace(std::move(*entry), k);
    if (added) continue;
    placement.refusal = Refusal::Twice;
    placement.first = at->second;
    placement.output.clear();
  }
}

}  // namespace

TreeOutcome run_tree(const TreeOptions& options, const TreeSink& sink) {
  std::vector<Placement> placements = place_inputs(options.output_dir, options.inputs);
  refuse_second_names(placements);
  const std::size_t total = placements.size();
  remove_on_interrupt();
#if defined(__GLIBC__)
  // The streams of each file take and give back a few blocks of 128 KiB:
  // kept on the heap, not handed back to the system after every file and
  // faulted in again for the next (ten page faults a file at one job).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
  // Read while this is the only thread: the workers make files and directories.
  creation_mask();
  Progress progress(options.progress, total, sink);
  Directories directories;
  TreeOutcome outcome;
  auto hand_out = [&](std::size_t k, const FileReport& report) {
    // Only a report that has something to say takes the line away.
    if (report.result != FileResult::Filtered || report.findings.warns()) progress.clear();
    if (report.result == FileResult::OutOfMemory) {
      outcome.out_of_memory = true;
    } else if (report.result != FileResult::Filtered) {
      outcome.failed = true;
    }
    sink.report(k, placements[k], report);
  };

  unsigned jobs = options.jobs != 0 ? options.jobs : available_processors();
  jobs = static_cast<unsigned>(std::min<std::size_t>({jobs, kMaxJobs, total}));
  // One at a time, with no line to keep up to date: each file on this thread.
  if (jobs <= 1 && !options.progress) {
    for (std::size_t k = 0; k < total && !outcome.out_of_memory; ++k) {
      hand_out(k, run_one(placements[k], options.inputs[k], options.filter, directories));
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
      FileReport report = run_one(placements[k], options.inputs[k], options.filter, directories);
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
