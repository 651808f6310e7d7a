// zephkit pack: create, list and extract resource packs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Commands.h"
#include "FileUtil.h"
#include "resources/PackWriter.h"
#include "resources/Slacker.h"

namespace {

// Two steps are needed because # does not expand its argument: the outer macro expands
// ZEPH_PACK_KEY first, so the usage text shows the key's value and not its name.
#define ZEPH_STR2(x) #x
#define ZEPH_STR(x) ZEPH_STR2(x)

const char kUsage[] =
    "usage:\n"
    "  zephkit pack create OUT.zul [--key HEX] NAME=FILE ...\n"
    "  zephkit pack create OUT.zul [--key HEX] --manifest FILE\n"
    "  zephkit pack list PACK [--key HEX]\n"
    "  zephkit pack extract PACK NAME -o FILE [--key HEX]\n"
    "\n"
    "create  writes a pack of the given files, in the order given. Entry names are stored\n"
    "        exactly as written (e.g. C:\\Trabalho\\demos\\qor.txt), at most 127 bytes.\n"
    "        NAME=FILE is split at the first '=': a name given this way cannot hold '='\n"
    "        (use a manifest for such names), the file path may.\n"
    "        A manifest holds one NAME<TAB>FILE per line, split at the first tab; relative\n"
    "        FILE paths are relative to the manifest's folder; empty lines and lines\n"
    "        starting with # are skipped. --manifest may be repeated and mixed with NAME=FILE.\n"
    "        At least one entry is needed. The pack is written to a temporary file beside\n"
    "        OUT.zul and renamed over it, so a failure leaves the old OUT.zul as it was;\n"
    "        through a symbolic link the file it points to is written (\"-\": standard output).\n"
    "list    prints one line per entry in directory order: name, size and compressed size,\n"
    "        separated by tabs.\n"
    "extract writes one entry's data to FILE (\"-o -\": standard output). NAME is matched\n"
    "        ignoring the case of A-Z, as the player does.\n"
    "\n"
    "--key HEX  the 32-bit scramble key (default " ZEPH_STR(ZEPH_PACK_KEY) "); a pack is only\n"
    "           readable with the key it was built with.\n";

// The parsed command line of any of the three actions; each action reads only the fields it needs
// and checks the number of positional arguments itself.
struct Options {
  std::vector<std::string> positional;     // in order
  std::vector<std::pair<bool, std::string>> sources;  // create: (isManifest, text) in order
  // The same macro feeds the usage text, so the default shown there and the one used agree.
  std::uint32_t key = ZEPH_PACK_KEY;
  std::string output;
  bool haveOutput = false;
  bool help = false;
};

// Reads the key as hexadecimal, with or without 0x, shifting in four bits per digit: "0x1F" gives
// 1, then 1 << 4 | 15 = 31. The limit of eight digits keeps the value within 32 bits.
std::uint32_t ParseKey(const std::string& command, const std::string& text) {
  std::string digits = text;
  // A bare "0x" keeps its prefix and is then refused at the x, which is no hex digit.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  bool ok = !digits.empty() && digits.size() <= 8;
  std::uint32_t key = 0;
  for (char c : digits) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) ok = false;
    // The mask keeps the shift well defined for a bad digit too; its result is dropped, as ok is
    // already false.
    key = key << 4 | static_cast<std::uint32_t>(v & 0xF);
  }
  if (!ok) throw UsageError(command, "--key wants up to 8 hex digits, not \"" + text + "\"");
  return key;
}

// Reads the arguments after the action word: options, and the positional arguments (for create
// only the output file; its NAME=FILE arguments and manifests go to `sources` in the order given).
Options ParseOptions(const Args& args, const std::string& action) {
  const bool create = action == "create", extract = action == "extract";
  const std::string command = "pack " + action;
  Options o;
  std::string keyText;
  bool haveKey = false;
  std::vector<std::string> manifests;
  CommandLine line("zephkit", command, kUsage);
  line.Value("--key", &keyText, &haveKey).Positionals(&o.positional);
  if (create) line.Values("--manifest", &manifests);
  if (extract) line.Value("-o", &o.output, &o.haveOutput);
  // A false return means there is nothing left to run; the help flag carries that to PackCommand,
  // which then exits with 0.
  if (!line.Parse(args)) {
    o.help = true;
    return o;
  }
  if (haveKey) o.key = ParseKey(command, keyText);
  // The positional list alone would lose how NAME=FILE arguments and manifests were interleaved,
  // and that order becomes the order of the entries. So the arguments are walked again in order:
  // the first unnamed one is the output file, later unnamed ones and each --manifest become
  // sources, and --key is passed over. "out.zul a=x --manifest m b=y" gives (false, "a=x"), (true,
  // "m"), (false, "b=y").
  if (create) {
    bool first = true;
    for (const auto& [name, value] : line.InOrder()) {
      if (name.empty() && first) {
        first = false;
      } else if (name.empty() || name == "--manifest") {
        o.sources.emplace_back(!name.empty(), value);
      }
    }
    if (o.positional.size() > 1) o.positional.resize(1);
  }
  return o;
}

// Keeps the trailing slash so that a file name can be appended directly: "lists/a.txt" gives
// "lists/". Without a slash the result is empty, which leaves relative paths relative to the
// current directory.
std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The (name, file) pairs of a manifest, file paths resolved against its folder.
std::vector<std::pair<std::string, std::string>> ReadManifest(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  std::string text(bytes.begin(), bytes.end());
  std::string folder = FolderOf(path);
  std::vector<std::pair<std::string, std::string>> items;
  std::size_t start = 0;
  // Skipped lines are counted as well, so the number in a message matches what an editor shows. A
  // last line without a line end is still read.
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Accepts manifests with CR LF line ends; otherwise the CR would become part of the file path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
      throw Error(path + ":" + std::to_string(lineNumber) + ": expected NAME<TAB>FILE");
    std::string file = line.substr(tab + 1);
    if (file.empty()) throw Error(path + ":" + std::to_string(lineNumber) + ": no file after the tab");
    if (file[0] != '/') file = folder + file;
    items.emplace_back(line.substr(0, tab), file);
  }
  return items;
}

// Folds A-Z only and leaves other bytes alone, whatever the locale, in line with how entry names
// are matched on extraction.
std::string FoldCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Gathers the entries from all sources, then checks names and reads files, and builds the pack in
// memory. The output is written last, so an error in any earlier step leaves an existing pack
// untouched.
int Create(const Options& o) {
  if (o.positional.empty()) throw UsageError("pack create", "no output file given");
  const std::string& out = o.positional[0];

  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& source : o.sources) {
    if (source.first) {
      auto more = ReadManifest(source.second);
      items.insert(items.end(), more.begin(), more.end());
    } else {
      // "a=b=c" splits into the name "a" and the file "b=c". A missing file part is refused here;
      // the name is left to CheckName.
      std::size_t eq = source.second.find('=');
      if (eq == std::string::npos || eq + 1 == source.second.size())
        throw UsageError("pack create", "expected NAME=FILE, not \"" + source.second + "\"");
      items.emplace_back(source.second.substr(0, eq), source.second.substr(eq + 1));
    }
  }

  // "pack create list.txt" with --manifest forgotten would overwrite the list with an empty pack.
  if (items.empty())
    throw UsageError("pack create", o.sources.empty() ? "no entries given: NAME=FILE or --manifest FILE"
                                                      : "the manifest lists no entries; a pack needs at least one");

  PackWriter writer(o.key);
  std::set<std::string> seen;
  for (const auto& item : items) {
    // The name is checked before its file is read, so a bad or repeated name is reported without
    // loading that file.
    PackWriter::CheckName(item.first, o.key);
    // insert reports false in second when the folded name is already in the set, so "A.txt" and
    // "a.txt" collide. The name itself is stored as written.
    if (!seen.insert(FoldCase(item.first)).second)
      throw Error("the entry name \"" + item.first + "\" is given twice (names match ignoring case)");
    writer.Add(item.first, ReadWholeFile(item.second));
  }
  std::vector<std::uint8_t> bytes = writer.Build();
  WriteFileSafely(out, bytes.data(), bytes.size());
  return 0;
}

// Opens the pack; a signature that does not match says which key was tried.
void OpenPack(Slacker& pack, const std::string& path, std::uint32_t key) {
  try {
    pack.Open(path.c_str());
  } catch (const Error& e) {
    // The error is recognised by its exact text, so this string must change together with the one
    // Slacker raises. Any other error passes through as it was.
    if (std::string(e.what()) != "Slacker: Bad signature.") throw;
    char reason[96];
    std::snprintf(reason, sizeof reason, "not a pack file, or one made with another key than --key 0x%08X",
                  static_cast<unsigned>(key));
    throw Error(e.what(), e.File(), reason);
  }
}

int List(const Options& o) {
  if (o.positional.size() != 1) throw UsageError("pack list", "takes one pack file");
  Slacker pack(false, o.key);
  OpenPack(pack, o.positional[0], o.key);
  for (std::uint32_t i = 0; i < pack.GetEntryCount(); ++i) {
    const Packfile* e = pack.GetEntry(i);
    std::printf("%s\t%u\t%u\n", e->GetName(), static_cast<unsigned>(e->GetSize()),
                static_cast<unsigned>(e->GetCompressedSize()));
  }
  // Output to a file or pipe is buffered, so a failed write may only show up at the flush; errno
  // is read right after it.
  if (std::fflush(stdout) != 0) throw Error("cannot write to standard output", "", Error::ReasonOf(errno));
  return 0;
}

// Both arguments and -o are checked before the pack is opened, and the entry is looked up before
// anything is written, so an unknown name leaves the output file alone.
int Extract(const Options& o) {
  if (o.positional.size() != 2) throw UsageError("pack extract", "takes a pack file and an entry name");
  if (!o.haveOutput || o.output.empty()) throw UsageError("pack extract", "needs -o FILE");
  Slacker pack(false, o.key);
  OpenPack(pack, o.positional[0], o.key);
  const Packfile* e = pack.Find(o.positional[1]);
  if (!e) throw Error("no entry named \"" + o.positional[1] + "\" in " + o.positional[0]);
  WriteFileSafely(o.output, e->GetData(), e->GetSize());
  return 0;
}

}  // namespace

// Picks the action from the first argument and hands the rest to ParseOptions. Unknown words are
// refused before that, so ParseOptions sees only the three known actions and the last branch below
// can only be extract.
int PackCommand(const Args& args) {
  if (args.empty()) throw UsageError("pack", "no action given: create, list or extract");
  const std::string& action = args[0];
  if (AnswersHelp(action, kUsage)) return 0;
  const bool create = action == "create", list = action == "list", extract = action == "extract";
  if (!create && !list && !extract) throw UsageError("pack", "unknown action \"" + action + "\"");
  Options o = ParseOptions(Args(args.begin() + 1, args.end()), action);
  if (o.help) return 0;
  return create ? Create(o) : list ? List(o) : Extract(o);
}
