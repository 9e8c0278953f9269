/*
 * Checks how a translator's file of KEY="TEXT" lines becomes the message block that sits between a
 * self-extractor's stub and the archive. Build and Refusal wrap BuildMessageBlock for its two
 * outcomes, the first returning the block and the second the error text. Both pass KNOWN, the
 * English texts whose placeholders a translation has to keep. The later tests cover the size and
 * placement limits, then send a generated template and the shipped translations through the same
 * builder.
 */
#include "pack/message_block.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// These 16 bytes open a block even when the file has no texts, and they count towards its size
// limit.
const std::string MARKER_LINE = "***messages***\r\n";

TranslatableText Message(uint32_t Id, const std::string& Text) {
  TranslatableText T;
  T.MessageId = Id;
  T.Text = Text;
  return T;
}

TranslatableText DialogText(const std::string& Dialog, const std::string& Text) {
  TranslatableText T;
  T.Dialog = true;
  T.Extra = Dialog;
  T.Text = Text;
  return T;
}

// A key that matches none of these is still accepted: 0000abcd below builds without an English
// text to compare with.
const std::vector<TranslatableText> KNOWN = {
    Message(101, "Extracting %s"),
    Message(127, "100%% of %s in %d parts"),
    Message(125, "Close"),
};

// The success check is inside, so a test that only needs a file to be accepted can call this and
// drop the result. A failure is recorded but does not stop the test.
std::string Build(const std::string& File, MessageTarget Target = MessageTarget::LINUX) {
  std::string Block, Error;
  EXPECT_TRUE(BuildMessageBlock(File, Target, KNOWN, Block, Error)) << Error;
  return Block;
}

// Block starts with a value that no build produces, which exposes a builder that clears or partly
// fills its output before it refuses.
std::string Refusal(const std::string& File, MessageTarget Target = MessageTarget::LINUX) {
  std::string Block = "unchanged", Error;
  EXPECT_FALSE(BuildMessageBlock(File, Target, KNOWN, Block, Error)) << File;
  EXPECT_EQ(Block, "unchanged");
  return Error;
}

// These fixed values pin the key computation: a key that changed here would no longer match the
// ones in existing translation files.
TEST(MessageBlock, KeysAsTheStubComputesThem) {
  EXPECT_EQ(MessageKey(Message(125, "Close")), "28968711");
  EXPECT_EQ(MessageKey(Message(516, "")), "1b0ecf0b");
  EXPECT_EQ(MessageKey(DialogText("LTR", "LTR")), "50a17ae8");
  EXPECT_EQ(MessageKey(DialogText("STARTDLG", "")), "3478d231");
}

TEST(MessageBlock, BlockFromATranslatorsFile) {
  // The input mixes what the parser has to tolerate: a UTF-8 byte order mark, both comment signs,
  // an empty line, spaces around an entry, LF and CR LF endings, and a last line without any.
  const std::string File = "\xEF\xBB\xBF; a comment\n"
                           "# another\n"
                           "\n"
                           "  28968711=\"Fermer\"  \r\n"
                           "3478D231=\"120*110\"\n" // upper-case keys are made lower case
                           "0000abcd=\"say \\\"hi\\\"\\n\"";
  // Escapes such as \" and \n stay as written, while line ends become CR LF. The zero byte is
  // added as a counted string because a plain literal would end at it and add nothing.
  EXPECT_EQ(Build(File), MARKER_LINE +
                             "28968711=\"Fermer\"\r\n"
                             "3478d231=\"120*110\"\r\n"
                             "0000abcd=\"say \\\"hi\\\"\\n\"\r\n" +
                             std::string(1, '\0'));
  EXPECT_EQ(Build(""), MARKER_LINE + std::string(1, '\0'));
}

TEST(MessageBlock, TextsInTheStubsEncoding) {
  // The literal is split after \x9F because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  const std::string File = "codepage=1252\n28968711=\"Schlie\xC3\x9F"
                           "en \xE2\x82\xAC\"\n";
  // In code page 1252 the two-byte U+00DF becomes DF and the three-byte euro sign becomes 80. The
  // codepage line itself does not reach the block.
  EXPECT_EQ(Build(File, MessageTarget::WINDOWS), MARKER_LINE +
                                                     "28968711=\"Schlie\xDF"
                                                     "en \x80\"\r\n" +
                                                     std::string(1, '\0'));
  // For Linux the same file keeps its UTF-8 bytes, whatever code page it names.
  EXPECT_EQ(Build(File, MessageTarget::LINUX), MARKER_LINE +
                                                   "28968711=\"Schlie\xC3\x9F"
                                                   "en \xE2\x82\xAC\"\r\n" +
                                                   std::string(1, '\0'));
  // Spaces around the equals sign are allowed. The four Hebrew letters take two bytes apiece in
  // UTF-8 and one in code page 1255.
  const std::string Hebrew = "codepage = 1255\n28968711=\"\xD7\xA1\xD7\x92\xD7\x95\xD7\xA8\"\n";
  EXPECT_EQ(Build(Hebrew, MessageTarget::WINDOWS),
            MARKER_LINE + "28968711=\"\xF1\xE2\xE5\xF8\"\r\n" + std::string(1, '\0'));
}

TEST(MessageBlock, RefusesWhatTheStubWouldMisread) {
  struct Case {
    std::string File;
    MessageTarget Target;
    std::string Error;
  };
  const Case Cases[] = {
      {"28968711=Fermer\n", MessageTarget::LINUX, "line 1: expected KEY=\"TEXT\""},
      {"2896871=\"Fermer\"\n", MessageTarget::LINUX, "line 1: expected"},
      {"2896871g=\"Fermer\"\n", MessageTarget::LINUX, "line 1: expected"},
      {"28968711=\"Fermer\n", MessageTarget::LINUX, "line 1: expected"},
      {"\n28968711=\"a\"\n28968711=\"b\"\n", MessageTarget::LINUX,
       "line 3: the key 28968711 was given on line 2 already"},
      {"28968711=\"ends in \\\"\n", MessageTarget::LINUX,
       "line 1: the closing double quote is escaped"},
      {"28968711=\"bell \a\"\n", MessageTarget::LINUX, "line 1: control characters"},
      {"28968711=\"\xC3\"\n", MessageTarget::LINUX, "line 1: the text is not valid UTF-8"},
      {"28968711=\"\xC3\xA9\"\n", MessageTarget::WINDOWS,
       "line 1: a text with characters beyond "
       "ASCII needs a codepage= line"},
      {"codepage=1252\n28968711=\"\xD7\xA1\"\n", MessageTarget::WINDOWS,
       "line 2: the character U+05E1 has no form in code page 1252"},
      {"codepage=932\n", MessageTarget::LINUX, "line 1: the code page must be one of 1250, 1251"},
      {"codepage=x1252\n", MessageTarget::LINUX, "line 1: the code page must be one of"},
  };
  // Error may hold just the start of a message, so the comparison is cut to its length.
  for (const Case& C : Cases)
    EXPECT_EQ(Refusal(C.File, C.Target).substr(0, C.Error.size()), C.Error) << C.File;
  // The program formats a message's translation with the English text's arguments.
  const std::string Extracting = MessageKey(KNOWN[0]) + "=\"";
  const std::string Parts = MessageKey(KNOWN[1]) + "=\"";
  EXPECT_EQ(Refusal(Extracting + "Entpacke %d %s\"\n"),
            "line 1: the translation must keep the placeholders of the English text, in order: %s");
  EXPECT_NE(Refusal(Extracting + "Entpacke\"\n").find("in order: %s"), std::string::npos);
  // Both placeholders are present but swapped. The %% in the English text is not listed, as it
  // takes no argument.
  EXPECT_NE(Refusal(Parts + "%d Teile, %s\"\n").find("in order: %s %d"), std::string::npos);
  EXPECT_NE(Refusal(MessageKey(KNOWN[2]) + "=\"100%s\"\n").find("in order: none"),
            std::string::npos);
  // The empty text stands for every absent message, some of which are formats.
  EXPECT_NE(Refusal("1b0ecf0b=\"%s\"\n").find("in order: none"), std::string::npos);
  (void)Build("1b0ecf0b=\"Fehler\"\n");
  (void)Build(Parts + "100 %% von %s in %d Teilen\"\n" + Extracting + "Entpacke %s\"\n");
  // A backslash of its own at the end is fine.
  EXPECT_EQ(Build("28968711=\"C:\\\\\"\n"), MARKER_LINE + "28968711=\"C:\\\\\"\r\n" + '\0');
}

TEST(MessageBlock, TheBlockMustFitWhatTheStubReads) {
  // The marker line, the key, =", the closing quote, CR LF and the zero byte: 30 bytes.
  const auto WithText = [](size_t Length) {
    // With 65506 letters the block has 65506 + 30 = 65536 bytes, the largest size accepted; one
    // more letter is refused.
    return "28968711=\"" + std::string(Length, 'x') + "\"\n";
  };
  EXPECT_EQ(Build(WithText(MESSAGE_BLOCK_MAX - 30)).size(), MESSAGE_BLOCK_MAX);
  EXPECT_NE(Refusal(WithText(MESSAGE_BLOCK_MAX - 29))
                .find("65537 bytes, but the self-extractor reads at most 65536"),
            std::string::npos);
}

TEST(MessageBlock, PlacementBetweenStubAndArchive) {
  std::string Error;
  EXPECT_TRUE(CheckMessageBlockPlacement(std::string(200000, 's'), 4000, Error)) << Error;
  EXPECT_TRUE(CheckMessageBlockPlacement(std::string(LAST_MARKER_START, 's'), 1000, Error));
  // The block is only 100 bytes long, so the archive would still start early enough and the
  // refusal comes from the marker's position alone.
  EXPECT_FALSE(CheckMessageBlockPlacement(std::string(LAST_MARKER_START + 1, 's'), 100, Error));
  EXPECT_NE(Error.find("must start within the first 523264 bytes"), std::string::npos) << Error;
  // The second limit is on the archive's start, stub plus block: 500000 + 24272 = 524272 passes,
  // and one byte more does not.
  EXPECT_TRUE(CheckMessageBlockPlacement(std::string(500000, 's'), 24272, Error));
  EXPECT_FALSE(CheckMessageBlockPlacement(std::string(500000, 's'), 24273, Error));
  EXPECT_NE(Error.find("the archive would start at byte 524273"), std::string::npos) << Error;
  // A stub that holds a block already would find that one.
  EXPECT_FALSE(CheckMessageBlockPlacement("MZ...***messages**...", 100, Error));
  // The stub above lacks the marker's last asterisk and line end, yet the shorter form is enough
  // to be refused.
  EXPECT_NE(Error.find("already holds a translation block"), std::string::npos) << Error;
}

TEST(MessageBlock, TheTemplateBuildsIntoABlockOfTheEnglishTexts) {
  const std::vector<TranslatableText> Texts = {
      Message(125, "Close"),
      Message(104, "The file \"%s\" header is corrupt"),
      Message(127, "Errors encountered\nLook"),
      DialogText("STARTDLG", "Install"),
      DialogText("CONSOLE", "[Y]es"),
  };
  const std::string Template = MakeMessageTemplate(Texts);
  EXPECT_NE(Template.find("; 125: Close\n28968711=\"Close\"\n"), std::string::npos);
  EXPECT_NE(Template.find("=\"The file \\\"%s\\\" header is corrupt\"\n"), std::string::npos);
  EXPECT_NE(Template.find("=\"Errors encountered\\nLook\"\n"), std::string::npos);
  EXPECT_NE(Template.find("; STARTDLG\n3478d231=\"100*100\"\n"), std::string::npos);
  EXPECT_NE(Template.find("50a17ae8=\"LTR\"\n"), std::string::npos);
  EXPECT_EQ(Template.find("CONSOLE\n"), std::string::npos); // the terminal has no dialog size

  // Untouched, it builds into a block with one line per text, plus direction and scale.
  const std::string Block = Build(Template, MessageTarget::WINDOWS);
  // The leading CR LF ties the match to the start of a line.
  EXPECT_NE(Block.find("\r\n" + MessageKey(Texts[3]) + "=\"Install\"\r\n"), std::string::npos);
  size_t Lines = 0;
  for (size_t At = Block.find("\r\n"); At != std::string::npos; At = Block.find("\r\n", At + 2))
    Lines++;
  // One marker line, two lines for direction and scale, and five texts make 8. The line break
  // inside "Errors encountered" is stored as an escape and adds none.
  EXPECT_EQ(Lines, 1 + 2 + Texts.size());
}

// A file of the source tree; under Wine the tree is on drive Z:.
std::string ReadSourceFile(const std::string& Relative) {
  for (const std::string Prefix : {"", "Z:"}) {
    // Binary mode keeps the file's own line ends, so the builder sees the same bytes on both
    // platforms.
    std::ifstream In(Prefix + VEXLOR_SOURCE_DIR + "/" + Relative, std::ios::binary);
    if (In) return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // The failure has to be recorded here, because the empty string returned next would build
  // without an error.
  ADD_FAILURE() << "cannot read " << Relative;
  return "";
}

TEST(MessageBlock, ShippedTranslationsBuildForBothStubs) {
  for (const char* Name : {"translations/de.txt", "translations/he.txt"}) {
    const std::string File = ReadSourceFile(Name);
    for (const MessageTarget Target : {MessageTarget::WINDOWS, MessageTarget::LINUX}) {
      std::string Block, Error;
      // The list of English texts is empty, so there is nothing to compare the translations'
      // placeholders with in this test.
      EXPECT_TRUE(BuildMessageBlock(File, Target, {}, Block, Error)) << Name << ": " << Error;
      std::string Fits;
      // Even a block of the full 65536 bytes would end at 365536 after this stub, well below the
      // limit for the archive's start.
      EXPECT_TRUE(CheckMessageBlockPlacement(std::string(300000, 's'), Block.size(), Fits));
    }
  }
}

} // namespace
