// wuarc: makes and checks "UM" archives and self-extracting packages.
//
// Every archive operation goes through CArchive2; this program only reads
// the command line, prints listings, progress and errors, and answers the
// archive's questions.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Sfx/ArchivePattern.h"
#include "Sfx/CArchive2.h"
#include "foundation/WuFolders.h"
#include "platform/kernel/filemode.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/locale.h"
#include "platform/kernel/shown_text.h"
#include "platform/kernel/standard_streams.h"
#include "platform/kernel/time.h"

namespace {

constexpr const char kUsage[] =
    "wuarc - make and check \"UM\" archives and self-extracting packages\n"
    "\n"
    "Usage:\n"
    "  wuarc create ARCHIVE [--store | --level N] [--comment TEXT] [-C DIR] PATH...\n"
    "        A new archive of files, folders (with everything below them) and\n"
    "        wildcard patterns (\"dir/*.txt\"). Each is stored under the path\n"
    "        as given (\"./\" dropped; \"..\" refused; an absolute path without\n"
    "        its leading '/' or drive \"X:\"); -C DIR takes the paths after it\n"
    "        that do not start with '/' from DIR (\"c:x\" too, refused there:\n"
    "        no entry starts with a drive).\n"
    "        What is not stored is named on standard error: the archive\n"
    "        itself and, in a folder or among a pattern's matches, links to\n"
    "        folders, links whose target is missing or loops, devices,\n"
    "        pipes and entries that cannot be read (a mount that no longer\n"
    "        answers: no match of a pattern). A device, pipe or such link\n"
    "        given as a PATH (/dev/stdin too) fails the command as a\n"
    "        missing PATH does; the archive itself given as a PATH (\"*\" run\n"
    "        again) does not, but it is no match, nor of a pattern, nor is\n"
    "        a folder (named or matched) that holds no file but it. A\n"
    "        pattern that matches nothing in a folder that exists is named\n"
    "        and the rest is stored; a command whose every PATH is such a\n"
    "        pattern or no match as above has nothing to store and fails,\n"
    "        writing nothing. A pattern whose folder is missing fails it as\n"
    "        a missing PATH does, so does one that matches nothing with a\n"
    "        '*', '?' or bracket expression it reads as text (\"*.l*\",\n"
    "        \"*.log.[0-9]\": a wildcard is one '*' first or last), and a\n"
    "        folder that cannot be read or entered as a file that cannot be\n"
    "        read does. A file reached twice (\"d d/a.txt\") is stored once,\n"
    "        as add replaces.\n"
    "        Entries are deflated at level 6 unless told otherwise.\n"
    "  wuarc add ARCHIVE [--store | --level N] [-C DIR] PATH...\n"
    "        Adds to an archive, naming entries and failing as create does;\n"
    "        an entry of the same name, in any case, is replaced: one whose\n"
    "        name differs in case alone is named on standard error.\n"
    "  wuarc delete ARCHIVE PATTERN...\n"
    "        Removes the entries that match.\n"
    "  wuarc list ARCHIVE\n"
    "        Lists the entries: size, stored size, method, CRC, time, name.\n"
    "  wuarc extract ARCHIVE [-d FOLDER] [--flat] [--overwrite | --skip-existing]\n"
    "                [PATTERN...]\n"
    "        Extracts all entries, or those matching the patterns, into FOLDER\n"
    "        (default: the current folder; created when missing). Existing\n"
    "        files are asked about on a terminal; elsewhere the run stops\n"
    "        unless --overwrite or --skip-existing says what to do.\n"
    "  wuarc test ARCHIVE\n"
    "        Checks the stored bytes of every entry against their CRC.\n"
    "  wuarc package OUTPUT --stub STUB SOURCE...\n"
    "        Builds a self-extracting package: STUB followed by the archive.\n"
    "        SOURCE is one archive, or files and folders that are archived\n"
    "        first as create does (--store, --level and --comment apply).\n"
    "  wuarc unpackage PACKAGE FOLDER [--overwrite | --skip-existing]\n"
    "        Writes the package's stub (Seastub.exe) and its archive into FOLDER.\n"
    "        Existing files are asked about as extract asks.\n"
    "  wuarc split ARCHIVE SIZE\n"
    "        Splits into volume files of SIZE bytes (suffixes k, M, G) beside\n"
    "        the archive: NAME2.EXT, NAME3.EXT, ...\n"
    "  wuarc merge ARCHIVE\n"
    "        Joins the volume files back into the archive.\n"
    "  wuarc comment ARCHIVE [TEXT]\n"
    "        Shows the volume comment, or sets it to TEXT.\n"
    "\n"
    "Patterns: \"*.*\" matches all; \"*text\" names ending with text; \"text*\"\n"
    "names beginning with it; anything else one entry: the first whose whole\n"
    "name is that text in its case, else the first whose name or file name\n"
    "is that text in any case. Names and patterns are read as create reads\n"
    "a PATH: '/' separates folders as '\\' does, \"./\" and a leading '/' are\n"
    "dropped (\"./payload/a.txt\" is payload\\a.txt; \"payload/*\" all below it;\n"
    "\"payload/\" and \"payload/.\" its own entry). A name given with '/' is\n"
    "also tried with '/' between its folders and then as given, as an\n"
    "archive made elsewhere may store it so (\"docs/readme.txt\", \"docs/*\",\n"
    "\"./d/b.txt\"), each form when those before it matched no entry; a\n"
    "pattern takes the entries of the first two forms both, and a form that\n"
    "is an entry's whole name in its case goes before those that are none,\n"
    "the text as given first.\n"
    "Extract and delete take them in turn: the first that matches no entry\n"
    "is named and ends the command, status 1; what those before it matched\n"
    "is extracted or deleted.\n"
    "Names and comments, wherever they are shown (also in a pipe or a file),\n"
    "show each control character, and each byte 0x80..0x9F outside UTF-8, as\n"
    "\\x{HH} for each of its bytes (ESC as \\x{1b}, a line break as \\x{0a});\n"
    "in such a text a '\\' is doubled before \"x{\", another '\\' or such an\n"
    "escape. A name or comment without one shows as stored, byte for byte. A\n"
    "comment keeps its line breaks and tabs.\n"
    "An output whose name is taken by a device, fifo or socket (also through\n"
    "a link) is never replaced: the command is refused. An archive, volume\n"
    "file or STUB that is one is refused unread (a fifo is not waited on),\n"
    "and so is an empty STUB.\n"
    "Exit status: 0 on success, 1 when an operation failed (a PATH that is\n"
    "missing, a device or a pipe, a pattern whose folder is missing, nothing\n"
    "to store, a file or folder named or met that cannot be opened or\n"
    "listed, an output or input that is refused) or its output could not be\n"
    "written (a full disk, a pipe closed), 2 on bad usage.\n"
    "Interrupted (SIGINT, SIGTERM, SIGHUP), a command stops at its next\n"
    "block, leaves the files as they were (an extraction keeps the files it\n"
    "finished) and ends by that signal. A signal ignored when wuarc starts\n"
    "(nohup, a script's background job) stays ignored.\n";

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Set by an interrupting signal: every archive stops at its next poll and
// its failure path removes what it was writing.
std::atomic<bool> g_interrupted{false};
volatile sig_atomic_t g_signal = 0;

extern "C" void OnInterrupt(int signal_number) {
  g_signal = signal_number;
  g_interrupted.store(true);
}

// Without SA_RESTART, so that a question waiting on the terminal ends too.
// A signal that the caller ignored when the tool started ("nohup", a
// script's background job) stays ignored.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction inherited {};
    if (sigaction(s, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO) &&
        inherited.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &action, nullptr);
  }
}

// A write to a pipe whose reader has gone ("wuarc list x.ach | head -1")
// fails with EPIPE instead of ending the tool by SIGPIPE halfway, with its
// work copy left behind: the command finishes, cleans up, and ends with
// status 1 (Written). Only the default action is replaced.
void IgnoreClosedPipes() {
  struct sigaction inherited {};
  if (sigaction(SIGPIPE, nullptr, &inherited) == 0 && !(inherited.sa_flags & SA_SIGINFO) &&
      inherited.sa_handler == SIG_DFL)
    signal(SIGPIPE, SIG_IGN);
}

// An archive of this tool: it stops when the tool is interrupted.
class ToolArchive : public CArchive2 {
 public:
  ToolArchive() { SetStopFlag(&g_interrupted); }
};

std::u16string W(const std::string& s) { return platform::ToUtf16(s); }
std::string N(const WCHAR* s) { return platform::ToUtf8(s); }

// A text that came from an archive or a folder (a name, the comment, a
// path given on the command line) as wuarc shows it, on a terminal, in a
// pipe or in a file alike (platform::ShownText): each byte of a control
// character shows as "\x{HH}" ("\x{1b}", "\x{0a}"), a backslash, which
// separates an entry's folders, as it is ("bin\x64\tool.dll" too) but
// where it would read as the start of such a form; a text without a
// control character shows as stored. `lines` keeps the line breaks and
// tabs of a comment.
std::string Shown(std::string_view text, bool lines = false) { return platform::ShownText(text, lines); }
std::string Shown(const WCHAR* text, bool lines = false) { return Shown(N(text), lines); }

// A terminal, not any character device (/dev/null, /dev/full): progress is
// drawn and questions asked only where someone sees them.
bool IsTerminal(int fd) { return isatty(fd) == 1; }

// The text of an archive error code.
const char* ErrorText(HRESULT code) {
  switch (static_cast<uint32_t>(code)) {
    case 0xAAAAAAA0: return "invalid argument or missing target folder";
    case 0xAAAAAAA1: return "the archive is not open in a suitable mode";
    case 0xAAAAAAA2: return "cannot create file";
    case 0xAAAAAAA3: return "out of memory";
    case 0xAAAAAAA4: return "cannot open file";
    case 0xAAAAAAA5: return "not an archive (no end record), or its directory is damaged";
    case 0xAAAAAAA6: return "incomplete copy";
    case 0xAAAAAAA7: return "buffer too small or pattern too short";
    case 0xAAAAAAA8: return "not enough disk space";
    case 0xAAAAAAA9: return "write failure";
    case 0xAAAAAAAA: return "read failure";
    case 0xAAAAAAAB: return "cannot read the file's times";
    case 0xAAAAAAAC: return "not found (and no wildcard)";
    case 0xAAAAAAAD: return "volume file missing";
    case 0xAAAAAAAE: return "no such file";
    case 0xAAAAAAAF: return "CRC mismatch: the data is damaged";
    case 0xAAAAAAB0: return "no archive, or too few volumes";
    case 0xAAAAAAB1: return "an archive of its own has a volume file's name (it is left as it is)";
    case 0xAAAAAAB3:
      return "another command is changing the archive, or replaced or changed it meanwhile (this "
             "one kept nothing)";
    case 0xAAAAAAB2:
      return "a volume file's name is taken by a volume of another archive (nothing is changed)";
    default: return "failure";
  }
}

// What to do with a file that exists already.
enum class Existing { kAsk, kOverwrite, kSkip };

// Progress on a terminal, error texts, and answers to the archive's questions.
class ToolProgress : public CWuArchiveProgress {
 public:
  explicit ToolProgress(Existing existing)
      : m_existing(existing), m_show(IsTerminal(1)), m_canAsk(IsTerminal(0) && IsTerminal(1)) {}

  HRESULT BeginItem(LPCWSTR name, ULONGLONG total) override {
    m_done = 0;  // each item counts from its start
    HRESULT hr = CWuArchiveProgress::BeginItem(name, total);
    Draw(true);
    return hr;
  }
  HRESULT AddBytes(ULONGLONG count) override {
    CWuArchiveProgress::AddBytes(count);
    Draw(false);
    return 0;
  }
  HRESULT ReportError(HRESULT code) override {
    EndLine();
    std::string text = N(ItemName());
    size_t bar = text.find('|');
    if (bar != std::string::npos) text = text.substr(0, bar) + ": " + text.substr(bar + 1);
    std::fprintf(stderr, "wuarc: %s: %s\n", ErrorText(code), Shown(text).c_str());
    ++errors;
    return 0;
  }
  HRESULT ReportStatus(HRESULT code) override {
    if (code == WUARC_STATUS_ASK || code == WUARC_STATUS_ASK_READONLY) Answer(code);
    if (code == WUARC_STATUS_SKIPPED && adding) {
      // A source the archive passes over: said, so that nothing is left
      // out unseen. While a file named on the command line is added, it is
      // that file (by its full name, which the item name may cut short).
      EndLine();
      const bool named = !namedFile.empty();
      const WCHAR* item = named                           ? namedFile.c_str()
                          : archive && *archive->LeftOutPath() ? archive->LeftOutPath()
                                                               : ItemName();
      DWORD a = GetFileAttributesW(item);
      // The archive's own name (or a package's), a link to the file it is
      // about to make, leads nowhere yet: it is the command's output.
      const bool nowhere =
          std::find(outputs.begin(), outputs.end(), item) == outputs.end() && ArcLeadsNowhere(item);
      const bool output = !nowhere && (a == INVALID_FILE_ATTRIBUTES ||
                                       !(a & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY)));
      // An entry of a folder whose facts cannot be read (a mount that no
      // longer answers, another user's private mount) looks like none of
      // those from here: the archive tells it apart.
      const bool unread = !named && archive && *archive->LeftOutPath() && archive->LeftOutUnread();
      const char* what = unread                            ? "cannot be read"
                         : output                          ? "is this command's output"
                         : nowhere                         ? "is a link whose target is missing "
                                                             "or loops"
                         : (a & FILE_ATTRIBUTE_DEVICE)     ? "is not a regular file"
                                                           : "is a link to a folder (give it by "
                                                             "name to store what it holds)";
      std::fprintf(stderr, "wuarc: %s %s: not stored\n", Shown(item).c_str(), what);
      // A source named on the command line that is not stored (a device,
      // a pipe) fails the command as a missing one does; the command's own
      // output does not, so that a glob such as "*" run again, which names
      // the archive, still works.
      if (named && !output) namedLeftOut = true;
      // Nor is the command's own output (the archive, the file it replaces,
      // a package's output) given as a source stored: that source stored
      // nothing.
      if (named && output) namedOutput = true;
      if (output) outputsMet.push_back(item);
      // An entry that cannot be read is no match, nor is the command's own
      // output: a pattern that met only such entries matched nothing, as it
      // would without them, so that a mount gone stale, or sources removed
      // beside the archive, do not leave a nightly run an empty archive.
      if (!unread && !output) ++told;
    } else if (code == WUARC_STATUS_SKIPPED) {
      ++skipped;
    }
    // An old entry that an added one replaces, their names differing in
    // case alone: named once the archive holds the added one.
    if (code == WUARC_STATUS_DROPPED && adding) replaced.push_back(Shown(ItemName()));
    if (code == WUARC_STATUS_ADDING && adding) ++told;
    if (code == WUARC_STATUS_EXTRACTING || code == WUARC_STATUS_ADDING) Draw(false);
    return 0;
  }
  // Ends the progress line, if one is shown.
  void EndLine() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_drawn = false;
  }

  int errors = 0;        // errors reported
  int skipped = 0;       // existing files kept
  bool adding = false;   // sources are being added
  // The full name of the source named on the command line that is being
  // added, when it is a file, a device or a pipe (whatever adding it passes
  // over is that source); empty for a folder or a pattern.
  std::u16string namedFile;
  bool namedLeftOut = false;  // that source was not stored
  bool namedOutput = false;   // that source is the command's own output
  std::vector<std::u16string> outputsMet;  // the command's own output the source passed over
  int told = 0;               // files stored and sources passed over, as told
                              // (but for entries that cannot be read and the
                              // command's own output)
  const CArchive2* archive = nullptr;  // the archive sources are added to
  std::vector<std::u16string> outputs; // the full paths of what the command makes anew
  std::vector<std::string> replaced;   // old entries replaced under another case

 private:
  void Answer(HRESULT code) {
    EndLine();
    std::string target = Shown(ItemName());
    if (m_existing == Existing::kOverwrite) return SetState(WUARC_ANSWER_YES_ALL);
    if (m_existing == Existing::kSkip) return SetState(WUARC_ANSWER_NO_ALL);
    if (!m_canAsk) {
      std::fprintf(stderr, "wuarc: %s exists (use --overwrite or --skip-existing)\n",
                   target.c_str());
      ++errors;
      return SetState(WUARC_ANSWER_CANCEL);
    }
    for (;;) {
      std::printf("%s%s exists. Replace? [y]es, [n]o, [A]ll, [N]one, [q]uit: ",
                  code == WUARC_STATUS_ASK_READONLY ? "Read-only " : "", target.c_str());
      std::fflush(stdout);
      std::string line;
      if (!std::getline(std::cin, line)) return SetState(WUARC_ANSWER_CANCEL);
      if (line == "y") return SetState(WUARC_ANSWER_YES);
      if (line == "n") return SetState(WUARC_ANSWER_NO);
      if (line == "A") return SetState(WUARC_ANSWER_YES_ALL);
      if (line == "N") return SetState(WUARC_ANSWER_NO_ALL);
      if (line == "q") return SetState(WUARC_ANSWER_CANCEL);
    }
  }

  // Redraws the progress line at most ten times a second.
  void Draw(bool force) {
    if (!m_show) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - m_last < std::chrono::milliseconds(100)) return;
    m_last = now;
    int percent = Total() ? static_cast<int>(Done() * 100 / Total()) : 0;
    // A long name shows its end, cut between two characters.
    const std::string raw = N(ItemName());
    std::string name = Shown(raw);
    for (size_t i = 0; name.size() > 60 && i < raw.size();) {
      char32_t code = 0;
      const size_t length = platform::Utf8CharAt(std::string_view(raw).substr(i), &code);
      i += length ? length : 1;  // a byte outside UTF-8 is one
      std::string end = Shown(std::string_view(raw).substr(i));
      if (end.size() <= 57) name = "..." + end;
    }
    std::printf("\r\033[K[%3d%%] %s", percent, name.c_str());
    std::fflush(stdout);
    m_drawn = true;
  }

  Existing m_existing;                              // the answer to "file exists"
  bool m_show;                                      // stdout is a terminal
  bool m_canAsk;                                    // stdin and stdout are terminals
  bool m_drawn = false;                             // a progress line is on screen
  std::chrono::steady_clock::time_point m_last{};   // when it was drawn
};

// ---- Command line ------------------------------------------------------------------
struct Options {
  std::vector<std::string> args;  // positional arguments
  std::vector<std::string> bases; // per positional argument: the -C folder before it ("" none)
  DWORD method = 1;               // 0 stored, 1 deflate
  DWORD level = 6;                // deflate level
  bool hasComment = false;        // --comment given
  std::string comment;            // its text
  std::string folder = ".";       // -d
  std::string stub;               // --stub
  bool flat = false;              // --flat
  Existing existing = Existing::kAsk;
};

bool Usage(const std::string& message) {
  std::fprintf(stderr, "wuarc: %s\nTry 'wuarc --help'.\n", message.c_str());
  return false;
}

// A comment holds at most 1,023 UTF-16 units: a longer one is refused, not
// cut.
bool CommentFits(const std::string& text) {
  if (W(text).size() < static_cast<size_t>(kUmCommentUnits)) return true;
  return Usage("a comment holds at most " + std::to_string(kUmCommentUnits - 1) +
               " characters (two for each beyond U+FFFF)");
}

bool ParseOptions(int argc, char** argv, Options* o) {
  std::string base;  // the -C folder in effect
  auto positional = [&](const std::string& a) {
    o->args.push_back(a);
    o->bases.push_back(base);
  };
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return Usage("option " + a + " needs a value");
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--store" || a == "-0") {
      o->method = 0;
      o->level = 0;
    } else if (a.size() == 2 && a[0] == '-' && a[1] >= '1' && a[1] <= '9') {
      o->method = 1;
      o->level = static_cast<DWORD>(a[1] - '0');
    } else if (a == "--level") {
      if (!value(&v)) return false;
      if (v.size() != 1 || v[0] < '0' || v[0] > '9') return Usage("level must be 0 to 9");
      o->level = static_cast<DWORD>(v[0] - '0');
      o->method = o->level ? 1 : 0;
    } else if (a == "--comment") {
      if (!value(&o->comment)) return false;
      if (!CommentFits(o->comment)) return false;
      o->hasComment = true;
    } else if (a == "-d" || a == "--folder") {
      if (!value(&o->folder)) return false;
    } else if (a == "-C" || a == "--directory") {
      if (!value(&base)) return false;
    } else if (a == "--stub") {
      if (!value(&o->stub)) return false;
    } else if (a == "--flat") {
      o->flat = true;
    } else if (a == "--overwrite") {
      o->existing = Existing::kOverwrite;
    } else if (a == "--skip-existing") {
      o->existing = Existing::kSkip;
    } else if (a == "--") {
      for (++i; i < argc; ++i) positional(argv[i]);
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + Shown(a));
    } else {
      positional(a);
    }
  }
  return true;
}

bool NeedArgs(const Options& o, size_t min, size_t max, const char* what) {
  if (o.args.size() >= min && o.args.size() <= max) return true;
  return Usage(std::string("usage: wuarc ") + what);
}

int Result(HRESULT hr, ToolProgress& progress, const std::string& what) {
  progress.EndLine();
  if (SUCCEEDED(hr) && progress.errors == 0) return 0;
  if (progress.errors == 0 && g_signal == 0)
    std::fprintf(stderr, "wuarc: %s failed (0x%08X)\n", what.c_str(), static_cast<unsigned>(hr));
  return kExitFailed;
}

// Creates a folder and its missing parents; `made`, when given, receives
// the folders created, the deepest first.
bool MakeFolder(const std::string& path, std::vector<std::u16string>* made = nullptr) {
  WCHAR full[kArchivePathUnits];
  if (!ArcFullPath(W(path).c_str(), full, kArchivePathUnits)) return false;
  ArcStripTrailingSeparators(full);
  std::vector<std::u16string> missing;
  WCHAR folder[kArchivePathUnits];
  ArcCopy(folder, kArchivePathUnits, full);
  while (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
    missing.push_back(folder);
    folder[ArcFolderPartLength(folder)] = 0;
    ArcStripTrailingSeparators(folder);
    if (!folder[0] || missing.back() == folder) break;  // a root
  }
  if (!WuCreateDirectory(full, nullptr)) return false;
  if (made) *made = std::move(missing);
  return true;
}

// Removes the folders MakeFolder made that are still empty.
void RemoveMadeFolders(const std::vector<std::u16string>& made) {
  for (const std::u16string& folder : made) RemoveDirectoryW(folder.c_str());
}

// ---- Entry names ----------------------------------------------------------------------
bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Whether positional argument `i` is read from the -C folder in effect:
// every path that does not start with '/' is, also one that starts like a
// drive ("c:notes.txt" is a name in that folder) or with '\'.
bool IsBelowBase(const Options& o, size_t i) {
  const std::string& path = o.args[i];
  return !o.bases[i].empty() && (path.empty() || path[0] != '/');
}

// Where positional argument `i` is read from: the path itself, or below
// the -C folder in effect.
std::string SourcePath(const Options& o, size_t i) {
  if (!IsBelowBase(o, i)) return o.args[i];
  const std::string& base = o.bases[i];
  // "-C /" gives "/etc", not "//etc" (a network share's root).
  return IsPathSeparator(base.back()) ? base + o.args[i] : base + "/" + o.args[i];
}

// The parts of a path that name an entry: those between its separators
// ('/' and '\' alike), without "." and empty parts and without a root (a
// leading '/', or a drive "X:" as the path mapping reads one:
// "1:30/take.wav" has none; a path read below a -C folder, `below`, has no
// root: its "c:" stays in the name, which the archive's name rule then
// refuses, and a leading '\' is an empty part). ".." parts are kept.
// `root` is the root dropped, or empty.
std::vector<std::string> StoredPartsOf(const std::string& path, bool below, std::string* root) {
  size_t start = !below && platform::StartsWithDrive(W(path)) ? 2 : 0;
  if (!below && start < path.size() && IsPathSeparator(path[start])) ++start;
  *root = path.substr(0, start);
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && !IsPathSeparator(path[i])) {
      part += path[i];
      continue;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  return parts;
}

// Tells once per root that entry names are read without it.
void TellRootRemoved(std::string root, std::vector<std::string>* told) {
  for (char& c : root)
    if (c == '\\') c = '/';
  if (root.empty() || std::find(told->begin(), told->end(), root) != told->end()) return;
  told->push_back(root);
  std::fprintf(stderr, "wuarc: removing the leading '%s' from entry names\n", root.c_str());
}

// The folder a path is stored under: its folder part as given (the parts
// above), with the format's separators. False for a path with a ".." part
// (it would name entries outside the archive's tree).
bool StoredFolderOf(const std::string& path, bool below, std::string* folder, std::string* root) {
  const std::vector<std::string> parts = StoredPartsOf(path, below, root);
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) return false;
  folder->clear();
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!folder->empty()) *folder += '\\';
    *folder += parts[i];
  }
  return true;
}

// The entry names or patterns that the arguments of extract or delete
// after the archive stand for, read as create reads a path, so that the
// path a file was stored by finds its entry ("payload/a.txt" and
// "./payload/a.txt" are "payload\a.txt", "/x/a.txt" is "x\a.txt", with the
// notice create gives): the parts above joined by '\', the separator of
// entry names, and a trailing separator kept ("payload/" is the folder's
// own entry, as is a trailing "." part: "payload/."). A ".." part stays as
// it is: no entry this tool stores holds one, so the name matches none of
// them (an archive made elsewhere may hold one, and that entry can still be
// deleted by its name). A pattern keeps its '*' as the archive reads it
// ("payload/*", "*/a.txt"). Empty when nothing is left ("./", "/"), and
// when what is left is one character that the text was not ("./*", "/a"):
// the archive refuses a pattern so short, and its error would show text
// that was never given; such a name matches no entry, as it did before it
// was read so.
// A name given with '/' also has `slashed`, the same parts joined by '/',
// and `given`, the text as it was given: an archive made elsewhere may
// store "docs/readme.txt" or "./docs/readme.txt", which the listing shows
// so (FormsInTurn says when those forms are tried).
struct EntryPattern {
  std::u16string pattern;
  std::u16string slashed;  // empty when the name holds no '/'
  std::u16string given;    // empty when the name holds no '/'
};

std::vector<EntryPattern> EntryPatternsOf(const Options& o) {
  std::vector<EntryPattern> patterns;
  std::vector<std::string> rootsNoticed;
  for (size_t i = 1; i < o.args.size(); ++i) {
    const std::string& text = o.args[i];
    // A drive is no root here: "c:notes.txt" is the file-name part of
    // "docs\c:notes.txt" (no entry starts with a drive).
    const bool rooted = !text.empty() && IsPathSeparator(text[0]);
    std::string root;
    const std::vector<std::string> parts = StoredPartsOf(text, !rooted, &root);
    TellRootRemoved(root, &rootsNoticed);
    std::string name;
    for (const std::string& part : parts) name += (name.empty() ? "" : "\\") + part;
    const size_t last = text.find_last_of("/\\");
    const std::string tail = last == std::string::npos ? text : text.substr(last + 1);
    if (!name.empty() && (tail.empty() || tail == ".")) name += '\\';
    std::u16string pattern = W(name);
    if (pattern.size() == 1 && pattern != W(text)) pattern.clear();
    std::u16string slashed, given;
    if (text.find('/') != std::string::npos) {
      slashed = pattern;
      std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
      given = W(text);
    }
    patterns.push_back({pattern, slashed, given});
  }
  return patterns;
}

// The forms of a name in the order they are tried, each when those before
// it matched no entry: the form with '\\' first, then, for a name given
// with '/', the form with '/' and last the text as given (but a text of
// one character, which is no pattern); a form that is an entry's whole
// name in its case comes before those that are none (an exact name picks
// the entry of its own case, whichever way it was stored), and of those the
// text as given first. `both`: a pattern with a wildcard tries the first
// two forms both, as an archive may hold names stored either way (no entry
// matches both of them, as one name holds the separator the other does
// not). The forms after the first hold a '/' and match only names that
// hold one: `slashes` says whether the archive holds such a name
// (AnyNameHoldsSlash); without one they are not tried.
std::vector<std::u16string> FormsInTurn(CArchive2& archive, const EntryPattern& name, bool slashes,
                                        bool* both) {
  std::vector<std::u16string> forms{name.pattern};
  for (const std::u16string& form : {name.slashed, name.given})
    if (slashes && form.size() > 1 && std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(form);
  *both = false;
  tARCPATTERN p;
  if (forms.size() == 1 || !ArcParsePattern(forms[1].c_str(), &p)) return forms;
  if (p.kind != ArcPatternKind::kExact) {
    *both = forms[1] == name.slashed;
    return forms;
  }
  std::vector<bool> inCase(forms.size(), false);
  WCHAR entry[kUmNameUnits];
  for (LONG i = 0; i < archive.GetArchiveCount(); ++i) {
    if (archive.GetEntryName(i, entry, kUmNameUnits) != 0) continue;
    for (size_t k = 0; k < forms.size(); ++k)
      inCase[k] = inCase[k] || (ArcParsePattern(forms[k].c_str(), &p) && ArcPatternIsNameInCase(p, entry));
  }
  // Among the forms that are whole names, the text as given goes first: an
  // archive may hold "docs\\a.txt" and "docs/a.txt" both, and each is then
  // found by the name the listing shows.
  std::vector<std::u16string> ordered;
  for (int rank : {0, 1, 2})
    for (size_t k = 0; k < forms.size(); ++k)
      if ((inCase[k] ? forms[k] == name.given ? 0 : 1 : 2) == rank) ordered.push_back(forms[k]);
  return ordered;
}

// Whether an entry's name holds a '/' (an archive made elsewhere).
bool AnyNameHoldsSlash(CArchive2& archive) {
  WCHAR entry[kUmNameUnits];
  for (LONG i = 0; i < archive.GetArchiveCount(); ++i)
    if (archive.GetEntryName(i, entry, kUmNameUnits) == 0 &&
        std::u16string_view(entry).find(u'/') != std::u16string_view::npos)
      return true;
  return false;
}

// The full path of `path` as the archive makes it, without a trailing
// separator; empty when it cannot be made.
std::u16string FullPathOf(const std::u16string& path) {
  WCHAR full[kArchivePathUnits];
  if (!ArcFullPath(path.c_str(), full, kArchivePathUnits)) return u"";
  ArcStripTrailingSeparators(full);
  return full;
}

// Whether the folder that holds `path` (the folder of a pattern) exists.
bool PatternFolderExists(const std::u16string& path) {
  WCHAR folder[kArchivePathUnits];
  if (!ArcFullPath(path.c_str(), folder, kArchivePathUnits)) return false;
  folder[ArcFolderPartLength(folder)] = 0;
  const DWORD a = GetFileAttributesW(folder);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether every folder that `pattern` matches holds one of `outputs` (full
// paths) below it; the folders the command makes (`own`: a package's
// scratch folder) are passed over, as the archive passes them over. A
// pattern's trailing separators are dropped, as the archive drops them
// ("b*/" is "b*").
bool MatchedFoldersHold(const std::u16string& pattern, const std::vector<std::u16string>& outputs,
                        const std::vector<std::u16string>& own) {
  WCHAR full[kArchivePathUnits];
  tARCPATTERN p;
  if (!ArcFullPath(pattern.c_str(), full, kArchivePathUnits)) return false;
  ArcStripTrailingSeparators(full);
  if (!ArcParsePattern(ArcFileNamePart(full), &p)) return false;
  const std::u16string folder(full, static_cast<size_t>(ArcFolderPartLength(full)));
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + u"*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool hold = true;
  do {
    const std::u16string name = fd.cFileName;
    if (name == u"." || name == u".." || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !ArcPatternMatches(p, fd.cFileName) || std::find(own.begin(), own.end(), folder + name) != own.end())
      continue;
    const std::u16string below = folder + name + u"/";
    hold = std::any_of(outputs.begin(), outputs.end(),
                       [&](const std::u16string& o) { return o.compare(0, below.size(), below) == 0; });
  } while (hold && FindNextFileW(find, &fd));
  FindClose(find);
  return hold;
}

// Whether a text holds a bracket expression as a shell reads one: a '['
// with a ']' after it that does not stand first inside ("[0-9]", "[!~]",
// "[]]"; not "[]" or "[" alone).
bool HoldsBracketExpression(std::u16string_view text) {
  for (size_t open = text.find(u'['); open != std::u16string_view::npos;
       open = text.find(u'[', open + 1)) {
    size_t first = open + 1;
    if (first < text.size() && (text[first] == u'!' || text[first] == u'^')) ++first;
    if (first < text.size() && text.find(u']', first + 1) != std::u16string_view::npos) return true;
  }
  return false;
}

// Whether a pattern's text, past its leading or before its trailing '*',
// holds a '*' or '?', or a bracket expression. The archive reads those as
// themselves ("*.l*" names what ends in ".l*", "*.log.[0-9]" what ends in
// ".log.[0-9]"), so such a pattern that matches nothing may well be meant
// for files that are there: it fails the command rather than leave them
// out with a notice.
bool HoldsWildcardsReadAsText(const std::u16string& path) {
  tARCPATTERN p;
  if (!ArcParsePattern(ArcFileNamePart(path.c_str()), &p) || p.kind == ArcPatternKind::kAll)
    return false;
  const std::u16string_view text(p.text, p.length);
  return text.find_first_of(u"*?") != std::u16string_view::npos || HoldsBracketExpression(text);
}

// ---- Commands ------------------------------------------------------------------------
// Adds positional arguments `first`.. under the paths as given. Every path
// is checked before anything is added.
int AddPaths(CArchive2& archive, const Options& o, size_t first, ToolProgress& progress) {
  std::vector<std::string> folders;
  std::vector<std::string> rootsNoticed;
  size_t unmatched = 0;  // patterns that matched nothing
  for (size_t i = first; i < o.args.size(); ++i) {
    std::string folder, root;
    if (!StoredFolderOf(o.args[i], IsBelowBase(o, i), &folder, &root)) {
      progress.EndLine();
      std::fprintf(stderr,
                   "wuarc: %s: a path with \"..\" cannot name an entry; give it from a folder "
                   "above (or with -C DIR)\n",
                   Shown(o.args[i]).c_str());
      return kExitFailed;
    }
    TellRootRemoved(root, &rootsNoticed);
    folders.push_back(folder);
  }
  for (size_t i = first; i < o.args.size(); ++i) {
    const std::string path = Shown(o.args[i]);  // as notices show it
    std::u16string folder = W(folders[i - first]);
    std::u16string source = W(SourcePath(o, i));
    const std::u16string full = FullPathOf(source);
    const DWORD a = full.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
    progress.namedFile =
        a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? full : u"";
    progress.told = 0;
    progress.namedOutput = false;
    progress.outputsMet.clear();
    const DWORD flags = WUARC_ADD_RECURSE | WUARC_ADD_NO_ASK | WUARC_ADD_KEEP_PATH;
    HRESULT hr = archive.AddEntryToArchive(source.c_str(), o.method, o.level, flags,
                                           folder.empty() ? nullptr : folder.c_str());
    progress.namedFile.clear();
    if (hr != 0 || progress.namedLeftOut) {
      progress.EndLine();
      if (progress.errors == 0 && g_signal == 0)
        std::fprintf(stderr, "wuarc: cannot add %s\n", path.c_str());
      return kExitFailed;
    }
    // The command's own output given by name ("*" run again) stores
    // nothing: it is named, and the rest is stored.
    if (progress.namedOutput) {
      ++unmatched;
      continue;
    }
    // A pattern (what names no file or folder) that matches nothing in a
    // folder that exists is named, and the rest is stored: a nightly run
    // over several folders stores what the day left. One whose folder is
    // missing fails the command as a missing path does. A match is stored,
    // or passed over with a notice (a pipe): either counts; the command's
    // own output and an entry that cannot be read are no match. The
    // progress is told of each file stored or passed over, not of a folder
    // stored: when it was told of none, the library's count of what the
    // pattern takes in (without the command's own files) says whether it
    // matched folders.
    LONG count = 0;
    if (a == INVALID_FILE_ATTRIBUTES && progress.told == 0 &&
        SUCCEEDED(archive.GetCountAddEntry(source.c_str(), count, flags)) && count == 0) {
      progress.EndLine();
      std::fprintf(stderr, "wuarc: no file matches %s\n", path.c_str());
      if (!PatternFolderExists(source)) {
        std::fprintf(stderr, "wuarc: cannot add %s: its folder is missing\n", path.c_str());
        return kExitFailed;
      }
      if (HoldsWildcardsReadAsText(source)) {
        std::fprintf(stderr,
                     "wuarc: cannot add %s: a pattern's wildcard is one '*' first or last, or "
                     "\"*.*\"\n",
                     path.c_str());
        return kExitFailed;
      }
      ++unmatched;
    } else if (progress.told == 0 && !progress.outputsMet.empty() &&
               (a != INVALID_FILE_ATTRIBUTES || MatchedFoldersHold(source, progress.outputsMet, progress.outputs))) {
      // A folder, or a pattern whose every folder matched, that held no
      // file but the command's own output (the nightly backup kept in the
      // folder it backs up, the other files gone) stored nothing but folder
      // entries: it is no match either, so that the archive is not emptied.
      // A pattern that matched an empty folder beside the output matched.
      ++unmatched;
    }
  }
  // A command whose every source is a pattern that matched nothing or its
  // own output has nothing to store: it fails, and writes nothing (an
  // archive whose sources are gone is kept as it was, not emptied).
  if (unmatched == o.args.size() - first) {
    std::fprintf(stderr, "wuarc: nothing to store\n");
    return kExitFailed;
  }
  return 0;
}

// Creates an archive of positional arguments `first`..; `keepOut` names
// files and folders of the tool's own (a package's output and scratch
// folder) that are never stored, however the paths reach them.
int CreateArchive(const std::string& archivePath, const Options& o, size_t first,
                  const std::vector<std::string>& keepOut = {}) {
  ToolProgress progress(o.existing);
  progress.adding = true;
  ToolArchive archive;
  progress.archive = &archive;
  progress.outputs.push_back(FullPathOf(W(archivePath)));
  for (const std::string& path : keepOut) progress.outputs.push_back(FullPathOf(W(path)));
  HRESULT hr = archive.Open(W(archivePath).c_str(), WUARC_MODE_CREATE, &progress);
  if (FAILED(hr)) return Result(hr, progress, "create");
  for (const std::string& path : keepOut) archive.KeepOutOfArchive(W(path).c_str());
  // The archive is written as a work copy that takes its name on Close. A
  // failed add abandons it unclosed: the work copy goes, and a file that
  // had the name stays as it was.
  int status = AddPaths(archive, o, first, progress);
  if (status != 0) return status;
  if (o.hasComment) archive.AddVolumeComment(W(o.comment).c_str());
  return Result(archive.Close(), progress, "create");
}

int CmdCreate(const Options& o) {
  if (!NeedArgs(o, 2, SIZE_MAX, "create ARCHIVE PATH...")) return kExitUsage;
  return CreateArchive(o.args[0], o, 1);
}

int CmdAdd(const Options& o) {
  if (!NeedArgs(o, 2, SIZE_MAX, "add ARCHIVE PATH...")) return kExitUsage;
  ToolProgress progress(o.existing);
  progress.adding = true;
  ToolArchive archive;
  progress.archive = &archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_APPEND, &progress);
  if (FAILED(hr)) return Result(hr, progress, "add");
  // A failed add abandons the work copy unclosed: it goes, and the archive
  // stays as it was (no part of the command is kept).
  int status = AddPaths(archive, o, 1, progress);
  if (status != 0) return status;
  if (o.hasComment) archive.AddVolumeComment(W(o.comment).c_str());
  status = Result(archive.Close(), progress, "add");
  if (status == 0)
    for (const std::string& name : progress.replaced)
      std::fprintf(stderr,
                   "wuarc: an entry added under a name that differs in case alone replaces %s\n",
                   name.c_str());
  return status;
}

int CmdDelete(const Options& o) {
  if (!NeedArgs(o, 2, SIZE_MAX, "delete ARCHIVE PATTERN...")) return kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_DELETE, &progress);
  if (FAILED(hr)) return Result(hr, progress, "delete");
  // The names are taken in turn, as extract takes them: the first that
  // matches no entry is named and ends the run, status 1, and what the
  // names before it matched is deleted. A name matched when it marked an
  // entry no name before it marked, or, marking none anew, when an entry
  // already marked is one it takes (an exact name's pick is among those
  // it matches). A name that is nothing read so ("./") matches no entry.
  const std::vector<EntryPattern> patterns = EntryPatternsOf(o);
  const bool slashes = AnyNameHoldsSlash(archive);
  const LONG count = archive.GetArchiveCount();
  LONG marked = 0;  // entries marked so far
  // Whether `pattern` matched; false with `hr` set when it failed.
  auto marks = [&](const std::u16string& pattern) {
    if (pattern.empty()) return false;
    hr = archive.DeleteEntryFromArchive(pattern.c_str(), 0);
    if (FAILED(hr)) return false;
    LONG now = 0;
    for (LONG i = 0; i < count; ++i) now += archive.GetEntryDeleteStatus(i) ? 1 : 0;
    if (now > marked) {
      marked = now;
      return true;
    }
    tARCPATTERN p;
    bool takes = false;
    WCHAR name[kUmNameUnits];
    if (!ArcParsePattern(pattern.c_str(), &p)) return false;
    for (LONG i = 0; i < count && !takes; ++i)
      takes = archive.GetEntryDeleteStatus(i) && archive.GetEntryName(i, name, kUmNameUnits) == 0 &&
              ArcPatternMatches(p, name);
    return takes;
  };
  size_t matched = 0;  // the names before the first that matches no entry
  for (; matched < patterns.size(); ++matched) {
    bool both = false, took = false;
    const std::vector<std::u16string> forms = FormsInTurn(archive, patterns[matched], slashes, &both);
    for (size_t k = 0; k < forms.size(); ++k) {
      const std::u16string& form = forms[k];
      if (took && !(both && k == 1)) break;
      took = marks(form) || took;
      // A pattern that fails abandons the work copy unclosed, as nothing
      // to delete does: the archive stays as it was.
      if (FAILED(hr)) return Result(hr, progress, "delete");
    }
    if (!took) break;
  }
  if (matched < patterns.size()) {
    progress.EndLine();
    std::fprintf(stderr, "wuarc: no entry matches %s\n", Shown(o.args[matched + 1]).c_str());
    // Nothing to delete abandons the work copy: the archive stays as it was.
    if (matched == 0) return kExitFailed;
    Result(archive.Close(), progress, "delete");
    return kExitFailed;
  }
  return Result(archive.Close(), progress, "delete");
}

std::string FormatTime(const FILETIME& t) {
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&t, &st)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  return text;
}

int CmdList(const Options& o) {
  if (!NeedArgs(o, 1, 1, "list ARCHIVE")) return kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_READ, &progress);
  if (FAILED(hr)) return Result(hr, progress, "list");
  LONG count = archive.GetArchiveCount();
  std::printf("%12s %12s  %-7s  %-8s  %-19s  %s\n", "Size", "Stored", "Method", "CRC32",
              "Modified (UTC)", "Name");
  ULONGLONG totalSize = 0, totalStored = 0;
  for (LONG i = 0; i < count; ++i) {
    WCHAR name[260];
    ULONGLONG size = 0, stored = 0;
    DWORD method = 0, crc = 0;
    FILETIME time{};
    archive.GetEntryName(i, name, 260);
    archive.GetEntryUncompressedSize(i, size);
    archive.GetEntryCompressedSize(i, stored);
    archive.GetEntryCompressionType(i, method);
    archive.GetEntryCRC32(i, crc);
    archive.GetEntryFileTime(i, time);
    totalSize += size;
    totalStored += stored;
    std::printf("%12llu %12llu  %-7s  %08x  %-19s  %s\n", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(stored),
                method == 0 ? "stored" : method == 1 ? "deflate" : "?", crc,
                FormatTime(time).c_str(), Shown(name).c_str());
  }
  std::printf("%12llu %12llu  %d entr%s", static_cast<unsigned long long>(totalSize),
              static_cast<unsigned long long>(totalStored), count, count == 1 ? "y" : "ies");
  if (archive.GetArchiveSEAStatus()) std::printf(", self-extracting package");
  if (archive.GetMultiVolumeStatus() > 1)
    std::printf(", %d volumes", static_cast<int>(archive.GetMultiVolumeStatus()));
  std::printf("\n");
  WCHAR comment[1024];
  if (archive.GetVolumeComment(comment, 1024) == 0 && comment[0])
    std::printf("Comment: %s\n", Shown(comment, true).c_str());
  archive.Close();
  return 0;
}

int CmdExtract(const Options& o) {
  if (!NeedArgs(o, 1, SIZE_MAX, "extract ARCHIVE [-d FOLDER] [PATTERN...]")) return kExitUsage;
  std::vector<std::u16string> made;
  if (!MakeFolder(o.folder, &made)) {
    std::fprintf(stderr, "wuarc: cannot create folder %s\n", Shown(o.folder).c_str());
    return kExitFailed;
  }
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_READ, &progress);
  // An archive refused (a fifo, a file that is no archive) leaves no
  // folder of the run's making.
  if (FAILED(hr)) {
    RemoveMadeFolders(made);
    return Result(hr, progress, "extract");
  }
  DWORD flags = (o.flat ? WUARC_EXTRACT_FLAT : 0) |
                (o.existing == Existing::kOverwrite ? WUARC_EXTRACT_NO_ASK : 0);
  std::u16string folder = W(o.folder);
  if (o.args.size() == 1) {
    hr = archive.ExtractAll(folder.c_str(), flags);
  } else {
    const std::vector<EntryPattern> patterns = EntryPatternsOf(o);
    const bool slashes = AnyNameHoldsSlash(archive);
    for (size_t i = 1; i < o.args.size() && SUCCEEDED(hr); ++i) {
      // A name that is nothing read so ("./") matches no entry.
      bool both = false;
      hr = 1;
      const std::vector<std::u16string> forms = FormsInTurn(archive, patterns[i - 1], slashes, &both);
      for (size_t k = 0; k < forms.size(); ++k) {
        const std::u16string& form = forms[k];
        if (hr == 0 && !(both && k == 1)) break;
        const HRESULT one = form.empty() ? 1 : archive.ExtractEntry(form.c_str(), folder.c_str(), flags);
        hr = FAILED(one) ? one : hr == 0 || one == 0 ? 0 : 1;
        if (FAILED(hr)) break;
      }
      if (hr == 1) {
        progress.EndLine();
        std::fprintf(stderr, "wuarc: no entry matches %s\n", Shown(o.args[i]).c_str());
        hr = E_FAIL;
        ++progress.errors;
      }
    }
  }
  archive.Close();
  // Nor does a run refused before it wrote a file (a volume file that is a
  // fifo); a folder that holds the files a failed run finished stays.
  if (FAILED(hr) || progress.errors) RemoveMadeFolders(made);
  int status = Result(hr, progress, "extract");
  if (status == 0 && progress.skipped)
    std::printf("%d existing file%s kept\n", progress.skipped, progress.skipped == 1 ? "" : "s");
  return status;
}

int CmdTest(const Options& o) {
  if (!NeedArgs(o, 1, 1, "test ARCHIVE")) return kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_READ, &progress);
  if (FAILED(hr)) return Result(hr, progress, "test");
  LONG count = archive.GetArchiveCount();
  int bad = 0;
  for (LONG i = 0; i < count; ++i) {
    if (FAILED(archive.ValidateEntry(i))) ++bad;
  }
  archive.Close();
  progress.EndLine();
  if (bad) {
    std::fprintf(stderr, "wuarc: %d of %d entries damaged\n", bad, static_cast<int>(count));
    return kExitFailed;
  }
  std::printf("%d entr%s OK\n", static_cast<int>(count), count == 1 ? "y" : "ies");
  return 0;
}

// True when the path names an archive that opens. A device or a pipe is
// not opened (a pipe would wait for a writer, and what it gives can be
// read once): it goes on to be archived, which refuses it.
bool IsArchive(const std::string& path) {
  if (ArcIsDevice(W(path).c_str())) return false;
  ToolArchive archive;
  if (archive.Open(W(path).c_str(), WUARC_MODE_READ, nullptr) != S_OK) return false;
  archive.Close();
  return true;
}

int CmdPackage(const Options& o) {
  if (!NeedArgs(o, 2, SIZE_MAX, "package OUTPUT --stub STUB SOURCE...")) return kExitUsage;
  if (o.stub.empty()) return Usage("package needs --stub STUB"), kExitUsage;
  std::string source = SourcePath(o, 1);
  std::string temporary, scratch;
  if (o.args.size() > 2 || !IsArchive(source)) {
    // The archive is made under the package's stem with the extension
    // ".ach" (the package stores that file name, and "unpackage" gives the
    // archive back under it) in a new private folder of a fresh name beside
    // the package: nothing already there is used or removed.
    std::string stem = platform::ToUtf8(ArcFileNamePart(W(o.args[0]).c_str()));
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    // From the full path: a relative folder such as "./c:x" must not come
    // back as a drive when the scratch path is handed to the library.
    WCHAR full[kArchivePathUnits];
    std::string output = ArcFullPath(W(o.args[0]).c_str(), full, kArchivePathUnits)
                             ? platform::ToLinuxPath(full)
                             : std::string();
    scratch = output.substr(0, output.find_last_of('/') + 1) + ".wuarc-XXXXXX";
    if (output.empty() || !mkdtemp(scratch.data())) {
      std::fprintf(stderr, "wuarc: cannot create a folder beside %s\n", Shown(o.args[0]).c_str());
      return kExitFailed;
    }
    temporary = scratch + "/" + stem + ".ach";
    // Neither the scratch folder nor the package (an earlier one at its
    // name) becomes an entry, also when the sources take in its folder.
    int status = CreateArchive(temporary, o, 1, {scratch, o.args[0]});
    if (status != 0) {
      RemoveDirectoryW(W(scratch).c_str());
      return status;
    }
    source = temporary;
  }
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(source).c_str(), WUARC_MODE_SEA, &progress);
  if (SUCCEEDED(hr)) hr = archive.CreateSEA(W(o.args[0]).c_str(), W(o.stub).c_str(), 0);
  HRESULT closed = archive.Close();
  // A package is a program: it is made runnable like its stub (the file
  // that a link of the package's name points to).
  std::u16string written;
  if (SUCCEEDED(hr) && SUCCEEDED(closed) &&
      (!ArcReplacedFile(W(o.args[0]).c_str(), &written) ||
       !platform::MakeFileExecutable(written.c_str())))
    std::fprintf(stderr, "wuarc: cannot make %s executable\n", Shown(o.args[0]).c_str());
  if (!temporary.empty()) {
    DeleteFileW(W(temporary).c_str());
    RemoveDirectoryW(W(scratch).c_str());
  }
  return Result(FAILED(hr) ? hr : closed, progress, "package");
}

int CmdUnpackage(const Options& o) {
  if (!NeedArgs(o, 2, 2, "unpackage PACKAGE FOLDER")) return kExitUsage;
  std::vector<std::u16string> made;
  if (!MakeFolder(o.args[1], &made)) {
    std::fprintf(stderr, "wuarc: cannot create folder %s\n", Shown(o.args[1]).c_str());
    return kExitFailed;
  }
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_READ, &progress);
  if (SUCCEEDED(hr))
    hr = archive.SplitSEA(W(o.args[1]).c_str(),
                          o.existing == Existing::kOverwrite ? WUARC_SPLIT_NO_ASK : 0);
  archive.Close();
  // A failed or interrupted run leaves no folder of its own making.
  if (FAILED(hr) || progress.errors) RemoveMadeFolders(made);
  return Result(hr, progress, "unpackage");
}

bool ParseSize(const std::string& text, LONGLONG* size) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  std::string suffix = end;
  unsigned long long unit = suffix.empty()                      ? 1
                            : suffix == "k" || suffix == "K"    ? 1ULL << 10
                            : suffix == "m" || suffix == "M"    ? 1ULL << 20
                            : suffix == "g" || suffix == "G"    ? 1ULL << 30
                                                                : 0;
  if (unit == 0 || v == 0 || v > (1ULL << 62) / unit) return false;
  *size = static_cast<LONGLONG>(v * unit);
  return true;
}

int CmdSplit(const Options& o) {
  if (!NeedArgs(o, 2, 2, "split ARCHIVE SIZE")) return kExitUsage;
  LONGLONG size = 0;
  if (!ParseSize(o.args[1], &size)) return Usage("bad volume size " + Shown(o.args[1])), kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_VOLUMES, &progress);
  if (FAILED(hr)) return Result(hr, progress, "split");
  if (archive.GetMultiVolumeStatus() > 1) {
    archive.Close();
    std::fprintf(stderr, "wuarc: %s is split already (merge it first)\n",
                 Shown(o.args[0]).c_str());
    return kExitFailed;
  }
  hr = archive.SplitArchive(size, 0);
  LONG volumes = archive.GetMultiVolumeStatus();
  HRESULT closed = archive.Close();
  int status = Result(FAILED(hr) ? hr : closed < 0 ? closed : 0, progress, "split");
  if (status == 0) std::printf("%d volumes\n", static_cast<int>(volumes));
  return status;
}

int CmdMerge(const Options& o) {
  if (!NeedArgs(o, 1, 1, "merge ARCHIVE")) return kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_VOLUMES, &progress);
  if (SUCCEEDED(hr)) hr = archive.MergeArchive(0);
  HRESULT closed = archive.Close();
  return Result(FAILED(hr) ? hr : closed < 0 ? closed : 0, progress, "merge");
}

int CmdComment(const Options& o) {
  if (!NeedArgs(o, 1, 2, "comment ARCHIVE [TEXT]")) return kExitUsage;
  ToolProgress progress(o.existing);
  ToolArchive archive;
  if (o.args.size() == 2) {
    if (!CommentFits(o.args[1])) return kExitUsage;
    return Result(archive.Annotate(W(o.args[0]).c_str(), W(o.args[1]).c_str(), &progress),
                  progress, "comment");
  }
  HRESULT hr = archive.Open(W(o.args[0]).c_str(), WUARC_MODE_READ, &progress);
  if (FAILED(hr)) return Result(hr, progress, "comment");
  WCHAR comment[1024];
  hr = archive.GetVolumeComment(comment, 1024);
  archive.Close();
  if (SUCCEEDED(hr)) std::printf("%s\n", Shown(comment, true).c_str());
  return Result(hr, progress, "comment");
}

// The status to end with: a command whose output could not be written
// (a full disk, a closed pipe) failed, whatever it did. So did one whose
// notices or errors standard error could not take; there is nowhere to
// say so.
int Written(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout))
    return status == 0 && std::ferror(stderr) ? kExitFailed : status;
  const int error = errno;
  std::fprintf(stderr, "wuarc: cannot write the output: %s\n", std::strerror(error));
  return status == 0 ? kExitFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream gets /dev/null first: an archive opened at
  // descriptor 2 would take in the notices written to standard error.
  if (!platform::KeepStandardStreamsOpen()) return kExitFailed;
  IgnoreClosedPipes();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return Written(0);
  }
  Options o;
  if (!ParseOptions(argc, argv, &o)) return kExitUsage;
  struct {
    const char* name;
    int (*run)(const Options&);
  } commands[] = {{"create", CmdCreate},   {"add", CmdAdd},         {"delete", CmdDelete},
                  {"list", CmdList},       {"extract", CmdExtract}, {"test", CmdTest},
                  {"package", CmdPackage}, {"unpackage", CmdUnpackage},
                  {"split", CmdSplit},     {"merge", CmdMerge},     {"comment", CmdComment}};
  CatchInterrupts();
  for (const auto& c : commands) {
    if (command != c.name) continue;
    int status = c.run(o);
    // A command that an interruption stopped ends by that signal, once its
    // files are as they were.
    if (status != 0 && g_signal != 0) {
      std::fputs("wuarc: interrupted\n", stderr);
      signal(g_signal, SIG_DFL);
      raise(g_signal);
    }
    return Written(status);
  }
  Usage("unknown command " + Shown(command));
  return kExitUsage;
}
