/*
 * Holds the help pages as constant text and prints the one asked for to stdout. PrintHelp picks
 * the general page for a null command and otherwise searches a table keyed by command name, and
 * its result tells the caller whether a page was found. The commands turn that into their exit
 * code, 0 when it was and 2 when not. The pages are plain prose with no link to the option
 * parsers, so a changed option, default or exit code has to be changed here by hand as well.
 */
#include "commands.h"

#include <cstdio>
#include <cstring>

namespace {

// One row of the table below. Both pointers refer to string literals, which live as long as the
// program, so nothing is copied or freed. Neither may be null: the search passes Command to strcmp
// and the printing passes Text to fputs, and both need a real string.
struct HelpText {
  // The key is the exact word a command hands to PrintHelp, such as "t" from CommandTest or "sfx"
  // from CommandSfx. If the two differ, --help prints nothing and ends with 2.
  const char* Command;
  // The complete page with its line breaks. It must end in a newline of its own, because fputs
  // adds none and the shell prompt would otherwise follow on the last line.
  const char* Text;
};

// Adjacent literals are joined into one string, so each source line needs its own "\n"; without it
// two lines of help run together. The command list here and the rows of COMMANDS are separate, and
// a new command needs an entry in both. The exit codes are a promise to scripts: the 2 for bad
// arguments is also what the commands return when no help page is found, and the 3 for damaged
// data is repeated on the page of "t".
constexpr const char* OVERVIEW =
    "vok - makes, lists, tests and extracts archives, and makes self-extracting programs\n"
    "\n"
    "Usage: vok COMMAND [OPTIONS] ARGUMENTS...\n"
    "\n"
    "Commands:\n"
    "  a         add files and folders to a new archive\n"
    "  l         list the contents of an archive\n"
    "  t         test an archive: decode every entry and check its CRC\n"
    "  x         extract an archive with its folders\n"
    "  sfx       make a self-extracting program (a stub followed by an archive)\n"
    "  messages  print the template for a translation of the self-extractor\n"
    "\n"
    "vok COMMAND --help shows the options of a command; vok --version its version.\n"
    "Exit codes: 0 success, 1 warning, 2 fatal error or bad arguments, 3 damaged data,\n"
    "5 write error, 6 a file cannot be opened, 8 out of memory, 9 a file cannot be created,\n"
    "255 cancelled (Ctrl-C).\n";

// The order of the rows does not affect the result, since the keys are distinct and the search
// stops at the first equal one. The comma after each key matters: without it the key and the page
// would join into one literal and leave Text null. The page of "sfx" refers to that of "a" for the
// shared options, so an edit there changes what both say. Sizes count in steps of 1024, so the
// -v100k in the text means 102400 bytes. Orders above 16 go up by 3, so 20 is rounded down to 19
// and 64 is the sixteenth step.
constexpr HelpText COMMANDS[] = {
    {"a", "Usage: vok a [OPTIONS] ARCHIVE FILES...\n"
          "\n"
          "Writes a new ARCHIVE (replacing an existing file) with FILES. Folders are added with\n"
          "everything in them. Names keep the path as given, without a drive, a root or leading\n"
          "\"..\" parts; \".\" adds the contents of the current folder. Modification times (to\n"
          "100 ns), attributes (Windows) or permission bits (Linux) are stored.\n"
          "\n"
          "Options:\n"
          "  -m0 ... -m5     method: 0 stores the data, 1 to 5 compress, faster to smaller\n"
          "                  (default 3). Each file gets LZ or PPM, whichever packs its\n"
          "                  first megabyte smaller (PPM only when it saves 1 %: text)\n"
          "  --lz            compress every file with LZ\n"
          "  --ppm           compress every file with PPM (level 5 unless -m says)\n"
          "  --ppm-order N   the PPM model's order, 2 to 64 (default 8; above 16 in steps\n"
          "                  of 3: 19, 22, ..., 64, a value between is rounded down)\n"
          "  --ppm-mem MB    the PPM model's memory, 1 to 256 MB (default 64); the\n"
          "                  self-extractor needs as much to decode\n"
          "  --no-filters    no filters for LZ (by default executables, bitmaps, WAV audio\n"
          "                  and tables of fixed-size records are filtered first)\n"
          "  -s              solid: entries continue the compression state of the one before\n"
          "  -C DIR          take FILES relative to DIR\n"
          "  --comment FILE  store FILE as the archive comment (a self-extractor's script;\n"
          "                  UTF-8 beyond ASCII is stored as UTF-16, as by sfx --script)\n"
          "  --names MODE    how names beyond ASCII are stored: auto (narrow name and encoded\n"
          "                  wide name, the default), utf8, or wide (every name with a wide form)\n"
          "  -p[PASSWORD]    encrypt the file data with PASSWORD (AES-128); -p alone asks for\n"
          "                  it on the terminal, twice and without echo\n"
          "  -hp[PASSWORD]   encrypt the headers too (names, sizes, the comment): nothing of\n"
          "                  the archive can be read without the password\n"
          "  --security      store each file's security descriptor (Windows)\n"
          "  --security-file FILE\n"
          "                  store the descriptor in FILE for every file and folder (a\n"
          "                  self-relative descriptor, as Windows keeps it; any system)\n"
          "  --streams       store each file's alternate data streams; on Linux its \"user.\"\n"
          "                  extended attributes, which the Linux stub restores as such\n"
          "  -v SIZE         split into volumes of at most SIZE bytes (k, m, g: KiB, MiB,\n"
          "                  GiB, as in -v100k or -v700m), named ARCHIVE's name with .part1,\n"
          "                  .part2, ... before the extension (data.part1.vok, ...)\n"
          "  --old-numbering with -v: name the volumes ARCHIVE, then .v00, .v01, ... in place\n"
          "                  of the extension (data.vok, data.v00, ...)\n"
          "  -q              quiet: no summary\n"},
    {"l", "Usage: vok l [OPTIONS] ARCHIVE\n"
          "\n"
          "Lists the entries of ARCHIVE (also the archive inside a self-extracting program):\n"
          "attributes, size, packed size, ratio, modification time, method and name. Method m0\n"
          "is stored, m1 to m5 compressed; \"*\" marks encrypted data.\n"
          "\n"
          "Options:\n"
          "  -c              also show the archive comment (the self-extractor's script)\n"
          "  -p[PASSWORD]    the password of an archive with encrypted headers (-p alone:\n"
          "                  ask now; otherwise asked when needed)\n"},
    {"t", "Usage: vok t [OPTIONS] ARCHIVE\n"
          "\n"
          "Tests ARCHIVE: decodes every entry without writing it and checks its CRC. Exit code\n"
          "3 when an entry is damaged. The volumes of a multi-volume ARCHIVE are read one after\n"
          "the other from the first; a missing one is asked for on the terminal.\n"
          "\n"
          "Options:\n"
          "  -p[PASSWORD]    the password of encrypted entries or headers (-p alone: ask\n"
          "                  now; otherwise asked when needed)\n"
          "  -q              quiet: errors only\n"},
    {"x", "Usage: vok x [OPTIONS] ARCHIVE [DEST]\n"
          "\n"
          "Extracts ARCHIVE into DEST (default: the current folder), with the archived folders,\n"
          "times and attributes. Names that would reach outside DEST are cut to a relative\n"
          "part. An existing file is replaced only when you answer yes; without a terminal it\n"
          "is kept. A missing volume of a multi-volume ARCHIVE is asked for on the terminal.\n"
          "\n"
          "Options:\n"
          "  -y              replace existing files without asking\n"
          "  -k              keep existing files without asking\n"
          "  -p[PASSWORD]    the password of encrypted entries or headers (-p alone: ask\n"
          "                  now; otherwise asked when needed)\n"
          "  -q              quiet: errors only\n"},
    {"sfx", "Usage: vok sfx -o OUT [OPTIONS] FILES...\n"
            "\n"
            "Makes the self-extracting program OUT: a stub followed by an archive of FILES (as\n"
            "vok a would write it). On Linux OUT is made executable.\n"
            "\n"
            "Options:\n"
            "  -o OUT          the program to write (required)\n"
            "  --stub KIND     win32 (the Windows stub voksfx.exe, the default), linux (the\n"
            "                  Linux stub voksfx), or the path of a stub file\n"
            "  --script FILE   the script the stub runs (the archive comment). UTF-8 text\n"
            "                  beyond ASCII, or text with a UTF-16 byte-order mark, is stored\n"
            "                  as UTF-16 so that both stubs read it in their own code page\n"
            "  --messages FILE the translation of the stub's texts (vok messages --template\n"
            "                  shows the form), placed between the stub and the archive\n"
            "  -m0 ... -m5, --lz, --ppm, --ppm-order N, --ppm-mem MB, --no-filters, -s,\n"
            "  -C DIR, --names MODE, -p[PASSWORD],\n"
            "  -hp[PASSWORD], --security, --security-file FILE, --streams, -q\n"
            "                  as for vok a; the stub asks for the password when it needs it\n"
            "  -v SIZE, --old-numbering\n"
            "                  volumes as for vok a; the first is the program, at most SIZE\n"
            "                  bytes with its stub (setup.part1.exe, setup.part2.vok, ...)\n"
            "\n"
            "The stubs are looked for in $VEXLOR_STUB_DIR, beside vok, in ../share/vexlor\n"
            "beside vok, and where the build was told (VEXLOR_WIN32_STUB, VEXLOR_LINUX_STUB).\n"
            "\n"
            "The stub's command line: /s (or -s) runs it silently; everything from the first\n"
            "blank or slash after the program name is passed to the setup program. Its exit\n"
            "codes are those of vok listed in vok --help.\n"},
    {"messages", "Usage: vok messages --template\n"
                 "\n"
                 "Prints the template of a translation: every text the self-extractors show\n"
                 "(messages, dialog captions and controls, the Linux stub's prompts) with its\n"
                 "key and its English original, for vok sfx --messages FILE.\n"},
};

} // namespace

// True means that a page exists for the command, not that the output arrived, since the result of
// fputs is not looked at. The text goes to stdout, so help that was asked for can be piped into a
// pager.
bool PrintHelp(const char* Command) {
  // Has to come before the search, because strcmp must not be given a null pointer.
  if (Command == nullptr) {
    std::fputs(OVERVIEW, stdout);
    return true;
  }
  // Walks the array by its own size, so a new row is found without a count to update. With so few
  // rows a linear search is enough.
  for (const HelpText& Help : COMMANDS) {
    // Compares whole strings and respects case: "s" does not find "sfx", and "T" does not find
    // "t". An empty name matches no row.
    if (std::strcmp(Help.Command, Command) == 0) {
      // Uses fputs because the pages are text and not formats: the page of "a" contains "1 %",
      // which printf would try to read as a conversion.
      std::fputs(Help.Text, stdout);
      return true;
    }
  }
  // Nothing has been printed at this point, so telling the user about an unknown command is left
  // to the caller.
  return false;
}
