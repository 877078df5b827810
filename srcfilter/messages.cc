// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstdio>
#include <cstring>

#include "process.h"

namespace srcfilter {

namespace {

// After "srcfilter: " and, in a run on many files, the file's name.
constexpr std::string_view kNestHint =
    "note: comments nest, so each \"/*\" inside a comment needs its own \"*/\";"
    " with --no-nest a comment ends at its first \"*/\"\n";

// The fixed message's second line: which file, and the system's reason.
void add_why(std::string& text, std::string_view name, int error) {
  // With no error number there is no reason to give, so the fixed message stands alone as a single
  // line.
  if (error == 0) return;
  text += "srcfilter: ";
  text += quoted(name);
  text += ": ";
  text += std::strerror(error);
  text += '\n';
}

// The warnings of a run that read its input to the end, in their order,
// each line begun with `lead` ("srcfilter: ", or with a file's name in a run
// on many files, where a charset for the whole run would not fit every file).
std::string warnings(const Findings& found, const std::string& lead, bool nest, bool many) {
  std::string text;
  // Wide text goes first because UTF-16 or UTF-32 holds a NUL in each ASCII character; the NUL
  // warning would only say the same thing less exactly.
  if (found.wide_text != 0) {
    text += lead + "warning: the input is UTF-" + std::to_string(found.wide_text) +
            " text; convert it to UTF-8 or Shift_JIS first\n";
  } else if (found.holds_nul) {
    text += lead + "warning: the input holds a NUL byte (a binary file?)\n";
  }
  if (found.end_mark_line) {
    text += lead + "warning: the input ends at a 0x1A byte on line " + std::to_string(*found.end_mark_line) +
            "; the bytes after it were not read\n";
  }
  // Each of the first lines named, then how many more.
  auto each_line = [&](const NotedLines& noted, std::string_view what, std::string_view more) {
    // The count can run past the lines kept in `first`, so both limits are needed: without the
    // second, the index would leave the noted entries.
    for (std::uint64_t k = 0; k < noted.count && k < kNotedLines; ++k) {
      text += lead + "warning: line " + std::to_string(noted.first[k]) + ": " + std::string(what) + "\n";
    }
    // The strict comparison keeps the difference at 1 or more. Were the limit 5, a count of 7
    // would name five lines and then say "2 more", while a count of 5 would add nothing.
    if (noted.count > kNotedLines) {
      text += lead + "warning: " + std::to_string(noted.count - kNotedLines) + " more " + std::string(more) + "\n";
    }
  };
  each_line(found.joined_lines,
            "the line comment before it ends in a backslash; C99 would continue it onto this line, this filter "
            "does not",
            "line comments end in a backslash");
  // The first text follows "line N: " and the second follows "N more ", hence "it" in one and
  // "them" in the other.
  each_line(found.bare_binaries, "'0b' with no binary digit after it became 0x00",
            "'0b' with no binary digit after them became 0x00");
  if (found.unclosed_comment_line) {
    text += lead + "warning: comment opened on line " + std::to_string(*found.unclosed_comment_line) +
            " is not closed\n";
    // Only an inner "/*" makes nesting matter.
    if (nest && found.unclosed_comment_nested) text += lead + std::string(kNestHint);
  }
  // A backslash doubled in text of another charset; the two cannot both hold.
  auto doubled_in = [&](std::string_view charset, std::string_view option) {
    text += lead + "warning: the input reads as " + std::string(charset) + ", but " +
            std::to_string(found.doubled) + (found.doubled == 1 ? " backslash was" : " backslashes were") +
            " doubled as Shift_JIS (the first on line " + std::to_string(found.first_doubled_line) + "); for " +
            std::string(charset) + " sources use " + std::string(many ? "--charset=auto" : option) + "\n";
  };
  // Looking like UTF-8 is not enough for a warning: at least one backslash must have been doubled,
  // and only then is there a first doubled line to name.
  if (found.reads_as_utf8 && found.doubled > 0) doubled_in("UTF-8", "--charset=utf-8");
  if (found.reads_as_euc_jp && found.doubled > 0) doubled_in("EUC-JP", "--charset=single-byte");
  // A stream that took its charset at its first byte beyond ASCII, and whose
  // rest says another.
  if (found.charset_contradicted()) {
    // The line number below is read without a test of its own, so charset_contradicted() must hold
    // only when charset_line is set. Any charset taken other than UTF-8 is worded as Shift_JIS.
    const bool utf8 = found.charset_taken == charset::Charset::Utf8;
    text += lead + "warning: --charset=auto took " + (utf8 ? "UTF-8" : "Shift_JIS") + " at line " +
            std::to_string(*found.charset_line) +
            (utf8 ? ", but the input is no well-formed UTF-8 after it (for Shift_JIS use --charset=shift_jis)\n"
                  : ", but the input reads as EUC-JP after it (for EUC-JP use --charset=single-byte)\n");
  }
  return text;
}

// Each phrase brings its own article, since the callers put it straight after "is ".
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Fifo:
      return "a FIFO";
    case Kind::Device:
      return "a device";
    case Kind::Directory:
      return "a directory";
    default:
      return "no regular file";
  }
}

// Why a file was not filtered, after "srcfilter: NAME: ".
std::string refusal_text(const FileReport& report, const ReportNames& names) {
  switch (report.refusal) {
    case Refusal::ParentPart:
      return "not filtered: a '..' part leads out of the output directory";
    case Refusal::StandardInput:
      return names.writing == Writing::Tree ? "not filtered: standard input has no name in the output directory"
                                            : "not filtered: standard input has no place to be written back to";
    case Refusal::Twice:
      return "not filtered: '" + quoted(names.first) + "' names the same output";
    case Refusal::Again:
      // With --check nothing is written, so the note says "checked once, as 'a.c'" instead of
      // "filtered once, as 'a.c'".
      return std::string(names.writing == Writing::Check ? "checked" : "filtered") + " once, as '" +
             quoted(names.first) + "'";
    case Refusal::InsideOutput:
      return "not filtered: it is inside the output directory";
    case Refusal::Itself:
      return "not filtered: its output is the file itself (-i filters in place)";
    case Refusal::LinkOnTheWay:
      // The caller's lead already names the operand; `where` names the path that stood in the way,
      // which can be another one.
      return "not filtered: " + quoted(report.where) +
             " is a symbolic link, and a link under the output directory is never followed";
    case Refusal::NoFileThere:
      return "not filtered: " + quoted(report.where) + " is " + std::string(kind_name(report.kind));
    case Refusal::NotAFile:
      return "not filtered in place: it is " + std::string(kind_name(report.kind));
    case Refusal::Changed:
      return "not filtered in place: it was changed or moved while it was filtered";
    case Refusal::NulByte:
      return "not filtered: it holds a NUL byte (a binary file?)";
    case Refusal::WideText:
      return "not filtered: it is UTF-" + std::to_string(report.bits) +
             " text; convert it to UTF-8 or Shift_JIS first";
    case Refusal::TextAfterEndMark:
      return "not filtered in place: the text after its 0x1A on line " + std::to_string(report.line) +
             " would be lost";
    case Refusal::NotItsBackup:
      return "not filtered in place: " + quoted(report.where) +
             " is not its backup from srcfilter (--suffix chooses another name)";
    case Refusal::None:
      break;
  }
  // Reached for None; the result is empty, and the caller adds the lead and the line end around
  // it.
  return {};
}

constexpr char kOctal[] = "01234567";

}  // namespace

// The first pass only decides whether quoting is needed. A name without control bytes comes back
// unchanged, even with spaces or an apostrophe: a'b stays a'b. Both passes must use the same test
// for a control byte.
std::string quoted(std::string_view name) {
  bool plain = true;
  for (char c : name) {
    // Where char is signed, a byte such as 0x83 would be negative and pass for a control byte; as
    // unsigned, the bytes of Shift_JIS and UTF-8 names are kept as they are.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) plain = false;
  }
  if (plain) return std::string(name);
  std::string text = "'";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      if (c == '\'') {
        // An apostrophe cannot stand inside single quotes: this closes them, writes it behind a
        // backslash and opens them again.
        text += "'\\''";
      } else {
        text += c;
      }
      continue;
    }
    // Out of the quotes, as the shell's $'...' writes the byte.
    text += "'$'\\";
    switch (c) {
      case '\a':
        text += 'a';
        break;
      case '\b':
        text += 'b';
        break;
      case '\t':
        text += 't';
        break;
      case '\n':
        text += 'n';
        break;
      case '\v':
        text += 'v';
        break;
      case '\f':
        text += 'f';
        break;
      case '\r':
        text += 'r';
        break;
      default:
        // Three octal digits, high to low: 0x1B gives 0, 3 and 3, so \033, and 0x7F gives \177.
        text += kOctal[byte >> 6];
        text += kOctal[(byte >> 3) & 7];
        text += kOctal[byte & 7];
        break;
    }
    // The first quote ends the $'...' part and the second opens plain quotes for the bytes that
    // follow.
    text += "''";
  }
  // When the last byte was escaped, the quotes just reopened close here with nothing in them. For
  // an 'a' and a line feed the text is 'a'$'\n''' and loses its last two quotes, leaving 'a'$'\n'.
  // A final apostrophe ends the same way, in \'.
  text += '\'';
  // No empty quotes at the end.
  if (text.ends_with("'''")) text.resize(text.size() - 2);
  return text;
}

void say(std::string_view text) {
  process::end_if_interrupted();
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Written by length, as a view need not end in a null byte.
    std::fwrite(line.data(), 1, line.size(), stderr);
    // The last piece has no line feed and gets no line end. Leaving here also matters for the
    // loop: npos + 1 wraps to 0, so nothing would be removed and it would never finish.
    if (lf == std::string_view::npos) break;
    std::fwrite("\r\n", 1, 2, stderr);
    text.remove_prefix(lf + 1);
  }
  std::fflush(stderr);
}

std::string report_text(const FileReport& report, const ReportNames& names) {
  const std::string lead = "srcfilter: " + quoted(names.input) + ": ";
  std::string text;
  switch (report.result) {
    case FileResult::ReadFailed:
      text = kReadFailed;
      add_why(text, names.input, report.error);
      break;
    case FileResult::WriteFailed:
      text = kWriteFailed;
      // Here `where` is the directory that would not take a new file, so the line says what failed
      // there before the system's reason.
      if (report.in_directory) {
        text += "srcfilter: " + quoted(report.where) +
                ": cannot create a file here: " + std::strerror(report.error) + "\n";
      } else {
        // Without a path of its own in the report, the failure is told against the output name as
        // given.
        add_why(text, report.where.empty() ? names.output : std::string_view(report.where), report.error);
      }
      break;
    case FileResult::Refused:
      text = lead + refusal_text(report, names) + "\n";
      break;
    case FileResult::AlreadyFiltered:
      text = lead + "already filtered in place (from " + quoted(report.where) + ")\n";
      break;
    case FileResult::OutOfMemory:
    case FileResult::Clean:
      break;
    case FileResult::Filtered:
    case FileResult::NeedsFiltering:
      // `tree` does two things: it puts the file's name in each warning, and it turns the charset
      // advice into --charset=auto.
      text = warnings(report.findings, names.tree ? lead : std::string("srcfilter: "), names.nest, names.tree);
      break;
  }
  return text;
}

std::string check_line(const FileReport& report, std::string_view input) {
  // quoted() writes a line feed in a name as an escape, so each file stays on one line, as in
  // a.c:12.
  return quoted(input) + ":" + std::to_string(report.line) + "\n";
}

std::string directory_text(std::string_view dir, int error, bool unwritable) {
  // Unlike add_why, this writes the reason whatever the number is, so `error` has to hold a real
  // one.
  std::string text(kWriteFailed);
  text += "srcfilter: " + quoted(dir) + ": ";
  if (unwritable) text += "cannot create a file here: ";
  text += std::strerror(error);
  text += '\n';
  return text;
}

}  // namespace srcfilter
